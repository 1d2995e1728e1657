/*
 * Decides whether live values are fresh by counting window refreshes since the connection's reply
 * count last moved; the limits are converted from milliseconds to refreshes once. The object
 * starts stale: m_refreshesWithoutReply begins at the limit.
 */
#include "live/LiveFreshness.h"

#include <algorithm>

namespace {

int refreshesIn(int ms, int refreshMs)
{
    // Ceiling division, at least 1. At 40 ms per refresh, 1000 ms is 25 refreshes and 300 ms is 8.
    return std::max(1, (ms + refreshMs - 1) / std::max(1, refreshMs));
}

} // namespace

LiveFreshness::LiveFreshness(int refreshMs)
    : m_staleAfter(refreshesIn(StaleAfterMs, refreshMs)),
      m_showGrace(std::min(m_staleAfter, refreshesIn(ShowGraceMs, refreshMs))),
      m_refreshesWithoutReply(m_staleAfter)
{
}

bool LiveFreshness::Refresh(uint64_t liveReplies)
{
    if (liveReplies != m_lastSeen) {
        m_lastSeen = liveReplies;
        m_refreshesWithoutReply = 0;
    } else if (m_refreshesWithoutReply < m_staleAfter) {
        ++m_refreshesWithoutReply;
    }
    return Fresh();
}

void LiveFreshness::Restart(uint64_t liveReplies)
{
    m_lastSeen = liveReplies;
    // Fresh for `m_showGrace` more refreshes unless a reply comes; stale stays stale.
    m_refreshesWithoutReply =
        std::max(m_refreshesWithoutReply, std::max(0, m_staleAfter - m_showGrace - 1));
}
