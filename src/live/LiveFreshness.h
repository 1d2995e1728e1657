#pragma once

#include <cstdint>

// Whether the live values in the block are fresh enough to be shown as live. A window asks
// at each of its refreshes with the connection's count of live-value replies: the values
// are fresh while that count has moved within the last second of refreshes. Between the
// last reply and the link being given up the block still holds the old values; this is
// what keeps them from being shown as if the ECU had just sent them.
class LiveFreshness
{
public:
    // A poll is answered every frame tick; a busy queue or a download delays it by a few
    // ticks at most. A second without one means the values are old.
    static constexpr int StaleAfterMs = 1000;
    // A window just shown gives the next reply this long before it says "no connection".
    static constexpr int ShowGraceMs = 300;

    explicit LiveFreshness(int refreshMs);

    // One refresh of the window: `liveReplies` is the connection's count now. True while
    // the values are fresh.
    bool Refresh(uint64_t liveReplies);
    bool Fresh() const { return m_refreshesWithoutReply < m_staleAfter; }
    // The window was shown again: what it showed before may be old, so only a reply that
    // arrives shortly counts as fresh.
    void Restart(uint64_t liveReplies);

private:
    int m_staleAfter;
    int m_showGrace;
    uint64_t m_lastSeen = 0;
    int m_refreshesWithoutReply;
};
