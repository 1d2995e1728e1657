#pragma once

#include "widgets/Form.h"
#include "widgets/PlainMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Sends a key press through the application, so the window's key preview sees it first.
inline bool pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// Runs the event loop until `done` holds or `timeoutMs` pass (real time: serial tests only).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Collects what the windows would show in message boxes and modal dialogs, and points
// Setup.ini at a temporary folder. `onModal` decides what the "user" does in a modal
// window; by default it just closes it.
class ShownMessages
{
public:
    ShownMessages()
    {
        m_oldIni = qgetenv("OX700S_SETUP_INI");
        qputenv("OX700S_SETUP_INI", iniPath().toLocal8Bit());
        SetPlainMessageHandler([this](const QString& text) { plain << text; });
        TForm::SetModalHandler([this](TForm& form) {
            ++modalCount;
            if (onModal)
                onModal(form);
        });
    }
    ~ShownMessages()
    {
        SetPlainMessageHandler({});
        TForm::SetModalHandler({});
        if (m_oldIni.isEmpty())
            qunsetenv("OX700S_SETUP_INI");
        else
            qputenv("OX700S_SETUP_INI", m_oldIni);
    }
    QString iniPath() const { return m_dir.path() + "/Setup.ini"; }
    QString folder() const { return m_dir.path(); }

    QStringList plain;
    int modalCount = 0;
    std::function<void(TForm&)> onModal;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldIni;
};
