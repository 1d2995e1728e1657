/*
 * Holds the ECU's bytes and releases them to the PC in packets on a virtual clock. `push` starts
 * the delay only when the buffer was empty. `pull` hands out at most one packet per call once it
 * is due and, if bytes remain, schedules the next one a fresh delay later.
 */
#include "sim/SimUsbAdapter.h"

#include <algorithm>

SimUsbAdapter::SimUsbAdapter(SimAdapterOptions options)
    : m_options(options), m_random(options.seed ^ 0x6A09E667F3BCC908ull)
{
    m_options.packetBytes = std::max(1, m_options.packetBytes);
    m_options.latencyMs = std::max(1, m_options.latencyMs);
    // Jitter stays below latency, so every delay is at least 1 ms. For example, latency 16 with
    // jitter 20 becomes jitter 15, giving delays of 1 to 31 ms.
    m_options.jitterMs = std::clamp(m_options.jitterMs, 0, m_options.latencyMs - 1);
    m_options.stallMaxMs = std::max(m_options.stallMinMs, m_options.stallMaxMs);
}

int64_t SimUsbAdapter::nextDelay()
{
    int64_t delay = m_options.latencyMs;
    if (m_options.jitterMs > 0)
        delay += m_random.range(-m_options.jitterMs, m_options.jitterMs);
    if (m_random.chance(m_options.stallProbability)) {
        ++m_stalls;
        delay += m_random.range(m_options.stallMinMs, m_options.stallMaxMs);
    }
    return delay;
}

void SimUsbAdapter::push(const uint8_t* bytes, size_t count, int64_t nowMs)
{
    if (count == 0)
        return;
    // The latency timer starts with the first byte of an empty buffer; a stall still under
    // way holds the new bytes as well.
    if (m_buffer.empty())
        m_dueMs = std::max(m_dueMs, nowMs + nextDelay());
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

size_t SimUsbAdapter::pull(uint8_t* out, size_t max, int64_t nowMs)
{
    // Bytes that arrive while others wait keep the earlier due time.
    if (m_buffer.empty() || nowMs < m_dueMs || max == 0)
        return 0;
    const size_t n = std::min({m_buffer.size(), size_t(m_options.packetBytes), max});
    std::copy_n(m_buffer.begin(), n, out);
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(n));
    ++m_packets;
    if (!m_buffer.empty())
        m_dueMs = nowMs + nextDelay();
    return n;
}
