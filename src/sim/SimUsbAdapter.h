#pragma once

#include "sim/SimRandom.h"

#include <cstddef>
#include <cstdint>
#include <deque>

// How a USB-serial adapter in the simulated line hands the ECU's bytes to the PC.
struct SimAdapterOptions
{
    bool enabled = false;
    int packetBytes = 64;           // at most this many bytes a packet
    int latencyMs = 16;             // the adapter's latency timer: the time between packets
    int jitterMs = 4;               // each packet comes up to this much earlier or later
    double stallProbability = 0.05; // chance that a packet is held back by a stall
    int stallMinMs = 200;
    int stallMaxMs = 500;
    uint64_t seed = 1;
};

// A USB-serial adapter between the ECU and the PC, in virtual time: bytes from the ECU wait
// in its buffer and reach the PC in packets, the first a latency after they came, the next
// one latency later each, with jitter, and now and then a stall of a few hundred
// milliseconds. The same seed and the same calls give the same packets.
class SimUsbAdapter
{
public:
    explicit SimUsbAdapter(SimAdapterOptions options = {});

    // Bytes from the ECU at `nowMs`.
    void push(const uint8_t* bytes, size_t count, int64_t nowMs);
    // The next packet whose time has come by `nowMs` (at most one a call, and at most
    // `max` bytes of it); 0 when none is due.
    size_t pull(uint8_t* out, size_t max, int64_t nowMs);
    // Bytes are waiting for their packet.
    bool holding() const { return !m_buffer.empty(); }
    uint64_t stalls() const { return m_stalls; }
    uint64_t packets() const { return m_packets; }
    const SimAdapterOptions& options() const { return m_options; }

private:
    int64_t nextDelay();

    SimAdapterOptions m_options;
    SimRandom m_random;
    std::deque<uint8_t> m_buffer;
    int64_t m_dueMs = 0;
    uint64_t m_stalls = 0;
    uint64_t m_packets = 0;
};
