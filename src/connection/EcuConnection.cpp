#include "connection/EcuConnection.h"

#include "link/StallWatch.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"

#include <QElapsedTimer>
#include <QTimer>

EcuConnection::EcuConnection(std::unique_ptr<ComPort> port, QObject* parent)
    : QObject(parent), m_port(std::move(port)), m_session(m_link, m_data)
{
    m_port->setParent(nullptr);
    connect(m_port.get(), &ComPort::RxFlag, this, &EcuConnection::ComPortRxFlag);
    connect(m_port.get(), &ComPort::ReadFinished, this, &EcuConnection::ComPortReadFinished);

    m_data.SetMessageSink([this](std::string_view prefix, std::string_view text) {
        const QString message = QString::fromUtf8(prefix.data(), qsizetype(prefix.size())) +
                                Translate(QString::fromUtf8(text.data(), qsizetype(text.size())));
        // An ECU that keeps naming a node the tree lacks must not bury the installer in boxes:
        // each such message at most once a minute, across reconnections.
        const qint64 now = m_clock();
        const auto shown = m_sinkMessagesShown.constFind(message);
        if (shown != m_sinkMessagesShown.cend() && now - shown.value() < SinkMessageRepeatMs)
            return;
        m_sinkMessagesShown.insert(message, now);
        raise(message, MessageKind::Plain);
    });
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    m_clock = [steady] { return steady->elapsed(); };

    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(FrameIntervalMs);
    m_downloadTimer = new QTimer(this);
    m_downloadTimer->setInterval(DownloadIntervalMs);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(DefaultReconnectSeconds * 1000);
    connect(m_frameTimer, &QTimer::timeout, this, &EcuConnection::Timer_Send_FrameTimer);
    connect(m_downloadTimer, &QTimer::timeout, this, &EcuConnection::Timer_Get_ConfigurationTimer);
    connect(m_reconnectTimer, &QTimer::timeout, this, &EcuConnection::Timer_Connect_to_ECUTimer);
    m_reconnectTimer->start();
    m_watchdogTimer = new QTimer(this);
    m_watchdogTimer->setInterval(StallWatch::CheckIntervalMs);
    connect(m_watchdogTimer, &QTimer::timeout, this, &EcuConnection::Timer_WatchdogTimer);
    m_watchdogTimer->start();
    startLinkStats();
}

void EcuConnection::startLinkStats()
{
    m_linkTimer.start();
    m_linkClock = [this] { return m_linkTimer.elapsed(); };
    m_session.SetClock([this] { return LinkClockMs(); });
    // A reply ends a gap before the read does.
    m_session.Stats().SetReplyTailMs(ComPort::GapMs);
}

EcuConnection::~EcuConnection()
{
    m_port->disconnect(this);
    m_port->Close();
}

// ---- Requests -------------------------------------------------------------------------

bool EcuConnection::SendNode(NodePath path, ChangeSource source)
{
    const bool kept =
        Outbox::IsCommand(path) ? m_session.Command(path) : m_session.Change(path, source);
    if (!kept)
        reportRefusedFrame();
    else
        m_refusalReported = false;
    notePending();
    return kept;
}

bool EcuConnection::SendNodes(const std::vector<NodePath>& paths, ChangeSource source)
{
    m_session.Image().BeginOperation();
    bool kept = true;
    for (NodePath path : paths)
        kept = SendNode(path, source) && kept;
    m_session.Image().EndOperation();
    return kept;
}

bool EcuConnection::RequestNode(NodePath path)
{
    const bool kept = m_session.Read(path);
    if (!kept)
        reportRefusedFrame();
    else
        m_refusalReported = false;
    return kept;
}

std::optional<Change> EcuConnection::UndoChange(ChangeSource source)
{
    return afterUndo(m_session.Undo(source));
}

std::optional<Change> EcuConnection::RedoChange(ChangeSource source)
{
    return afterUndo(m_session.Redo(source));
}

std::optional<Change> EcuConnection::afterUndo(std::optional<Change> change)
{
    if (!change)
        return change;
    notePending();
    emit changeUndone(change->node);
    return change;
}

void EcuConnection::notePending()
{
    const int count = PendingWrites();
    if (count == m_lastPending)
        return;
    m_lastPending = count;
    emit pendingChanged(count);
}

void EcuConnection::SendHeldChanges()
{
    m_session.SendHeld();
    notePending();
}

void EcuConnection::DiscardHeldChanges()
{
    m_session.DiscardHeld();
    notePending();
    // Every screen shows the ECU's values again.
    m_router.Route(Nodes::Configuration);
    m_router.Route(Nodes::Calibration);
}

void EcuConnection::checkHeldChanges()
{
    const CONTROLLER_BLOCK& b = m_data.Block();
    const Identity now{b.ECU_Serial_Number, b.ECU_Channel_Count, b.ECU_Firmware_Version, true};
    const bool sameEcu = m_owner.known && now.serial == m_owner.serial &&
                         now.channels == m_owner.channels && now.firmware == m_owner.firmware;
    if (HoldingChanges()) {
        if (PendingWrites() == 0 || !m_owner.known) {
            SendHeldChanges();
        } else if (sameEcu) {
            emit heldChangesFound();
            return;
        } else {
            const int count = PendingWrites();
            const int32_t serial = m_owner.serial;
            DiscardHeldChanges();
            raise(Translate(QStringLiteral("%1 changes made for the ECU with serial number %2 "
                                           "were not sent to this ECU (serial number %3) and "
                                           "have been dropped."))
                      .arg(count)
                      .arg(serial)
                      .arg(now.serial),
                  MessageKind::ModalInfo);
        }
    }
    // Another ECU: the changes of the last one are not this connection's to take back.
    if (m_owner.known && !sameEcu)
        m_session.Image().ForgetChanges();
    m_owner = now;
}

void EcuConnection::reportRefusedFrame()
{
    // One message per busy spell: a screen that keeps sending must not stack up dialogs.
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    raise(Translate(QStringLiteral(
              "The ECU link is busy: a change could not be queued and was not sent.")),
          MessageKind::Plain);
}

// ---- Frame tick and replies -------------------------------------------------------------

void EcuConnection::Timer_Send_FrameTimer()
{
    // Stop-and-wait: while a reply is still coming in, the tick waits for it.
    if (m_readInProgress) {
        m_tickPending = true;
        return;
    }
    SendNextFrame();
}

void EcuConnection::SendNextFrame()
{
    m_frameTimer->stop();
    LinkSession::Tick tick = m_session.OnTick();
    if (tick.giveUp) {
        ResetLink();
    } else if (!m_port->Write(tick.frame->Frame.data(), tick.frame->FrameLength)) {
        ResetLink();
        // A port that failed a write (an unplugged adapter) stays useless; closing it
        // lets the device be opened afresh when it is back.
        m_port->Close();
        portLost();
        return;
    } else {
        m_session.OnFrameWritten();
        noteWritten();
        m_frameTimer->start();
    }
    if (tick.startDownload) {
        m_downloadTimer->start();
    } else if (!m_session.Connected()) {
        SetStatusText(m_status + QStringLiteral(" ."));
        showDisconnected();
    }
}

void EcuConnection::ComPortRxFlag()
{
    if (m_session.OnFlagEvent()) {
        m_readInProgress = true;
        m_port->StartRead(FRAME_RECORD::FrameAreaSize);
    }
}

void EcuConnection::ComPortReadFinished(const QByteArray& bytes)
{
    m_readInProgress = false;
    handleReply(bytes);
    if (m_tickPending) {
        m_tickPending = false;
        if (m_frameTimer->isActive())
            SendNextFrame();
    }
}

void EcuConnection::handleReply(const QByteArray& bytes)
{
    m_handlingReply = true;
    LinkSession::Reply reply = m_session.OnReplyBytes(
        reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    const Outbox& box = m_session.Pending();
    if (reply.kind == LinkSession::ReplyKind::WriteAcknowledged && box.AcknowledgedLength() > 0) {
        emit changeAcknowledged(reply.path,
                                QByteArray(reinterpret_cast<const char*>(box.AcknowledgedBytes()),
                                           qsizetype(box.AcknowledgedLength())));
    }
    switch (reply.kind) {
    case LinkSession::ReplyKind::ReadData:
        dispatchReply(reply.replyId);
        break;
    case LinkSession::ReplyKind::PasswordRequired:
        askPassword();
        break;
    case LinkSession::ReplyKind::WrongVersion:
        rejectVersion();
        break;
    case LinkSession::ReplyKind::WriteAcknowledged:
    case LinkSession::ReplyKind::Ignored:
        break;
    }
    notePending();
    m_handlingReply = false;
    if (!m_pendingMessages.isEmpty() && !m_drainScheduled && !m_showingMessage) {
        m_drainScheduled = true;
        QTimer::singleShot(0, this, &EcuConnection::showPendingMessages);
    }
}

void EcuConnection::dispatchReply(int replyId)
{
    if (replyId == ReplyId(Nodes::Identity))
        emit identityReceived();
    if (replyId == ReplyId(Nodes::Password)) {
        m_session.Disconnect();
        m_frameTimer->stop();
        emit passwordChallengeReceived();
    }
    m_router.Route(replyId);
    // The identity is read last in the download: now it is known whose ECU this is.
    if (replyId == ReplyId(Nodes::Identity))
        checkHeldChanges();
}

void EcuConnection::askPassword()
{
    m_frameTimer->stop();
    SetStatusText(Translate(QStringLiteral("Enter password")));
    emit passwordRequired();
}

void EcuConnection::rejectVersion()
{
    m_reconnectTimer->stop();
    ResetLink();
    showDisconnected();
    raise(Translate(QStringLiteral("Wrong version. Please upgrade\nyour software from\n"
                                   "https://downloads.example.com/ox700s.")),
          MessageKind::ModalInfo);
}

// ---- Messages ----------------------------------------------------------------------------

void EcuConnection::raise(const QString& text, MessageKind kind)
{
    // Never a nested event loop inside the reply handling: the message waits until the
    // handling has returned, one box at a time, and a message already up is not repeated.
    if (m_showingMessage && text == m_shownMessage)
        return;
    for (const Message& pending : m_pendingMessages)
        if (pending.text == text)
            return;
    m_pendingMessages.append({text, kind});
    if (!m_handlingReply && !m_showingMessage)
        showPendingMessages();
}

void EcuConnection::showPendingMessages()
{
    m_drainScheduled = false;
    while (!m_pendingMessages.isEmpty() && !m_showingMessage) {
        Message message = m_pendingMessages.takeFirst();
        m_showingMessage = true;
        m_shownMessage = message.text;
        if (message.kind == MessageKind::Plain)
            emit plainMessage(message.text);
        else
            emit infoMessage(message.text, message.kind == MessageKind::ModalInfo);
        m_showingMessage = false;
        m_shownMessage.clear();
    }
}

// ---- Configuration download and reconnect -----------------------------------------------

void EcuConnection::Timer_Get_ConfigurationTimer()
{
    LinkSession::DownloadStep step = m_session.OnDownloadTick();
    if (step.finished) {
        m_downloadTimer->stop();
        emit downloadFinished();
        return;
    }
    RequestNode(step.node);
    SetStatusText(Translate(QStringLiteral("Getting data:")) + QLatin1Char(' ') +
                  QString::number(step.percent) + QLatin1Char('%'));
}

void EcuConnection::Timer_Connect_to_ECUTimer()
{
    if (m_portMissing) {
        // Quietly: the installer was told once, and the adapter comes back when it does.
        if (!m_port->Open(m_portName))
            return;
        m_portMissing = false;
        Connect();
        return;
    }
    if (!Connected() && m_port->IsOpen())
        Connect();
}

void EcuConnection::portLost()
{
    const bool told = m_portMissing;
    m_portMissing = true;
    emit disconnected();
    // Said once, without a box to close: the program goes on trying by itself.
    if (!told)
        raise(portMessage(), MessageKind::Info);
    showPortMissing();
}

void EcuConnection::showPortMissing()
{
    if (m_reconnectWanted)
        SetStatusText(Translate(QStringLiteral("The adapter on port %1 is not found. The "
                                               "program connects again by itself when it is "
                                               "back; F12 tries at once."))
                          .arg(m_portName));
    else
        SetStatusText(Translate(QStringLiteral("The adapter on port %1 is not found and "
                                               "automatic reconnection is off. Press F12 to "
                                               "connect again."))
                          .arg(m_portName));
}

void EcuConnection::Connect()
{
    if (!m_port->IsOpen()) {
        OpenPort();
        if (!m_port->IsOpen())
            return;
    }
    // The port is back: automatic reconnection as the installer set it.
    if (m_reconnectWanted && !m_reconnectTimer->isActive())
        m_reconnectTimer->start();
    if (Connected()) {
        raise(Translate(QStringLiteral("Connection already set.")), MessageKind::ModalInfo);
        return;
    }
    SetStatusText(Translate(QStringLiteral("Connecting to ECU")));
    m_session.Restart();
    m_pausedOnRequest = false;
    m_frameTimer->start();
    noteWritten();
}

void EcuConnection::OpenPort()
{
    m_portReleased = false;
    m_port->Close();
    if (m_port->Open(m_portName)) {
        m_portMissing = false;
        return;
    }
    // Asked for by the installer: said every time. The reconnect timer then watches for it.
    m_portMissing = true;
    raise(portMessage(), MessageKind::ModalInfo);
}

QString EcuConnection::portMessage() const
{
    QString text = Translate(QStringLiteral("Selected port")) + QLatin1Char(' ') + m_portName +
                   QLatin1Char(' ') + Translate(QStringLiteral("is used\nor does not exist."));
    if (!m_port->AccessHint().isEmpty())
        text += QStringLiteral("\n\n") + m_port->AccessHint();
    return text;
}

void EcuConnection::ResetLink()
{
    m_frameTimer->stop();
    m_downloadTimer->stop();
    m_port->CancelRead();
    m_readInProgress = false;
    m_tickPending = false;
    m_session.Reset();
    notePending();
}

void EcuConnection::showDisconnected()
{
    emit disconnected();
    if (!m_frameTimer->isActive())
        SetStatusText(Translate(QStringLiteral("Error connecting to ECU")));
}

void EcuConnection::SetStatusText(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

// ---- Start, end and the port -------------------------------------------------------------

void EcuConnection::Start()
{
    // A remembered port that is gone gives way to one the system has; a port named on the
    // command line is used as given.
    if (!m_portFixed && !PortCanBeOpened(m_portName)) {
        for (const QString& name : GetPortList()) {
            if (!PortCanBeOpened(name))
                break;
            m_portName = name;
        }
    }
    if (!m_portName.isEmpty())
        OpenPort();
    if (m_port->IsOpen())
        m_frameTimer->start();
    else if (m_portMissing)
        showPortMissing();
    else
        SetStatusText(Translate(QStringLiteral("Error connecting to ECU")));
}

void EcuConnection::Close()
{
    m_frameTimer->stop();
    m_downloadTimer->stop();
    m_reconnectTimer->stop();
    m_session.Clear();
    m_port->Close();
    m_portMissing = false;
}

void EcuConnection::ReleasePort()
{
    m_portReleased = true;
    m_reconnectTimer->stop();
    // A read cut short by the close must not leave the next connection waiting for it.
    ResetLink();
    m_port->Close();
    // Closed on purpose: nothing may take the port back from the loader.
    m_portMissing = false;
    showDisconnected();
}

void EcuConnection::PausePolling()
{
    m_pausedOnRequest = true;
    m_frameTimer->stop();
}

void EcuConnection::ResumePolling()
{
    m_pausedOnRequest = false;
    m_frameTimer->start();
    noteWritten();
}

void EcuConnection::noteWritten()
{
    m_lastWriteMs = m_clock();
}

void EcuConnection::Timer_WatchdogTimer()
{
    if (!StallWatch::Stalled(m_clock() - m_lastWriteMs, Connected(), m_pausedOnRequest))
        return;
    // Connected in name only: nothing has gone out for several ticks. Start the link afresh
    // rather than show stale values as live.
    ResetLink();
    showDisconnected();
    Connect();
}

bool EcuConnection::Polling() const
{
    return m_frameTimer->isActive();
}

bool EcuConnection::Downloading() const
{
    return m_downloadTimer->isActive();
}

void EcuConnection::ClosePort()
{
    // A reply being read is cut off by the close: the tick must not wait for it for ever.
    if (m_readInProgress) {
        m_port->CancelRead();
        m_readInProgress = false;
        m_tickPending = false;
        m_session.OnReadAbandoned();
    }
    m_port->Close();
}

bool EcuConnection::PortOpen() const
{
    return m_port->IsOpen();
}

QStringList EcuConnection::GetPortList() const
{
    return m_port->AvailablePorts();
}

bool EcuConnection::PortCanBeOpened(const QString& name) const
{
    return m_port->CanOpen(name);
}

bool EcuConnection::ReconnectEnabled() const
{
    return m_reconnectTimer->isActive();
}

void EcuConnection::SetReconnectEnabled(bool enabled)
{
    m_reconnectWanted = enabled;
    if (enabled)
        m_reconnectTimer->start();
    else
        m_reconnectTimer->stop();
    // The status says whether the program still looks for a missing adapter.
    if (m_portMissing)
        showPortMissing();
}

int EcuConnection::ReconnectSeconds() const
{
    return m_reconnectTimer->interval() / 1000;
}

void EcuConnection::SetReconnectSeconds(int seconds)
{
    m_reconnectTimer->setInterval(seconds * 1000);
}

// ---- The autocalibration run and the password exchange ------------------------------------

void EcuConnection::AutocalibrationTick()
{
    m_autocalibration.Tick();
    emit autocalibrationRefresh();
}

bool EcuConnection::followPasswordReplies()
{
    connect(this, &EcuConnection::passwordChallengeReceived, this,
            [this] { m_passwordExchange.ChallengeReceived(); });
    m_router.Listen(Nodes::Identity, this, [this] {
        if (m_passwordExchange.TakeNewPasswordRequest())
            AskNewPassword(Translate(QStringLiteral("Set controller password (8 chars)")));
    });
    return true;
}

void EcuConnection::AwaitPassword()
{
    SetReconnectEnabled(false);
}

bool EcuConnection::UnlockEcu(const QString& password)
{
    if (!PasswordExchange::FillPassword(Block(), password.toStdU32String()))
        return false;
    // The password goes out first: whatever waited was meant for an unlocked ECU.
    m_session.CommandFirst(Nodes::Password);
    PasswordExchange::ClearPassword(Block());
    ResumePolling();
    SetReconnectEnabled(true);
    SetStatusText(Translate(QStringLiteral("Verification")));
    return true;
}

void EcuConnection::CancelUnlock()
{
    SetStatusText(Translate(QStringLiteral("Press 'Connect' and enter password")));
    // The ECU's 102 has already cleared the connected flag; the link is idle until Connect.
    PausePolling();
}

void EcuConnection::RequestPasswordChallenge()
{
    Block().ECU_Key_Request = PasswordExchange::KeyRequested;
    m_session.CommandThenReadFirst(Nodes::KeyRequest, Nodes::Password);
    ResumePolling();
}

QString EcuConnection::PasswordChallenge() const
{
    return QString::fromStdString(PasswordExchange::Challenge(m_data.Block()));
}

void EcuConnection::AskNewPassword(const QString& heading)
{
    emit newPasswordWanted(heading);
}

bool EcuConnection::StoreNewPassword(const QString& password)
{
    if (!PasswordExchange::FillNewPassword(Block(), password.toStdU32String()))
        return false;
    const bool passwordQueued = SendNode(Nodes::NewPassword);
    PasswordExchange::ClearNewPassword(Block());
    if (!passwordQueued)
        return false;
    Block().ECU_Store_Command = PasswordExchange::StoreSettings;
    if (!SendNode(Nodes::StoreCommand))
        return false;
    m_passwordExchange.NewPasswordStored();
    return true;
}

// ---- Service history ---------------------------------------------------------------------
