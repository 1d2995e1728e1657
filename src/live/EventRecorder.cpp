/*
 * Connects the EventCapture recorder to an ECU connection. The recorder turns live, debug and
 * error-list replies, identity reads and disconnections into calls on the core, each stamped with
 * one elapsed-time clock. A one-second timer lets an open capture end while no rows arrive.
 * Notices from the core come back as Qt signals, and ShowEventNotices turns the written ones into
 * a timed label on a window.
 */
#include "live/EventRecorder.h"

#include "connection/EcuConnection.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "model/Nodes.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Debug values count as being read while their replies are this fresh.
constexpr int64_t DebugFreshMs = 2000;
constexpr int TickMs = 1000;
constexpr int NoticeMs = 8000;

} // namespace

EventRecorder::EventRecorder(EcuConnection& ecu, QObject* parent)
    : QObject(parent), m_ecu(ecu), m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("EventRecorder"));
    // The clock is started before any handler can call NowMs, so every time given to the core
    // counts from the recorder's creation.
    m_clock.start();
    m_core.SetSettings(ReadSettings(SetupIniPath()));
    // The folder goes to the core in the local 8-bit encoding, and notice paths are decoded the
    // same way in the sink below.
    m_core.SetFolder(QFile::encodeName(EventsFolder()).toStdString());
    m_core.SetNoticeSink([this](const EventCapture::Notice& notice) {
        const QString path = QFile::decodeName(notice.path.c_str());
        if (notice.kind == EventCapture::Notice::Written)
            emit captureWritten(path);
        else
            emit captureFailed(Translate(QStringLiteral("An event capture could not be written:")) +
                               QLatin1Char('\n') + path + QLatin1Char('\n') +
                               QString::fromLocal8Bit(notice.error.c_str()));
    });
    ReplyRouter& replies = ecu.Replies();
    replies.Listen(Nodes::Live, this, [this] {
        // m_lastDebugReplyMs is -1 until a debug reply arrives. With the last debug reply at 5000
        // ms, a live row at 6500 ms counts as debug, but one at 7500 ms does not.
        const bool debug = m_lastDebugReplyMs >= 0 && NowMs() - m_lastDebugReplyMs <= DebugFreshMs;
        m_core.LiveRow(m_ecu.Block(), debug, NowMs());
    });
    replies.Listen(Nodes::Debug, this, [this] { m_lastDebugReplyMs = NowMs(); });
    replies.Listen(Nodes::ErrorList, this, [this] { m_core.ErrorList(m_ecu.Block(), NowMs()); });
    connect(&ecu, &EcuConnection::identityReceived, this,
            [this] { m_core.IdentityRead(m_ecu.Block().ECU_Serial_Number, NowMs()); });
    // A port lent to the link test or the loader is no lost link.
    connect(&ecu, &EcuConnection::disconnected, this, [this] {
        // A lent port calls LinkReleased, which marks the link as down with no event. When the ECU
        // comes back, neither a regained link nor a restart is recorded.
        if (m_ecu.PortReleased())
            m_core.LinkReleased(NowMs());
        else
            m_core.LinkLost(NowMs());
    });
    // Rows stop while the link is down; the file still ends on time.
    m_tick->setInterval(TickMs);
    connect(m_tick, &QTimer::timeout, this, [this] { m_core.Tick(NowMs()); });
    m_tick->start();
}

QString EventRecorder::CaptureFolder()
{
    const QString program = ProgramFolder();
    // The capture folder sits beside the program only when the program is not in its installed
    // layout and its folder is writable. Otherwise it goes under the user's generic data location.
    if (!IsInstalledLayout(program) && QFileInfo(program).isWritable())
        return program + QStringLiteral("/captures");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ox700s/captures");
}

QString EventRecorder::EventsFolder()
{
    return CaptureFolder() + QStringLiteral("/events");
}

EventCapture::Settings EventRecorder::ReadSettings(const QString& setupIniPath)
{
    const IniFile ini = IniFile::Load(setupIniPath.toStdString());
    using SetupKeys::EventCaptureEnabled, SetupKeys::EventCaptureSecondsBefore,
        SetupKeys::EventCaptureSecondsAfter;
    EventCapture::Settings s;
    // Any nonzero value means enabled, and a missing key keeps the default of the fresh Settings.
    s.enabled = ini.ReadInteger(EventCaptureEnabled.section, EventCaptureEnabled.name,
                                s.enabled ? 1 : 0) != 0;
    s.secondsBefore = int(ini.ReadInteger(EventCaptureSecondsBefore.section,
                                          EventCaptureSecondsBefore.name, s.secondsBefore));
    s.secondsAfter = int(ini.ReadInteger(EventCaptureSecondsAfter.section,
                                         EventCaptureSecondsAfter.name, s.secondsAfter));
    return s.Clamped();
}

bool EventRecorder::SaveSettings(const QString& setupIniPath,
                                 const EventCapture::Settings& settings, QString* error)
{
    IniFile ini = IniFile::Load(setupIniPath.toStdString());
    // The values are clamped before writing, so the file holds what ReadSettings would return
    // anyway.
    const EventCapture::Settings s = settings.Clamped();
    using SetupKeys::EventCaptureEnabled, SetupKeys::EventCaptureSecondsBefore,
        SetupKeys::EventCaptureSecondsAfter;
    ini.WriteInteger(EventCaptureEnabled.section, EventCaptureEnabled.name, s.enabled ? 1 : 0);
    ini.WriteInteger(EventCaptureSecondsBefore.section, EventCaptureSecondsBefore.name,
                     s.secondsBefore);
    ini.WriteInteger(EventCaptureSecondsAfter.section, EventCaptureSecondsAfter.name,
                     s.secondsAfter);
    std::string why;
    if (ini.Save(setupIniPath.toStdString(), &why))
        return true;
    // The error text is optional, and only the false return tells the caller about a failure.
    if (error)
        *error = QString::fromStdString(why);
    return false;
}

void ShowEventNotices(QWidget* window, EventRecorder* recorder)
{
    if (!window || !recorder)
        return;
    // The label is a child of the window, which owns it and its timer, and it stays hidden until a
    // capture is written.
    auto* label = new QLabel(window);
    Look::StyleValue(label, 16);
    label->setObjectName(QStringLiteral("EventNotice"));
    label->setStyleSheet(
        Look::Sheet(QStringLiteral("QLabel { background: @NoticeGround; "
                                   "border: 1px solid @FrameLine; padding: 6px; }")));
    label->hide();
    auto* hideTimer = new QTimer(label);
    hideTimer->setSingleShot(true);
    hideTimer->setInterval(NoticeMs);
    QObject::connect(hideTimer, &QTimer::timeout, label, &QWidget::hide);
    QObject::connect(recorder, &EventRecorder::captureWritten, label,
                     [label, hideTimer](const QString& path) {
                         // Only the file name is shown, not the folder.
                         label->setText(Translate(QStringLiteral("Event capture written:")) +
                                        QLatin1Char(' ') + QFileInfo(path).fileName());
                         label->adjustSize();
                         const QWidget* w = label->parentWidget();
                         // The label is centred across the window and placed 70 scaled pixels
                         // above its bottom edge. It is placed on each notice, so the position
                         // follows the window's current size.
                         label->move((w->width() - label->width()) / 2,
                                     w->height() - label->height() - Look::ScaledPixels(w, 70));
                         label->raise();
                         label->show();
                         // Restarting the single-shot timer gives each new notice its full eight
                         // seconds.
                         hideTimer->start();
                     });
}
