#pragma once

#include "link/Communication.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The health of the link as the main window shows it.
enum class LinkHealth
{
    None, // no good reply for a while, or never
    Poor, // replies come, but many are damaged, missing or slow
    Good,
};

// What the link did, counted per exchange: fixed storage only, so counting costs nothing
// on the frame tick. Times are plain milliseconds from the caller's clock; nothing here
// reads a clock.
class LinkStats
{
public:
    // Round trips kept for the median and the 95th percentile.
    static constexpr int RoundTripRing = 256;
    // The shares and the reply rate cover this many of the last seconds.
    static constexpr int WindowSeconds = 60;
    // Without a good reply for this long the link counts as gone: the session gives up
    // after ten unanswered 150 ms ticks, and the indicator must not lag far behind.
    static constexpr int64_t NoReplyAfterMs = 1500;
    // One byte at 9600 baud, 8N1, in microseconds: a reply's own time on the line.
    static constexpr int ByteTimeUs = 1042;
    // A reply later than this beyond its own line time is slow: it leaves the 150 ms frame
    // tick next to nothing, and a little later the tick moves on without it.
    static constexpr int SlowExcessMs = 100;
    // Above any of these shares of the window's transmissions the link is poor.
    static constexpr double PoorDamagedShare = 0.05;
    static constexpr double PoorMissingShare = 0.05;
    static constexpr double PoorSlowShare = 0.05;

    struct Totals
    {
        uint64_t framesSent = 0;
        uint64_t retransmissions = 0;
        uint64_t repliesAccepted = 0;
        uint64_t repliesDamaged = 0;
        uint64_t damagedCheckValue = 0;
        uint64_t damagedEscape = 0;
        uint64_t damagedLength = 0;
        uint64_t repliesMissing = 0;
        uint64_t repliesSlow = 0; // accepted, but SlowExcessMs late
        uint64_t linksGivenUp = 0;
    };

    struct Figures
    {
        Totals totals;
        // Over the last WindowSeconds (or since the first frame, when that is sooner).
        double repliesPerSecond = 0;
        double damagedShare = 0;
        double missingShare = 0;
        double slowShare = 0;
        int windowTransmissions = 0;
        // Over the last RoundTripRing round trips; -1 while there is none.
        int roundTripMedianMs = -1;
        int roundTripP95Ms = -1;
        int roundTrips = 0;
        // -1 when no good reply has come yet.
        int64_t msSinceGoodReply = -1;
    };

    // How much of a measured reply end is the reading's own wait after the last byte.
    void SetReplyTailMs(int ms) { m_replyTailMs = ms; }

    // A frame was handed to the line; `retransmission` when it repeats one left unanswered.
    void FrameWritten(int64_t nowMs, bool retransmission);
    // A valid reply of `bytes` bytes came for the last frame written.
    void ReplyAccepted(int64_t nowMs, size_t bytes);
    void ReplyDamaged(int64_t nowMs, ReceiveFault fault);
    // The last frame written will get no reply (the caller stopped waiting).
    void ReplyMissing(int64_t nowMs);
    void LinkGivenUp(int64_t nowMs);
    // Everything back to nothing counted.
    void Clear() { *this = LinkStats(m_replyTailMs); }

    const Totals& totals() const { return m_totals; }
    Figures figures(int64_t nowMs) const;
    LinkHealth health(int64_t nowMs) const;
    static LinkHealth healthOf(const Figures& figures);

    LinkStats() = default;

private:
    explicit LinkStats(int tailMs) : m_replyTailMs(tailMs) {}

    struct Second
    {
        int64_t second = -1;
        uint16_t sent = 0;
        uint16_t accepted = 0;
        uint16_t damaged = 0;
        uint16_t missing = 0;
        uint16_t slow = 0;
    };
    Second& bucket(int64_t nowMs);
    void settleUnanswered(int64_t nowMs);

    Totals m_totals;
    std::array<Second, WindowSeconds> m_seconds{};
    std::array<int32_t, RoundTripRing> m_roundTrips{};
    int m_roundTripCount = 0;
    int m_roundTripNext = 0;
    int64_t m_firstFrameMs = -1;
    int64_t m_writtenMs = -1;
    int64_t m_lastGoodMs = -1;
    // The last frame written has had no reply of any kind yet.
    bool m_awaiting = false;
    // The last frame written has had its round trip measured.
    bool m_measured = false;
    int m_replyTailMs = 0;
};
