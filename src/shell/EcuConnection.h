#pragma once

#include "link/Communication.h"
#include "link/LinkSession.h"
#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "serial/ComPort.h"
#include "shell/ReplyRouter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;

// The connection to the ECU: owns the port, the link object, the controller data block and
// the timers, and runs the link session on them. Windows read and write the block, call
// SendNode / RequestNode / Connect, and hear about replies through `Replies()`. No widgets:
// what the user must see leaves through signals, and a message raised while a reply is
// being handled waits until the handling has returned.
class EcuConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int FrameIntervalMs = 150;
    static constexpr int DownloadIntervalMs = 400;
    static constexpr int DefaultReconnectSeconds = 7;
    static constexpr int MinReconnectSeconds = 1;
    static constexpr int MaxReconnectSeconds = 32;

    explicit EcuConnection(std::unique_ptr<ComPort> port, QObject* parent = nullptr);
    ~EcuConnection() override;

    // Operations for every screen. A change is kept until the ECU acknowledges it, across a
    // full queue and a lost link; false only when a command could not be taken.
    bool SendNode(NodePath path);
    bool RequestNode(NodePath path);
    void Connect();
    void OpenPort();
    void ResetLink();
    bool Connected() const { return m_session.Connected(); }

    // Finds a port to use at start-up and starts the frame tick when it opens.
    void Start();
    // The program is closing: timers stopped, port closed, state back to the start.
    void Close();
    // The loader needs the port to itself: everything stops until Connect is asked for.
    void ReleasePort();
    // Holds and resumes the frame tick (the quit question, the password window).
    void PausePolling();
    void ResumePolling();
    bool Polling() const;
    bool Downloading() const;

    // Changes and commands that have not reached the ECU yet.
    int PendingWrites() const { return m_session.Pending().PendingWrites(); }
    // Changes kept over a lost link wait for the installer's word once the same ECU is back.
    bool HoldingChanges() const { return m_session.Pending().Held(); }
    void SendHeldChanges();
    void DiscardHeldChanges();
    // An element test is being ended and the ECU has not acknowledged it yet.
    bool TestEnding() const { return m_session.Pending().TestEnding(); }
    // Milliseconds on a steady clock; tests replace it to move time.
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Recovers a link that believes it is connected but has written nothing for too long.
    void Timer_WatchdogTimer();

    // The port chosen by the user or the command line.
    QString PortName() const { return m_portName; }
    void SetPortName(const QString& name) { m_portName = name; }
    // A port named on the command line is used as given, never replaced by another.
    void SetPortFixed(bool fixed) { m_portFixed = fixed; }
    void ClosePort();
    bool PortOpen() const;
    QStringList GetPortList() const;
    bool PortCanBeOpened(const QString& name) const;

    bool ReconnectEnabled() const;
    void SetReconnectEnabled(bool enabled);
    int ReconnectSeconds() const;
    void SetReconnectSeconds(int seconds);

    // The status line of the main window ("Connecting to ECU . .", "Getting data: 40%").
    QString StatusText() const { return m_status; }
    void SetStatusText(const QString& text);

    ComPort& Port() { return *m_port; }
    COMMUNICATION& Communication() { return m_link; }
    CONTROLLER_DATA& ControllerData() { return m_data; }
    CONTROLLER_BLOCK& Block() { return m_data.Block(); }
    const LinkSession& Session() const { return m_session; }
    ReplyRouter& Replies() { return m_router; }

    // Handlers, public so that a scenario can drive them in its own order.
    void Timer_Send_FrameTimer();
    void SendNextFrame();
    void Timer_Get_ConfigurationTimer();
    void Timer_Connect_to_ECUTimer();
    void ComPortRxFlag();
    void ComPortReadFinished(const QByteArray& bytes);

signals:
    void statusChanged(const QString& text);
    // The link is down: the identity panel gives way to the status line.
    void disconnected();
    // Reply id 500: the identity in the block is fresh.
    void identityReceived();
    // Reply 102: the ECU wants its controller password.
    void passwordRequired();
    // Reply id 590: the password challenge is in the block.
    void passwordChallengeReceived();
    // The count of changes and commands not yet acknowledged changed.
    void pendingChanged(int count);
    // Reconnected to the ECU the kept changes were made for: send them or drop them?
    void heldChangesFound();
    // A message for the information dialog, or for a plain message box.
    void infoMessage(const QString& text, bool modal);
    void plainMessage(const QString& text);

private:
    enum class MessageKind
    {
        Plain,
        Info,
        ModalInfo,
    };
    struct Message
    {
        QString text;
        MessageKind kind;
    };

    void handleReply(const QByteArray& bytes);
    void dispatchReply(int replyId);
    void askPassword();
    void rejectVersion();
    void showDisconnected();
    void showPortMessage();
    void reportRefusedFrame();
    void noteWritten();
    void checkHeldChanges();
    void notePending();
    void raise(const QString& text, MessageKind kind);
    void showPendingMessages();

    std::unique_ptr<ComPort> m_port;
    COMMUNICATION m_link;
    CONTROLLER_DATA m_data;
    LinkSession m_session;
    ReplyRouter m_router;
    QTimer* m_frameTimer;
    QTimer* m_downloadTimer;
    QTimer* m_reconnectTimer;
    QString m_portName;
    QString m_status;
    bool m_portFixed = false;
    bool m_readInProgress = false;
    bool m_tickPending = false;
    bool m_refusalReported = false;
    bool m_handlingReply = false;
    bool m_showingMessage = false;
    bool m_drainScheduled = false;
    QString m_shownMessage;
    QList<Message> m_pendingMessages;
    // Messages from the block's walk, and when each was last shown.
    static constexpr qint64 SinkMessageRepeatMs = 60'000;
    QHash<QString, qint64> m_sinkMessagesShown;
    QTimer* m_watchdogTimer;
    std::function<qint64()> m_clock;
    qint64 m_lastWriteMs = 0;
    bool m_pausedOnRequest = false;
    // Automatic reconnection as the installer set it; a lost port stops the timer only.
    bool m_reconnectWanted = true;
    int m_lastPending = 0;
    // Whose the kept changes are: the identity of the ECU when they were made.
    struct Identity
    {
        int32_t serial = 0;
        uint8_t channels = 0;
        uint32_t firmware = 0;
        bool known = false;
    } m_owner;
};
