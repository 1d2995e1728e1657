/*
 * Steps a simulated engine in fixed 10 ms steps and writes its state into the controller block
 * after each one. `step` collects the caller's milliseconds and runs `stepOnce` once per whole
 * step. `stepOnce` picks targets from the route or from the current autocalibration point, eases
 * the model towards them, runs change-over and autocalibration (both read and write `block.Ster`),
 * and then fills the live and debug fields. The seed fixes the random stream, the needed global
 * factor and each cell's needed correction, so the same seed and the same calls give the same run.
 */
#include "sim/SimEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// One step is 0.01 s.
constexpr double StepSeconds = SimEngine::StepMs / 1000.0;

// First-order approach of `value` to `target` with time constant `tauSeconds`.
void approach(double& value, double target, double tauSeconds)
{
    // The step moves a fraction StepSeconds / tau of the remaining gap. For example, with tau 0.6
    // s each step covers 1/60 of the gap. The cap at 1 makes a tau shorter than one step jump
    // straight to the target instead of overshooting it.
    value += (target - value) * std::min(1.0, StepSeconds / tauSeconds);
}

// Rounds to nearest, then saturates to T's range instead of wrapping. For example, 200.4 becomes
// 127 as int8_t.
template <typename T> T clampTo(double v)
{
    return static_cast<T>(std::clamp(std::lround(v),
                                     static_cast<long>(std::numeric_limits<T>::min()),
                                     static_cast<long>(std::numeric_limits<T>::max())));
}

// Durations of autocalibration phases 1 to 7; phase 0 waits for a warm engine on gas.
constexpr int PhaseMs[8] = {1000, 1500, 1500, 1500, 1500, 2000, 1000, 2000};

} // namespace

// The random stream gets a transformed seed, while `neededCorrection` hashes `m_seed` directly.
// Its cells therefore do not depend on how many draws have been made.
SimEngine::SimEngine(uint64_t seed) : m_random(seed * 0x2545F4914F6CDD1Dull + 7), m_seed(seed)
{
    // The factor this engine needs lies within ±80 of CorrectionOne. Ambient is 15 to 25 °C.
    m_neededK = static_cast<uint16_t>(CONTROLLER_DATA::CorrectionOne + m_random.range(-80, 80));
    m_ambientC = 15.0 + m_random.range(0, 10);
    // Every temperature starts at ambient, so the warm-up has to pass before the change-over
    // temperature thresholds can be met.
    m_reducerC = m_railC = m_ecuC = m_ambientC;
    // The engine is already idling when the ECU starts; the reducer holds its pressure.
    m_pressure = 100.0;
    m_rpm = 800.0;
    m_petrolUs = 2800.0;
}

// Clearing `m_conditionsMetMs` keeps a change-over delay that started before the restart from
// carrying over. Time, rpm, temperatures and tank keep running.
void SimEngine::restart(CONTROLLER_BLOCK& block)
{
    block.Ster = PetrolWaiting;
    block.AUTOCALIBRATION_Mode = 0;
    block.AUTOCALIBRATION_Phase = 0;
    m_autoMode = 0;
    m_phaseMs = 0;
    m_conditionsMetMs = -1;
    block.Status_Flags = 1; // ignition on
}

// Leftover milliseconds carry into the next call. For example, 25 ms runs two steps and keeps 5; a
// following call with 5 ms runs a third.
void SimEngine::step(CONTROLLER_BLOCK& block, int ms)
{
    m_stepRemainderMs += ms;
    while (m_stepRemainderMs >= StepMs) {
        m_stepRemainderMs -= StepMs;
        stepOnce(block);
    }
}

// A cell's value is a hash of seed, row and column, so it stays fixed per seed whatever the call
// order. The result is NeutralCell + trend + (h % 13 − 6), a scatter of −6 to +6. The trend is 8,
// 5 and 2 for rows 0 to 2. For example, row 1 with h % 13 = 10 gives NeutralCell + 9.
uint16_t SimEngine::neededCorrection(int row, int column) const
{
    uint64_t h = m_seed * 1000003u + static_cast<uint64_t>(row) * 131u + column * 7919u;
    h ^= h >> 17;
    h *= 0xED5AD4BBu;
    h ^= h >> 11;
    // Small injection times need more gas (opening losses), the rest scatters a little.
    int trend = row < 3 ? 8 - 3 * row : 0;
    return static_cast<uint16_t>(CONTROLLER_DATA::NeutralCell + trend + static_cast<int>(h % 13) -
                                 6);
}

// Petrol milliseconds are rounded, minus one, and clamped to 0..14. For example, 2.8 ms rounds to
// 3 and gives row 2; anything under 1.5 ms gives row 0.
int SimEngine::mapRow(double petrolMs)
{
    return std::clamp(static_cast<int>(std::lround(petrolMs)) - 1, 0, 14);
}

// For example, 800 rpm rounds to 1 and gives column 0; 3400 rpm gives column 2. Anything from 5500
// rpm up lands in column 5.
int SimEngine::mapColumn(double rpm)
{
    return std::clamp(static_cast<int>(std::lround(rpm / 1000.0)) - 1, 0, 5);
}

int SimEngine::autocalibrationPointCount(uint8_t mode) const
{
    return mode == 1 ? 3 : mode == 2 ? 6 : 0;
}

// Points are {rpm, petrolUs}. The index wraps at the table size, and any mode other than 1 reads
// the drive table.
SimEngine::Point SimEngine::autocalibrationPoint(uint8_t mode, int index) const
{
    static constexpr Point idle[] = {{800, 2000}, {850, 3000}, {1000, 4000}};
    static constexpr Point drive[] = {{2000, 4000}, {2000, 6000}, {3000, 5000},
                                      {3000, 7000}, {4000, 8000}, {4000, 10000}};
    return mode == 1 ? idle[index % 3] : drive[index % 6];
}

void SimEngine::setAutocalibrationMode(CONTROLLER_BLOCK& block, uint8_t mode)
{
    // Unknown modes act as a stop.
    if (mode != 1 && mode != 2)
        mode = 0;
    // A repeated request (the PC repeats a frame whose reply it missed) must not restart a run.
    if (mode != 0 && mode == m_autoMode) {
        block.AUTOCALIBRATION_Mode = mode;
        return;
    }
    // A new run or a stop starts over at the first point in phase 0. `m_finishedPoints` is cleared
    // only when a run starts, so after a stop its count stays visible in vl[2].
    m_autoMode = mode;
    m_autoPoint = 0;
    m_phaseMs = 0;
    block.AUTOCALIBRATION_Mode = mode;
    block.AUTOCALIBRATION_Phase = 0;
    if (mode != 0)
        m_finishedPoints = 0;
}

void SimEngine::switchRequest(CONTROLLER_BLOCK& block)
{
    // From Gas this also goes to PetrolOnly. Clearing the timer restarts any change-over delay.
    block.Ster = block.Ster == PetrolOnly ? PetrolWaiting : PetrolOnly;
    m_conditionsMetMs = -1;
}

void SimEngine::setFuelState(CONTROLLER_BLOCK& block, uint8_t state)
{
    // States outside 1..3 are ignored, but the delay timer is reset all the same.
    if (state >= PetrolWaiting && state <= PetrolOnly)
        block.Ster = state;
    m_conditionsMetMs = -1;
}

void SimEngine::driveRoute(double& rpm, double& load) const
{
    // Within each 60 s lap, the first and last 15 s idle. Between them, u runs from 0 to 1 over 30
    // s. At u = 0.5: rpm = 1400 + 1800 + 500·sin(3π) = 3200, and load = 0.25 + 0.45·0.6 = 0.52.
    const double t = static_cast<double>(m_timeMs % RouteMs);
    constexpr double driveStart = 15000, driveEnd = 45000;
    if (t < driveStart || t >= driveEnd) {
        rpm = 800;
        load = 0.08;
        return;
    }
    const double u = (t - driveStart) / (driveEnd - driveStart);
    const double pi = std::numbers::pi;
    // Pull away, a few gear changes, cruise, slow down: enough variety for the gauges.
    rpm = 1400 + 1800 * std::sin(pi * u) + 500 * std::sin(6 * pi * u);
    load = 0.25 + 0.45 * std::sin(pi * u) * (0.6 + 0.4 * std::sin(10 * pi * u));
}

uint16_t SimEngine::gasTimeUs(const CONTROLLER_BLOCK& block) const
{
    // Petrol time is scaled by 1.2, by the current cell over NeutralCell and by k over
    // CorrectionOne, plus half the injector opening time. The result is capped at the maximum gas
    // injection time. For example, 3000 µs with a neutral cell and neutral k gives 3600 µs plus
    // the opening term.
    const int row = mapRow(m_petrolUs / 1000.0);
    const int column = mapColumn(m_rpm);
    const double correction = block.Map[CONTROLLER_DATA::MapColumns * row + column] /
                              double(CONTROLLER_DATA::NeutralCell);
    const double k = block.AUTOCALIBRATION_k / double(CONTROLLER_DATA::CorrectionOne);
    double gas = m_petrolUs * 1.2 * correction * k + block.INJECTOR_Opening_Time * 0.5;
    gas = std::min(gas, static_cast<double>(block.CHANGE_OVER_Max_gas_Injection_Time));
    return clampTo<uint16_t>(gas);
}

void SimEngine::updateChangeOver(CONTROLLER_BLOCK& block)
{
    const bool warm = m_reducerC >= block.CHANGE_OVER_Reducer_Temperature_ON &&
                      m_railC >= block.CHANGE_OVER_Rail_Temperature_ON;
    const bool pressure = m_pressure >= block.CHANGE_OVER_Pressure_ON;
    // Bit 0x02 selects switching while rpm lies between OFF and ON, instead of at or above ON.
    const bool falling = (block.CHANGE_OVER_Type_of_ChangeOver & 0x02) != 0;
    const bool speed =
        falling ? (m_rpm <= block.CHANGE_OVER_RPM_ON && m_rpm > block.CHANGE_OVER_RPM_OFF)
                : m_rpm >= block.CHANGE_OVER_RPM_ON;

    // Waiting to gas needs every condition held without a break for the whole delay; any step
    // without them restarts the timer. Gas drops back at once on any OFF condition. PetrolOnly is
    // never left here.
    if (block.Ster == PetrolWaiting) {
        if (warm && pressure && speed) {
            if (m_conditionsMetMs < 0)
                m_conditionsMetMs = m_timeMs;
            // The delay is counted in engine time. For example, 3000 ms needs 300 consecutive
            // steps.
            if (m_timeMs - m_conditionsMetMs >= block.CHANGE_OVER_Petrol_to_gas_delay) {
                block.Ster = Gas;
                m_conditionsMetMs = -1;
            }
        } else {
            m_conditionsMetMs = -1;
        }
    } else if (block.Ster == Gas) {
        const bool tooCold = m_reducerC < block.CHANGE_OVER_Reducer_Temperature_OFF ||
                             m_railC < block.CHANGE_OVER_Rail_Temperature_OFF;
        const bool noPressure = m_pressure < block.CHANGE_OVER_Pressure_OFF;
        if (tooCold || noPressure || m_rpm < block.CHANGE_OVER_RPM_OFF)
            block.Ster = PetrolWaiting;
    }
}

void SimEngine::updateAutocalibration(CONTROLLER_BLOCK& block)
{
    if (m_autoMode == 0)
        return;
    uint8_t& phase = block.AUTOCALIBRATION_Phase;
    const Point point = autocalibrationPoint(m_autoMode, m_autoPoint);
    // The phase clock runs in phase 0 even while not ready. Once the conditions come after the
    // first second, the point proceeds on that very step.
    m_phaseMs += StepMs;

    if (phase == 0) {
        // Calibrating needs a warm engine and gas that the driver has not switched off.
        const bool ready = m_reducerC >= block.CHANGE_OVER_Reducer_Temperature_ON &&
                           m_railC >= block.CHANGE_OVER_Rail_Temperature_ON &&
                           block.Ster != PetrolOnly;
        if (!ready || m_phaseMs < PhaseMs[0])
            return;
        block.Ster = Gas;
    } else if (m_phaseMs < PhaseMs[phase]) {
        // In phases 2 to 4, the shown petrol time follows the model and no longer the target.
        if (phase >= 2 && phase <= 4) {
            block.AUTOCALIBRATION_Petrol_Time = clampTo<uint16_t>(m_petrolUs);
            block.AUTOCALIBRATION_RPM = point.rpm;
        }
        return;
    }

    m_phaseMs = 0;
    // At the end of phase 5, k moves halfway, truncated, to the needed factor. For example, k 1024
    // with 1064 needed becomes 1044. The last point sets it exactly.
    if (phase == 5) {
        // The point's result: its map cell, and the global factor halfway to what it needs.
        const int row = mapRow(point.petrolUs / 1000.0);
        const int column = mapColumn(point.rpm);
        block.Map[CONTROLLER_DATA::MapColumns * row + column] = neededCorrection(row, column);
        const bool last = m_autoPoint + 1 >= autocalibrationPointCount(m_autoMode);
        const int k = block.AUTOCALIBRATION_k;
        block.AUTOCALIBRATION_k =
            static_cast<uint16_t>(last ? m_neededK : k + (static_cast<int>(m_neededK) - k) / 2);
    }
    if (phase < 7) {
        ++phase;
        // Entering phase 2 shows the point's target values.
        if (phase == 2) {
            block.AUTOCALIBRATION_Petrol_Time = point.petrolUs;
            block.AUTOCALIBRATION_RPM = point.rpm;
        }
        return;
    }
    ++m_finishedPoints;
    // The next point starts again in phase 0, which again waits its full PhaseMs[0].
    if (++m_autoPoint >= autocalibrationPointCount(m_autoMode)) {
        // Done: the mode goes back to 0, which ends the PC's polling; phase 7 stays shown.
        m_autoMode = 0;
        block.AUTOCALIBRATION_Mode = 0;
        return;
    }
    phase = 0;
}

void SimEngine::stepOnce(CONTROLLER_BLOCK& block)
{
    // Order matters: the model moves first, then change-over and autocalibration judge the updated
    // values, and the outputs read the Ster they leave.
    m_timeMs += StepMs;

    double targetRpm = 0, load = 0;
    double targetPetrolUs = 0;
    driveRoute(targetRpm, load);
    // For example, at idle (load 0.08, 800 rpm): 2200 + 640 + 0 = 2840 µs.
    targetPetrolUs = 2200 + load * 8000 + (targetRpm - 800) * 0.2;
    // From phase 1 on, the engine is driven to the calibration point, with the load derived from
    // the point's petrol time.
    if (m_autoMode != 0 && block.AUTOCALIBRATION_Phase >= 1) {
        const Point p = autocalibrationPoint(m_autoMode, m_autoPoint);
        targetRpm = p.rpm;
        targetPetrolUs = p.petrolUs;
        load = std::clamp((p.petrolUs - 2200.0) / 8000.0, 0.05, 1.0);
    }
    approach(m_rpm, targetRpm, 0.6);
    approach(m_petrolUs, targetPetrolUs, 0.4);
    approach(m_load, load, 0.4);
    // Noise is added only to the shown values and never fed back into the model.
    const double rpmShown = m_rpm + m_random.range(-6, 6);
    const double petrolShown = m_petrolUs + m_random.range(-25, 25);

    // Coolant heats the reducer quickly, the rail follows more slowly, the ECU barely.
    approach(m_reducerC, 78.0, 40.0);
    approach(m_railC, 45.0, 45.0);
    approach(m_ecuC, m_ambientC + 15.0, 300.0);
    // Pressure sags with load: 105 at none, 97 at full.
    approach(m_pressure, 105.0 - 8.0 * m_load, 1.5);

    updateChangeOver(block);
    updateAutocalibration(block);

    const bool onGas = block.Ster == Gas;
    const bool cutOff = m_rpm > block.CHANGE_OVER_RPM_Cut_Off;

    // Narrow-band probes toggle in closed loop; a badly calibrated map on gas sticks the
    // mixture rich or lean, which is how an installer sees a wrong correction.
    m_lambdaPhaseMs += StepMs;
    // A new threshold of 700 to 1199 ms is drawn every step, so a half-swing ends at the first
    // step whose draw does not exceed the time spent.
    if (m_lambdaPhaseMs >= 700 + m_random.range(0, 499)) {
        m_lambdaPhaseMs = 0;
        m_lambdaRich = !m_lambdaRich;
    }
    bool rich = m_lambdaRich;
    // Inside the ±6 % band between the map's product and the needed product, the probe keeps
    // toggling.
    if (onGas && !cutOff) {
        const int row = mapRow(m_petrolUs / 1000.0), column = mapColumn(m_rpm);
        const double have = block.Map[CONTROLLER_DATA::MapColumns * row + column] *
                            (block.AUTOCALIBRATION_k / double(CONTROLLER_DATA::CorrectionOne));
        const double need =
            neededCorrection(row, column) * (m_neededK / double(CONTROLLER_DATA::CorrectionOne));
        if (have > need * 1.06)
            rich = true;
        else if (have < need * 0.94)
            rich = false;
    }
    uint8_t lambda = 0;
    switch (block.LAMBDA_SENSOR_Type) {
    case 0:
        lambda = rich ? 41 : 5;
        break; // 0 - 1 V
    case 1:
        lambda = rich ? 204 : 25;
        break; // 0 - 5 V
    case 2:
        lambda = rich ? 10 : 46;
        break; // 1 - 0 V
    case 3:
        lambda = rich ? 51 : 230;
        break; // 5 - 0 V
    case 4:
        lambda = rich ? 77 : 46;
        break; // 0.8 - 1.6 V
    case 5:
        lambda = rich ? 117 : 138;
        break; // wide-band around 2.5 V
    default:
        lambda = 0;
        break; // no probe
    }

    block.RPM = clampTo<uint16_t>(rpmShown);
    block.Petrol_inj = clampTo<uint16_t>(petrolShown);
    // Gas injection reads 0 whenever not on gas or above the cut-off rpm.
    block.Gas_inj = onGas && !cutOff ? gasTimeUs(block) : 0;
    block.T_gas = clampTo<int8_t>(m_railC);
    block.T_redukt = clampTo<int8_t>(m_reducerC);
    block.Press = clampTo<uint8_t>(m_pressure + m_random.range(-2, 2));
    block.Lambda1 = probeVoltage(lambda);
    block.TPS = clampTo<uint8_t>(31 + m_load * 188);
    block.Gas_Level = gasLevel(onGas && !cutOff);
    block.Battery_Voltage = static_cast<uint8_t>(138 + m_random.range(-1, 1));
    block.V5_OUT_Voltage = 50;
    block.ECU_Temp = clampTo<int8_t>(m_ecuC);
    block.Status_Flags = 1;

    uint8_t injectors = 0;
    if (onGas && !cutOff) {
        // One bit per cylinder, clamped to 8 so the mask fits a byte. For example, 4 cylinders
        // gives 0x0F.
        const int cylinders = std::clamp<int>(block.ENGINE_No_Cylinders, 0, 8);
        injectors = static_cast<uint8_t>((1u << cylinders) - 1);
    }
    // Test elements 11 to 18 add injector bits 0 to 7 whatever the fuel state.
    if (block.TEST_Element >= 11 && block.TEST_Element <= 18)
        injectors |= static_cast<uint8_t>(1u << (block.TEST_Element - 11));
    block.Injectors_Active = injectors;

    // Debug variables: the model's inner state, for whoever watches the debug window.
    block.vb[0] = block.Ster;
    block.vb[1] = block.AUTOCALIBRATION_Phase;
    block.vb[2] = m_lambdaRich ? 1 : 0;
    block.vb[3] = block.TEST_Element;
    block.vi[0] = block.RPM;
    block.vi[1] = block.Petrol_inj;
    block.vi[2] = block.Gas_inj;
    block.vi[3] =
        block.Map[CONTROLLER_DATA::MapColumns * mapRow(m_petrolUs / 1000.0) + mapColumn(m_rpm)];
    block.vl[0] = static_cast<int32_t>(m_timeMs);
    // Milliseconds since the change-over conditions were first met; −1 while the timer is not
    // running.
    block.vl[1] = static_cast<int32_t>(m_conditionsMetMs < 0 ? -1 : m_timeMs - m_conditionsMetMs);
    block.vl[2] = m_finishedPoints;
}
