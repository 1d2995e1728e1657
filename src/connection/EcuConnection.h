#pragma once

#include "connection/ReplyRouter.h"
#include "link/Communication.h"
#include "link/LinkSession.h"
#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "model/Nodes.h"
#include "runs/AutocalibrationRun.h"
#include "runs/PasswordExchange.h"
#include "serial/ComPort.h"

#include <QElapsedTimer>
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
    // A change is recorded as made in `source`, the window that takes it back.
    bool SendNode(NodePath path, ChangeSource source = ChangeSource::Other);
    // The nodes as one change: one undo takes them all back.
    bool SendNodes(const std::vector<NodePath>& paths, ChangeSource source);
    bool RequestNode(NodePath path);
    // Takes back the newest change made in `source`, or makes the newest one taken back
    // again: its own bytes go into the block, the node is sent as any change is, and
    // `changeUndone` tells the screens shown to redraw. The change, or nothing when there was
    // none. (Ask first: `Image().Overwrites`.)
    std::optional<Change> UndoChange(ChangeSource source);
    std::optional<Change> RedoChange(ChangeSource source);
    // What the ECU holds, what the installer wants, and this connection's changes.
    const EcuImage& Image() const { return m_session.Image(); }
    void Connect();
    void OpenPort();
    void ResetLink();
    bool Connected() const { return m_session.Connected(); }
    // Whether the block's group holds what the ECU holds: read in this connection, and the
    // link not lost since. Until then the screens show their settings as not current.
    bool HoldsEcuValues(uint8_t group) const
    {
        return Connected() && m_session.Pending().GroupRead(group);
    }

    // Finds a port to use at start-up and starts the frame tick when it opens.
    void Start();
    // The program is closing: timers stopped, port closed, state back to the start.
    void Close();
    // The loader needs the port to itself: everything stops until Connect is asked for.
    void ReleasePort();
    // The port was given up on purpose and not opened since: its `disconnected` is no loss.
    bool PortReleased() const { return m_portReleased; }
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

    // The port could not be opened or failed a write (an adapter pulled out): the reconnect
    // timer tries to open it again, quietly, until it is back.
    bool PortMissing() const { return m_portMissing; }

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
    LinkSession& Session() { return m_session; }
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

    // For the service history: a write the ECU acknowledged, with the node's bytes as the
    // image now holds them confirmed (a command: the bytes it carried).
    void changeAcknowledged(NodePath node, const QByteArray& bytes);
    // The configuration download has asked for its last node.
    void downloadFinished();
    // An undo or redo put the node's old or new bytes into the block (a screen shows the block
    // again when it is next shown, so only those shown listen).
    void changeUndone(NodePath node);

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
    QString portMessage() const;
    void portLost();
    void showPortMissing();
    void reportRefusedFrame();
    void noteWritten();
    void checkHeldChanges();
    void notePending();
    std::optional<Change> afterUndo(std::optional<Change> change);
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
    bool m_portMissing = false;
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
    bool m_portReleased = false;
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

public:
    // Live-value replies (the poll node) taken into the block since the start: a screen
    // shows the block's live values as live only while this count keeps moving.
    uint64_t LiveReplyCount() const { return m_liveReplies; }

private:
    uint64_t m_liveReplies = 0;
    // Counted from the router, after the block has taken the reply.
    QMetaObject::Connection m_liveReplyCounter =
        m_router.Listen(Nodes::Live, this, [this] { ++m_liveReplies; });

    // ---- The autocalibration run and the password exchange --------------------------------
public:
    // The one autocalibration run over this connection: the calibration window's timer
    // ticks it, the autocalibration window starts, stops and shows it.
    AutocalibrationRun& Autocalibration() { return m_autocalibration; }
    // The link every run works over (the autocalibration above, the diagnostics window's
    // element test): this connection's block, SendNode and RequestNode.
    RunLink& LinkForRuns() { return m_runLink; }
    // One tick of the run's poll, then autocalibrationRefresh for its display.
    void AutocalibrationTick();

    // The ECU asked for its password: no reconnection attempt runs while the installer is
    // asked.
    void AwaitPassword();
    // Sends the typed password ahead of anything queued and resumes the link. False, with
    // nothing sent, when the password rule (runs/PasswordText) refuses it.
    bool UnlockEcu(const QString& password);
    // The installer gave up: the link stays idle until Connect.
    void CancelUnlock();
    // A forgotten password: asks the ECU for a challenge and reads it (reply 590).
    void RequestPasswordChallenge();
    QString PasswordChallenge() const;
    bool PasswordRecovery() const { return m_passwordExchange.Recovery(); }
    // A new controller password is wanted: the set-password window shows itself with this
    // heading (an empty one keeps the last). A recovery asks once, at the identity reply.
    void AskNewPassword(const QString& heading);
    // Sends the new password and the command to store the settings with it. False when the
    // password rule refuses it (nothing sent) or either frame could not be queued.
    bool StoreNewPassword(const QString& password);

signals:
    // Every calibration-window tick, for the autocalibration display, shown or not.
    void autocalibrationRefresh();
    void newPasswordWanted(const QString& heading);

private:
    class ConnectionRunLink : public RunLink
    {
    public:
        explicit ConnectionRunLink(EcuConnection& ecu) : m_ecu(ecu) {}
        CONTROLLER_BLOCK& Block() override { return m_ecu.Block(); }
        bool SendNode(NodePath path) override { return m_ecu.SendNode(path); }
        bool RequestNode(NodePath path) override { return m_ecu.RequestNode(path); }

    private:
        EcuConnection& m_ecu;
    };

    bool followPasswordReplies();

    ConnectionRunLink m_runLink{*this};
    AutocalibrationRun m_autocalibration{m_runLink};
    PasswordExchange m_passwordExchange;
    // Last, so that everything it connects to is built.
    bool m_followingPasswordReplies = followPasswordReplies();

    // ---- Link health ----
public:
    // What the link did and how it stands now, by the link clock.
    LinkStats::Figures LinkFigures() const { return m_session.Stats().figures(LinkClockMs()); }
    LinkHealth Health() const { return LinkStats::healthOf(LinkFigures()); }
    int64_t LinkClockMs() const { return m_linkClock ? m_linkClock() : 0; }
    // Tests in virtual time give their own clock (milliseconds).
    void SetLinkClock(std::function<int64_t()> clock) { m_linkClock = std::move(clock); }

private:
    void startLinkStats();
    QElapsedTimer m_linkTimer;
    std::function<int64_t()> m_linkClock;
};
