/*
 * Drives the link from two events, a timer tick and a reply's bytes. Every user request first lets
 * the outbox resync with the link queue, then hands it the request, then pumps queued work onto
 * the link. OnTick offers the head frame, or a poll of the live node when nothing waits, and gives
 * up after too many unanswered ticks. OnReplyBytes advances the queue only when the reply answers
 * the head frame.
 */
#include "link/LinkSession.h"

#include "model/Controller_data.h"

#include <algorithm>

LinkSession::LinkSession(COMMUNICATION& link, CONTROLLER_DATA& data)
    : m_link(link), m_data(data), m_image(data), m_outbox(data, m_image)
{
}

bool LinkSession::Change(NodePath path, ChangeSource source)
{
    m_outbox.Resync(m_link);
    const bool kept = m_outbox.Change(path, source);
    m_outbox.Pump(m_link);
    return kept;
}

std::optional<Change> LinkSession::Undo(ChangeSource source)
{
    m_outbox.Resync(m_link);
    std::optional<::Change> change = m_outbox.Undo(source);
    m_outbox.Pump(m_link);
    return change;
}

std::optional<Change> LinkSession::Redo(ChangeSource source)
{
    m_outbox.Resync(m_link);
    std::optional<::Change> change = m_outbox.Redo(source);
    m_outbox.Pump(m_link);
    return change;
}

bool LinkSession::Command(NodePath path)
{
    m_outbox.Resync(m_link);
    const bool kept = m_outbox.Command(path);
    m_outbox.Pump(m_link);
    return kept;
}

bool LinkSession::Read(NodePath path)
{
    m_outbox.Resync(m_link);
    const bool kept = m_outbox.Read(path);
    m_outbox.Pump(m_link);
    return kept;
}

void LinkSession::CommandFirst(NodePath path)
{
    // The link queue is emptied first, dropping any frame that was waiting, including the head.
    m_link.ClearQueue();
    m_outbox.CommandFirst(path);
    m_outbox.Pump(m_link);
}

void LinkSession::CommandThenReadFirst(NodePath command, NodePath read)
{
    m_link.ClearQueue();
    m_outbox.ReadFirst(read);
    m_outbox.CommandFirst(command);
    m_outbox.Pump(m_link);
}

void LinkSession::SendHeld()
{
    m_outbox.Release();
    m_outbox.Pump(m_link);
}

void LinkSession::DiscardHeld()
{
    m_outbox.Discard();
    m_outbox.Pump(m_link);
}

LinkSession::Tick LinkSession::OnTick()
{
    Tick tick;
    // Reset only by a reply that answers the head frame, a password or version refusal, Reset or
    // Clear.
    ++m_noReply;
    if (m_noReply > MaxUnansweredTransmissions) {
        // No frame is set on this tick, and m_noReply keeps rising, so every later tick gives up
        // as well until something resets it.
        tick.giveUp = true;
        m_stats.LinkGivenUp(now());
    } else {
        m_outbox.Pump(m_link);
        if (m_link.QueueEmpty())
            m_link.RequestNode(Nodes::Live);
        else
            m_outbox.PrepareHead(m_link);
        tick.frame = &m_link.HeadFrame();
    }
    // Fires once per connection, on the tick where the count reaches DownloadStartTick;
    // PasswordRequired and Clear zero the count.
    if (m_connected && ++m_connectionTicks == DownloadStartTick)
        tick.startDownload = true;
    return tick;
}

LinkSession::Reply LinkSession::OnReplyBytes(const uint8_t* bytes, size_t count)
{
    Reply reply;
    // Replies no longer than ShortestReply are refused before decoding and recorded as a length
    // fault.
    if (count <= size_t(ShortestReply)) {
        m_stats.ReplyDamaged(now(), ReceiveFault::Length);
        return reply;
    }
    const ReceiveResult received = m_link.ReceiveFrame(bytes, count);
    if (received == ReceiveResult::Invalid)
        m_stats.ReplyDamaged(now(), m_link.LastReceiveFault());
    else
        m_stats.ReplyAccepted(now(), count);
    switch (received) {
    case ReceiveResult::WriteAcknowledged:
        // A late acknowledgement must not pass for the answer to a read, nor (below) a late
        // read reply for the acknowledgement of a write that never arrived: the head frame
        // stays queued and goes again.
        if (!headIs(COMMUNICATION::CodeWrite))
            break;
        m_connected = true;
        m_noReply = 0;
        // Read before AdvanceQueue moves HeadFrame on to the next frame.
        reply.path = m_link.HeadFrame().Path;
        m_outbox.Completed(COMMUNICATION::CodeWrite, reply.path);
        m_link.AdvanceQueue();
        m_outbox.Pump(m_link);
        reply.kind = ReplyKind::WriteAcknowledged;
        break;
    case ReceiveResult::ReadData: {
        // Copied out, so the block is filled from a payload nothing else can change.
        const FRAME_RECORD& record = m_link.ReceiveRecord();
        reply.path = record.Path;
        size_t length = std::min<size_t>(record.PayloadLength, FRAME_RECORD::FrameAreaSize);
        std::array<uint8_t, FRAME_RECORD::FrameAreaSize> payload{};
        std::copy_n(record.Payload(), length, payload.begin());
        m_data.ParseNode(reply.path, payload.data(), length);
        m_outbox.AfterParse(reply.path);
        m_connected = true;
        reply.kind = ReplyKind::ReadData;
        reply.replyId = ReplyId(reply.path);
        // Only the reply for its own node ends a read: a late one for another node is taken
        // into the block, and the request goes again.
        if (!headIs(COMMUNICATION::CodeRead) || !(m_link.HeadFrame().Path == reply.path))
            break;
        m_noReply = 0;
        reply.answered = true;
        m_outbox.Completed(COMMUNICATION::CodeRead, reply.path);
        m_link.AdvanceQueue();
        m_outbox.Pump(m_link);
        break;
    }
    case ReceiveResult::PasswordRequired:
        m_connected = false;
        m_noReply = 0;
        m_connectionTicks = 0;
        // The outbox hears of the refusal only when a frame was waiting; AdvanceQueue does nothing
        // on an empty queue.
        if (!m_link.QueueEmpty())
            m_outbox.HeadRefused(m_link.HeadFrame().Code, m_link.HeadFrame().Path);
        // The refused head frame is dropped, not sent again.
        m_link.AdvanceQueue();
        reply.kind = ReplyKind::PasswordRequired;
        break;
    case ReceiveResult::WrongVersion:
        // Leaves the queue and the connection tick count as they are.
        m_connected = false;
        m_noReply = 0;
        reply.kind = ReplyKind::WrongVersion;
        break;
    case ReceiveResult::Invalid:
    case ReceiveResult::OtherCode:
        break;
    }
    return reply;
}

bool LinkSession::headIs(uint8_t code) const
{
    return !m_link.QueueEmpty() && m_link.HeadFrame().Code == code;
}

LinkSession::DownloadStep LinkSession::OnDownloadTick()
{
    DownloadStep step;
    ++m_downloadStep;
    // Steps 1 to DownloadSteps-1 each name DownloadNodes[step-1], and reaching DownloadSteps
    // resets to 0 and reports finished. With 5 steps, step 2 gives 40 percent.
    if (m_downloadStep >= DownloadSteps) {
        m_downloadStep = 0;
        step.finished = true;
        return step;
    }
    step.node = DownloadNodes[size_t(m_downloadStep - 1)];
    step.percent = m_downloadStep * 100 / DownloadSteps;
    return step;
}

void LinkSession::Reset()
{
    // A flag arriving after the reset belongs to no transmission of ours.
    m_flagEvents = 1;
    m_downloadStep = 0;
    m_noReply = 0;
    m_connected = false;
    m_link.ClearQueue();
    // Unlike Clear, this keeps m_connectionTicks and tells the outbox the link was lost.
    m_outbox.LinkLost();
}

void LinkSession::Clear()
{
    m_noReply = 0;
    m_flagEvents = 0;
    m_connectionTicks = 0;
    m_downloadStep = 0;
    m_connected = false;
    m_outbox.Clear();
}
