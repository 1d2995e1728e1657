#pragma once

#include "live/EventCapture.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class EcuConnection;
class QTimer;
class QWidget;

// Feeds the event captures from the connection, whatever window is shown: every poll reply
// of the live values, the error list when it is read, the identity and the loss of the
// link. Made by the program's wiring (shell/Startup) and handed to windows as
// `AppContext::Events`.
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    explicit EventRecorder(EcuConnection& ecu, QObject* parent = nullptr);

    // The folder of capture files (beside a program in a build folder, else the user's data
    // folder) and of the event captures under it.
    static QString CaptureFolder();
    static QString EventsFolder();
    // The settings in Setup.ini, defaults for missing keys.
    static EventCapture::Settings ReadSettings(const QString& setupIniPath);
    static bool SaveSettings(const QString& setupIniPath, const EventCapture::Settings& settings,
                             QString* error);

    void SetSettings(const EventCapture::Settings& settings) { m_core.SetSettings(settings); }
    EventCapture::Recorder& Core() { return m_core; }

    // Time on the recorder's clock, in milliseconds.
    int64_t NowMs() const { return m_clock.elapsed(); }

signals:
    void captureWritten(const QString& path);
    // Said once until a capture is written again.
    void captureFailed(const QString& text);

private:
    EcuConnection& m_ecu;
    EventCapture::Recorder m_core;
    QElapsedTimer m_clock;
    QTimer* m_tick;
    int64_t m_lastDebugReplyMs = -1;
};

// Shows on a window, for a few seconds, that an event capture was written.
void ShowEventNotices(QWidget* window, EventRecorder* recorder);
