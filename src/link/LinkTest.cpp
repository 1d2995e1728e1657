/*
 * Runs a link test and judges it. LinkTest makes reads of the Live node one at a time through its
 * own COMMUNICATION and counts each exchange in a LinkStats. The caller calls OnTick every
 * interval and writes the bytes it returns, then reports OnFrameWritten, and OnReply once a reply
 * has been read. Figures fills only the exchange counts and round trips; the port fields keep
 * their defaults. JudgeLink turns the figures into a verdict.
 */
#include "link/LinkTest.h"

#include "link/LinkSession.h"
#include "model/Nodes.h"

#include <algorithm>

LinkVerdict JudgeLink(const LinkTestFigures& f)
{
    // Port faults outrank anything heard. A port that never opened is named by the reason it
    // failed, and a port lost midway outranks the reply counts.
    if (!f.portOpened)
        return f.notSerial  ? LinkVerdict::NotSerial
               : f.portHeld ? LinkVerdict::PortBusy
                            : LinkVerdict::PortMissing;
    if (f.portLost)
        return LinkVerdict::PortLost;
    // Nothing was accepted: any damaged reply points to noise, otherwise the verdict is silence.
    if (f.accepted == 0)
        return f.damaged > 0 ? LinkVerdict::Damaged : LinkVerdict::Silent;
    const auto over = [&f](int events, double limit) {
        // A fault needs at least Events occurrences and more than its share of the exchanges. Of
        // 200 exchanges, 5 damaged replies exceed 0.02 × 200 = 4 and give Damaged; 4 do not.
        return events >= LinkVerdictLimits::Events && events > limit * std::max(1, f.exchanges);
    };
    // Damage first: noise also makes the ECU miss requests, and is the cause to name.
    if (over(f.damaged, LinkVerdictLimits::Damaged))
        return LinkVerdict::Damaged;
    if (over(f.late, LinkVerdictLimits::Late))
        return LinkVerdict::Late;
    if (over(f.missing, LinkVerdictLimits::Missing))
        return LinkVerdict::Missing;
    return LinkVerdict::Healthy;
}

int LinkVerdictExitCode(LinkVerdict verdict)
{
    switch (verdict) {
    case LinkVerdict::Healthy:
        return 0;
    case LinkVerdict::PortMissing:
    case LinkVerdict::PortBusy:
    case LinkVerdict::NotSerial:
        return 2;
    // PortLost and every reply fault give 1.
    default:
        return 1;
    }
}

// A count below one becomes one.
LinkTest::LinkTest(int exchanges) : m_exchanges(std::max(1, exchanges)) {}

LinkTest::Action LinkTest::OnTick(int64_t nowMs, bool reading)
{
    Action action;
    if (m_finished) {
        action.kind = Action::Finished;
        return action;
    }
    if (m_awaiting) {
        // The tick waits while a reply is still arriving or the write is younger than
        // ReplyTimeoutMs. Only after that is the exchange counted missing and the next one
        // allowed.
        if (reading || nowMs - m_writtenMs < ReplyTimeoutMs)
            return action;
        m_awaiting = false;
        m_stats.ReplyMissing(nowMs);
    }
    const LinkStats::Totals& heard = m_stats.totals();
    // When SilentExchanges exchanges have brought back neither an accepted nor a damaged reply,
    // the test ends before the full count.
    const bool silent =
        m_done >= SilentExchanges && heard.repliesAccepted == 0 && heard.repliesDamaged == 0;
    if (m_done >= m_exchanges || silent) {
        m_finished = true;
        action.kind = Action::Finished;
        return action;
    }
    // The queue is emptied so the head frame is always the fresh poll read. The returned bytes
    // point into the link's head frame.
    m_link.ClearQueue();
    m_link.RequestNode(Nodes::Live);
    const FRAME_RECORD& frame = m_link.HeadFrame();
    action.kind = Action::Write;
    action.bytes = frame.Frame.data();
    action.count = frame.FrameLength;
    return action;
}

void LinkTest::OnFrameWritten(int64_t nowMs)
{
    // Every write is counted as a first transmission, never as a repeat.
    ++m_done;
    m_writtenMs = nowMs;
    m_awaiting = true;
    m_stats.FrameWritten(nowMs, false);
}

void LinkTest::OnReply(const uint8_t* bytes, size_t count, int64_t nowMs)
{
    // Bytes with no exchange waiting belong to one already counted as missing.
    if (!m_awaiting)
        return;
    m_awaiting = false;
    // A reply of ShortestReply bytes or fewer is counted as a length fault and is not parsed.
    if (count <= size_t(LinkSession::ShortestReply)) {
        m_stats.ReplyDamaged(nowMs, ReceiveFault::Length);
        return;
    }
    if (m_link.ReceiveFrame(bytes, count) == ReceiveResult::Invalid) {
        m_stats.ReplyDamaged(nowMs, m_link.LastReceiveFault());
        return;
    }
    // The full byte count goes in, so the slow check allows for the reply's own time on the line.
    m_stats.ReplyAccepted(nowMs, count);
}

LinkTestFigures LinkTest::Figures(int64_t nowMs) const
{
    const LinkStats::Figures s = m_stats.figures(nowMs);
    LinkTestFigures f;
    f.exchanges = m_done;
    f.accepted = int(s.totals.repliesAccepted);
    f.damaged = int(s.totals.repliesDamaged);
    f.missing = int(s.totals.repliesMissing);
    f.late = int(s.totals.repliesSlow);
    f.roundTripMedianMs = s.roundTripMedianMs;
    f.roundTripP95Ms = s.roundTripP95Ms;
    return f;
}
