/*
 * Keeps the simulated ECU's error list, element under test and counters inside the controller
 * block. `step` adds elapsed time to an operating-time minute counter and, when faults are
 * enabled, derives two faults from the virtual clock and throttle, writes their faulty readings
 * into the live values and passes each to `follow`. `follow` compares each fault with its state at
 * the previous step and calls `raise` or `returnToOk`. Both treat `ERROR_List` as a zero-ended
 * array of codes, with an ended fault stored as code plus 100.
 */
#include "sim/SimDiagnostics.h"

#include "sim/SimEngine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int64_t MinuteMs = 60000;

bool knownTest(const CONTROLLER_BLOCK& block, uint8_t code)
{
    // Injector tests are codes 11 up to 10 plus the channel count, so 4 channels allow 11 to 14.
    const int injectors = std::clamp<int>(block.ECU_Channel_Count, 0, 8);
    return code == 1 || code == 2 || code == 3 || code == 5 || code == 30 ||
           (code >= 11 && code < 11 + injectors);
}

} // namespace

void SimDiagnostics::setErrorCodes(CONTROLLER_BLOCK& block, const std::vector<uint8_t>& codes)
{
    auto& list = block.ERROR_List;
    std::memset(list, 0, sizeof list);
    // Input longer than the array is cut off. The rest stays zero, and a zero code ends the list
    // wherever it appears.
    std::copy_n(codes.begin(), std::min(codes.size(), sizeof list), list);
}

void SimDiagnostics::applicationStarted(CONTROLLER_BLOCK& block)
{
    block.ERROR_Delete = 0;
    block.TEST_Element = NoTest;
    ++block.ECU_Startup_Counter;
}

void SimDiagnostics::step(CONTROLLER_BLOCK& block, int ms)
{
    m_nowMs += ms;
    m_minuteMs += ms;
    // A loop rather than a single test, so one step longer than a minute counts every minute. For
    // example, 61000 ms counts one minute and carries 1000 ms.
    while (m_minuteMs >= MinuteMs) {
        m_minuteMs -= MinuteMs;
        ++block.ECU_Operating_Time;
    }
    if (!m_faultsEnabled)
        return;

    // The clock keeps running while faults are disabled, so turning them back on resumes at the
    // current lap. Even laps are the faulty ones.
    const bool faultyLap = (m_nowMs / SimEngine::RouteMs) % 2 == 0;
    const int64_t lapMs = m_nowMs % SimEngine::RouteMs;
    const bool pressureFault = faultyLap && block.TPS >= FullLoadTps;
    const bool sensorFault = faultyLap && lapMs >= SensorFaultStartMs && lapMs < SensorFaultEndMs;
    if (pressureFault)
        block.Press = SaggingPressure;
    if (sensorFault)
        block.T_redukt = OpenCircuitC;
    follow(block, LowGasPressure, m_pressureFault, pressureFault);
    follow(block, ReducerSensorFault, m_sensorFault, sensorFault);
}

void SimDiagnostics::follow(CONTROLLER_BLOCK& block, uint8_t fault, bool& was, bool present)
{
    // Raised at every step while present, so a deleted list gets it back; only a fault this
    // model raised is marked as returned, never a code the list was started with.
    if (present)
        raise(block, fault);
    else if (was)
        returnToOk(block, fault);
    was = present;
}

void SimDiagnostics::raise(CONTROLLER_BLOCK& block, uint8_t fault)
{
    auto* begin = std::begin(block.ERROR_List);
    // The used part of the list ends at its first zero. Searches stay within it.
    auto* end = std::find(begin, std::end(block.ERROR_List), uint8_t{0});
    if (std::find(begin, end, fault) != end)
        return;
    // A returned entry is turned back in place, so the fault keeps its position in the list.
    auto* returned = std::find(begin, end, static_cast<uint8_t>(fault + 100));
    if (returned != end)
        *returned = fault;
    else if (end != std::end(block.ERROR_List))
        *end = fault;
}

void SimDiagnostics::returnToOk(CONTROLLER_BLOCK& block, uint8_t fault)
{
    auto* begin = std::begin(block.ERROR_List);
    auto* end = std::find(begin, std::end(block.ERROR_List), uint8_t{0});
    auto* present = std::find(begin, end, fault);
    // Only a fault listed as present is marked, so a deleted list stays empty.
    if (present != end)
        *present = static_cast<uint8_t>(fault + 100);
}

void SimDiagnostics::deleteErrors(CONTROLLER_BLOCK& block)
{
    std::memset(block.ERROR_List, 0, sizeof block.ERROR_List);
}

void SimDiagnostics::unauthorizedAccess(CONTROLLER_BLOCK& block)
{
    auto* begin = std::begin(block.ERROR_List);
    auto* end = std::find(begin, std::end(block.ERROR_List), uint8_t{0});
    // Added only if it is not already listed and the list has room.
    if (std::find(begin, end, UnauthorizedAccess) == end && end != std::end(block.ERROR_List))
        *end = UnauthorizedAccess;
}

void SimDiagnostics::selectTest(CONTROLLER_BLOCK& block, uint8_t code)
{
    block.TEST_Element = knownTest(block, code) ? code : NoTest;
}
