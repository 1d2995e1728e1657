#pragma once

#include "model/Controller_data.h"
#include "model/Nodes.h"

#include <cstdint>
#include <vector>

// The simulated ECU's own diagnostics: the error list it keeps (node 4.1) with the faults
// its engine shows now and then, the element under test (node 4.3) and its start and
// operating-time counters (nodes 5.12, 5.13).
//
// The faults follow the engine's route, two laps to a cycle: in the first lap the gas
// pressure sags whenever the engine works at full load (code 30), and at idle after the
// drive the reducer temperature sensor reads open circuit for a few seconds (code 2); the
// second lap is clean. A fault that ends stays listed as its code plus 100; one that comes
// back takes its place again.
class SimDiagnostics
{
public:
    static constexpr uint8_t ReducerSensorFault = 2;
    static constexpr uint8_t LowGasPressure = 30;
    static constexpr uint8_t UnauthorizedAccess = Codes::UnauthorizedAccess;
    static constexpr uint8_t NoTest = Codes::NoTest;

    // Full load for the pressure fault: throttle signal from this raw value up.
    static constexpr uint8_t FullLoadTps = 140;
    static constexpr int64_t SensorFaultStartMs = 50000;
    static constexpr int64_t SensorFaultEndMs = 56000;
    // An open-circuit thermistor reads as the bottom of the scale.
    static constexpr int8_t OpenCircuitC = -40;
    static constexpr uint8_t SaggingPressure = 18;

    explicit SimDiagnostics(bool faults = true) : m_faultsEnabled(faults) {}

    void setFaultsEnabled(bool on) { m_faultsEnabled = on; }
    // Replaces the list (at most 200 codes kept).
    void setErrorCodes(CONTROLLER_BLOCK& block, const std::vector<uint8_t>& codes);

    // The application (re)starts with the engine running: one more start, no test.
    void applicationStarted(CONTROLLER_BLOCK& block);
    // After the engine model has written the live values: counts the operating time,
    // raises and ends the route's faults and shows them in the live values.
    void step(CONTROLLER_BLOCK& block, int ms);

    // Node 4.2 written with 1: the list is emptied. Faults still present are listed again at
    // the next step, as the ECU notices them again.
    void deleteErrors(CONTROLLER_BLOCK& block);
    // A wrong controller password: code 200, once.
    void unauthorizedAccess(CONTROLLER_BLOCK& block);
    // Node 4.3 written: a known element starts its test, anything else ends the test.
    void selectTest(CONTROLLER_BLOCK& block, uint8_t code);

private:
    // Adds `fault` (1-30) to the list as present, or turns its "returned" entry back into
    // the present code; `returnToOk` marks a listed present fault as returned.
    void raise(CONTROLLER_BLOCK& block, uint8_t fault);
    void returnToOk(CONTROLLER_BLOCK& block, uint8_t fault);
    void follow(CONTROLLER_BLOCK& block, uint8_t fault, bool& was, bool present);

    bool m_faultsEnabled;
    int64_t m_nowMs = 0;
    int64_t m_minuteMs = 0;
    bool m_pressureFault = false;
    bool m_sensorFault = false;
};
