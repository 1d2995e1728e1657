/*
 * Counts each exchange of the link three ways: running totals, a ring of one-second buckets
 * covering the last WindowSeconds, and a ring of the last RoundTripRing round-trip times. A frame
 * written opens an exchange, and an accepted or damaged reply closes it. If nothing closed it, the
 * next frame written, ReplyMissing or LinkGivenUp counts it as missing. figures derives shares, a
 * reply rate and percentiles from this stored state only when asked. healthOf turns those figures
 * into None, Poor or Good.
 */
#include "link/LinkStats.h"

#include <algorithm>

// Picks the bucket for the second holding nowMs and reuses a slot once its second has left the
// window: 61500 ms is second 61, slot 1, and a slot still holding second 1 is emptied first. A
// negative time counts as second 0.
LinkStats::Second& LinkStats::bucket(int64_t nowMs)
{
    const int64_t second = nowMs >= 0 ? nowMs / 1000 : 0;
    Second& s = m_seconds[size_t(second % WindowSeconds)];
    if (s.second != second)
        s = Second{second};
    return s;
}

void LinkStats::settleUnanswered(int64_t nowMs)
{
    // An exchange is counted missing only if nothing answered it, and only once, because
    // m_awaiting is cleared here.
    if (!m_awaiting)
        return;
    m_awaiting = false;
    ++m_totals.repliesMissing;
    ++bucket(nowMs).missing;
}

void LinkStats::FrameWritten(int64_t nowMs, bool retransmission)
{
    // The previous frame is settled before this one opens a new exchange, so an unanswered frame
    // is counted missing here at the latest.
    settleUnanswered(nowMs);
    if (m_firstFrameMs < 0)
        m_firstFrameMs = nowMs;
    ++m_totals.framesSent;
    if (retransmission)
        ++m_totals.retransmissions;
    ++bucket(nowMs).sent;
    m_writtenMs = nowMs;
    m_awaiting = true;
    m_measured = false;
}

void LinkStats::ReplyAccepted(int64_t nowMs, size_t bytes)
{
    m_awaiting = false;
    ++m_totals.repliesAccepted;
    Second& second = bucket(nowMs);
    ++second.accepted;
    m_lastGoodMs = nowMs;
    // One round trip per transmission: a second reply to it says nothing about the line.
    if (m_writtenMs < 0 || m_measured)
        return;
    m_measured = true;
    // The reading's own tail wait is taken off the measured end. A reply is slow when it is more
    // than SlowExcessMs beyond its own line time. A 20-byte reply takes 20 ms on the line, so a
    // 130 ms trip (110 ms excess) is slow and a 120 ms one is not.
    const int64_t trip = std::max<int64_t>(0, nowMs - m_writtenMs - m_replyTailMs);
    if (trip - int64_t(bytes) * ByteTimeUs / 1000 > SlowExcessMs) {
        ++m_totals.repliesSlow;
        ++second.slow;
    }
    // Trips longer than INT32_MAX ms are stored capped. Once the ring is full it overwrites its
    // oldest entry, and the count stops at RoundTripRing.
    m_roundTrips[size_t(m_roundTripNext)] = int32_t(std::min<int64_t>(trip, INT32_MAX));
    m_roundTripNext = (m_roundTripNext + 1) % RoundTripRing;
    m_roundTripCount = std::min(m_roundTripCount + 1, RoundTripRing);
}

void LinkStats::ReplyDamaged(int64_t nowMs, ReceiveFault fault)
{
    m_awaiting = false;
    ++m_totals.repliesDamaged;
    ++bucket(nowMs).damaged;
    switch (fault) {
    case ReceiveFault::CheckValue:
        ++m_totals.damagedCheckValue;
        break;
    case ReceiveFault::Escape:
        ++m_totals.damagedEscape;
        break;
    case ReceiveFault::Length:
    // A fault of None is counted together with the length faults.
    case ReceiveFault::None:
        ++m_totals.damagedLength;
        break;
    }
}

void LinkStats::ReplyMissing(int64_t nowMs)
{
    settleUnanswered(nowMs);
}

void LinkStats::LinkGivenUp(int64_t nowMs)
{
    settleUnanswered(nowMs);
    ++m_totals.linksGivenUp;
}

LinkStats::Figures LinkStats::figures(int64_t nowMs) const
{
    Figures f;
    f.totals = m_totals;
    const int64_t now = nowMs / 1000;
    int sent = 0, accepted = 0, damaged = 0, missing = 0, slow = 0;
    for (const Second& s : m_seconds) {
        // Only buckets of the last WindowSeconds seconds up to now are added. Slots never used
        // (second -1) and slots left over from older seconds are skipped.
        if (s.second < 0 || s.second > now || s.second <= now - WindowSeconds)
            continue;
        sent += s.sent;
        accepted += s.accepted;
        damaged += s.damaged;
        missing += s.missing;
        slow += s.slow;
    }
    f.windowTransmissions = sent;
    if (sent > 0) {
        f.damagedShare = double(damaged) / sent;
        f.missingShare = double(missing) / sent;
        f.slowShare = double(slow) / sent;
    }
    if (m_firstFrameMs >= 0) {
        // The window is its whole seconds plus the part of the current one gone by.
        const int64_t window = int64_t{WindowSeconds - 1} * 1000 + nowMs % 1000;
        // The rate divides by the time since the first frame, at least one second and at most the
        // window. With the first frame at 2000 ms, now at 5300 ms and 20 accepted, it gives 20 ×
        // 1000 / 3300 ≈ 6.1 per second.
        const int64_t span = std::clamp<int64_t>(nowMs - m_firstFrameMs, 1000, window);
        f.repliesPerSecond = accepted * 1000.0 / double(span);
    }
    f.roundTrips = m_roundTripCount;
    if (m_roundTripCount > 0) {
        // Worked on a copy, on demand: the exchange path only stores.
        std::array<int32_t, RoundTripRing> sorted = m_roundTrips;
        auto end = sorted.begin() + m_roundTripCount;
        std::sort(sorted.begin(), end);
        // Takes the lower median and a rounded-up 95th-percentile rank: with 256 trips the indexes
        // are 127 and 243; with 4 trips they are 1 and 3.
        f.roundTripMedianMs = sorted[size_t(m_roundTripCount - 1) / 2];
        f.roundTripP95Ms = sorted[size_t((m_roundTripCount * 95 + 99) / 100 - 1)];
    }
    if (m_lastGoodMs >= 0)
        f.msSinceGoodReply = std::max<int64_t>(0, nowMs - m_lastGoodMs);
    return f;
}

LinkHealth LinkStats::healthOf(const Figures& f)
{
    // A link that never answered, or has been silent for more than NoReplyAfterMs, is None
    // whatever its shares say. Otherwise it is Poor when any one share is above its limit.
    if (f.msSinceGoodReply < 0 || f.msSinceGoodReply > NoReplyAfterMs)
        return LinkHealth::None;
    if (f.damagedShare > PoorDamagedShare || f.missingShare > PoorMissingShare ||
        f.slowShare > PoorSlowShare)
        return LinkHealth::Poor;
    return LinkHealth::Good;
}

LinkHealth LinkStats::health(int64_t nowMs) const
{
    return healthOf(figures(nowMs));
}
