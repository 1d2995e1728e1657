#include "sim/SimEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// A full tank lasts this long on gas (shortened so a few laps of the route show the bars go).
constexpr double TankMs = 6.0 * 60.0 * 1000.0;
// How long the tank stays on reserve before the driver fills it up again.
constexpr int ReserveMs = 20000;
// A narrow-band probe swings between its levels in a fraction of a second.
constexpr double ProbeTauMs = 120.0;

} // namespace

uint8_t SimEngine::probeVoltage(uint8_t target)
{
    m_probeRaw += (target - m_probeRaw) * std::min(1.0, double(StepMs) / ProbeTauMs);
    const double shown = m_probeRaw + m_random.range(-2, 2);
    return static_cast<uint8_t>(std::clamp(std::lround(shown), 0L, 255L));
}

uint8_t SimEngine::gasLevel(bool burningGas)
{
    if (burningGas)
        m_tankShare = std::max(0.0, m_tankShare - StepMs / TankMs);
    if (m_tankShare <= 0.0 && (m_reserveMs += StepMs) >= ReserveMs) {
        m_tankShare = 1.0;
        m_reserveMs = 0;
    }
    // Reserve below a twentieth, then one bar per fifth of the tank.
    if (m_tankShare < 0.05)
        return 0;
    return static_cast<uint8_t>(std::clamp(1 + int(m_tankShare * 5.0), 1, 5));
}
