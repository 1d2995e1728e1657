/*
 * Tests how SimUsbAdapter hands bytes over. packetsFor pushes a counting byte pattern at time
 * zero, then pulls once per virtual millisecond, recording when and how much each pull returns. It
 * also checks that every byte came exactly once and in order. One test expects packets of at most
 * 64 bytes spaced by the latency within the jitter. The other expects occasional stalls that
 * repeat for the same seed and differ for another.
 */
#include "sim/SimUsbAdapter.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

struct Packet
{
    int64_t atMs;
    size_t size;
};

// Pushes `bytes` bytes at time 0 and pulls every millisecond until all have come.
std::vector<Packet> packetsFor(SimAdapterOptions options, size_t bytes)
{
    SimUsbAdapter adapter(options);
    std::vector<uint8_t> data(bytes);
    // Values 0, 1, … 255, 0, … make lost, repeated or reordered bytes show in the final
    // comparison.
    std::iota(data.begin(), data.end(), uint8_t{0});
    adapter.push(data.data(), data.size(), 0);
    std::vector<Packet> packets;
    std::vector<uint8_t> received;
    uint8_t buffer[512];
    // The 60000 ms cap ends the loop if bytes never come, letting the EXPECT report it.
    for (int64_t ms = 0; ms < 60000 && received.size() < bytes; ++ms)
        if (const size_t n = adapter.pull(buffer, sizeof buffer, ms); n > 0) {
            packets.push_back({ms, n});
            received.insert(received.end(), buffer, buffer + n);
        }
    EXPECT_EQ(received, data) << "every byte, in order, once";
    return packets;
}

TEST(SimUsbAdapter, HandsBytesOverInPacketsAfterTheLatencyWithJitter)
{
    SimAdapterOptions options;
    options.enabled = true;
    options.stallProbability = 0;
    const std::vector<Packet> packets = packetsFor(options, 1000);
    // 1000 bytes at 64 per packet: (1000 + 63) / 64 = 16 packets, the last holding 40 bytes.
    ASSERT_EQ(packets.size(), (1000u + 63) / 64);
    bool jitter = false;
    int64_t previous = 0;
    for (const Packet& p : packets) {
        EXPECT_LE(p.size, 64u);
        // previous starts at the push time 0, so the first spacing is the first packet's own
        // delay.
        const int64_t spacing = p.atMs - previous;
        EXPECT_GE(spacing, options.latencyMs - options.jitterMs);
        EXPECT_LE(spacing, options.latencyMs + options.jitterMs);
        jitter = jitter || spacing != options.latencyMs;
        previous = p.atMs;
    }
    EXPECT_TRUE(jitter);
}

TEST(SimUsbAdapter, StallsNowAndThenTheSameWayForTheSameSeed)
{
    SimAdapterOptions options;
    options.enabled = true;
    options.stallProbability = 0.2;
    const std::vector<Packet> packets = packetsFor(options, 64 * 100);
    int stalls = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
        const int64_t spacing = packets[i].atMs - packets[i - 1].atMs;
        // Any gap wider than normal spacing counts as a stall, bounded by stallMinMs and
        // stallMaxMs plus one normal spacing.
        if (spacing > options.latencyMs + options.jitterMs) {
            ++stalls;
            EXPECT_GE(spacing, options.stallMinMs);
            EXPECT_LE(spacing, options.stallMaxMs + options.latencyMs + options.jitterMs);
        }
    }
    EXPECT_GT(stalls, 5);
    EXPECT_LT(stalls, 40);

    const std::vector<Packet> again = packetsFor(options, 64 * 100);
    ASSERT_EQ(again.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(again[i].atMs, packets[i].atMs);
    // Another seed must move at least the last packet's time.
    options.seed = 2;
    EXPECT_NE(packetsFor(options, 64 * 100).back().atMs, packets.back().atMs);
}

} // namespace
