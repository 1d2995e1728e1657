#pragma once

#include <cstdint>

// When a link that believes it is connected has gone quiet on our side: no frame written for
// several ticks although nobody paused it. Stop-and-wait writes one frame per 150 ms tick,
// and the longest reply takes about two ticks to arrive at 9600 baud.
struct StallWatch
{
    static constexpr int64_t FrameTickMs = 150;
    static constexpr int64_t StallTicks = 8;
    static constexpr int CheckIntervalMs = 500;

    static constexpr bool Stalled(int64_t msSinceLastWrite, bool connected, bool pausedOnPurpose)
    {
        return connected && !pausedOnPurpose && msSinceLastWrite > StallTicks * FrameTickMs;
    }
};

static_assert(!StallWatch::Stalled(5000, false, false));
static_assert(!StallWatch::Stalled(5000, true, true));
static_assert(!StallWatch::Stalled(1200, true, false));
static_assert(StallWatch::Stalled(1201, true, false));
