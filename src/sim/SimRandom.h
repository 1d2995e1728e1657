#pragma once

#include <cstdint>

// Small deterministic generator (splitmix64): the same seed gives the same sequence on every
// platform and compiler, which the standard distributions do not promise.
class SimRandom
{
public:
    explicit SimRandom(uint64_t seed = 1) : m_state(seed) {}

    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [low, high].
    int range(int low, int high)
    {
        return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
    }
    bool chance(double probability) { return probability > 0.0 && unit() < probability; }

private:
    uint64_t m_state;
};
