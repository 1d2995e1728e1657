#pragma once

#include "model/Controller_data.h"
#include "sim/SimRandom.h"

#include <cstdint>

// The engine and gas system behind the simulated ECU: a car that idles, drives a repeating
// route and warms up, the change-over between petrol and gas by the thresholds of group 2,
// the autocalibration of the correction map, and the live (node 3) and debug (node 7) values.
class SimEngine
{
public:
    // Fuel states of node 3.1.
    static constexpr uint8_t PetrolWaiting = 1;
    static constexpr uint8_t Gas = 2;
    static constexpr uint8_t PetrolOnly = 3;

    static constexpr int StepMs = 10;
    // Length of one lap of the route: idle, a drive, idle again.
    static constexpr int RouteMs = 60000;

    explicit SimEngine(uint64_t seed);

    // The ECU (re)starts: fuel state back to petrol, autocalibration off; the car keeps its
    // temperatures.
    void restart(CONTROLLER_BLOCK& block);
    void step(CONTROLLER_BLOCK& block, int ms);

    // 0 stops the autocalibration, 1 calibrates at idle, 2 on a calibration drive.
    void setAutocalibrationMode(CONTROLLER_BLOCK& block, uint8_t mode);
    // The switch button: gas off when on gas or waiting for it, back to waiting otherwise.
    void switchRequest(CONTROLLER_BLOCK& block);
    // Older firmware lets the PC set the fuel state directly.
    void setFuelState(CONTROLLER_BLOCK& block, uint8_t state);

    // The correction (percent) that this particular engine needs in map cell (row, column):
    // what a complete autocalibration converges to.
    uint16_t neededCorrection(int row, int column) const;
    uint16_t neededFactor() const { return m_neededK; }
    int finishedPoints() const { return m_finishedPoints; }
    int autocalibrationPointCount(uint8_t mode) const;
    double reducerTemperature() const { return m_reducerC; }
    double railTemperature() const { return m_railC; }

    static int mapRow(double petrolMs);
    static int mapColumn(double rpm);

private:
    struct Point
    {
        uint16_t rpm;
        uint16_t petrolUs;
    };

    void stepOnce(CONTROLLER_BLOCK& block);
    void driveRoute(double& rpm, double& load) const;
    void updateChangeOver(CONTROLLER_BLOCK& block);
    void updateAutocalibration(CONTROLLER_BLOCK& block);
    Point autocalibrationPoint(uint8_t mode, int index) const;
    uint16_t gasTimeUs(const CONTROLLER_BLOCK& block) const;
    // Live values that move for the eye (SimLiveValues.cpp): the probe voltage swinging
    // smoothly towards its rich or lean level, and the tank emptying on gas and refilled.
    uint8_t probeVoltage(uint8_t target);
    uint8_t gasLevel(bool burningGas);

    SimRandom m_random;
    uint64_t m_seed;
    int64_t m_timeMs = 0;
    int m_stepRemainderMs = 0;
    int64_t m_routeStartMs = 0;

    double m_rpm = 0.0;
    double m_petrolUs = 0.0;
    double m_load = 0.0;
    double m_reducerC = 20.0;
    double m_railC = 20.0;
    double m_ecuC = 20.0;
    double m_pressure = 0.0;
    double m_ambientC = 20.0;
    int m_lambdaPhaseMs = 0;
    bool m_lambdaRich = false;
    int64_t m_conditionsMetMs = -1;
    double m_probeRaw = 0.0;
    double m_tankShare = 0.9;
    int m_reserveMs = 0;

    // Autocalibration: the point in work, the time spent in the current phase.
    uint8_t m_autoMode = 0;
    int m_autoPoint = 0;
    int m_phaseMs = 0;
    int m_finishedPoints = 0;
    uint16_t m_neededK = 1024;
};
