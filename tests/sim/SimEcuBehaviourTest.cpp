/*
 * Checks the engine model of a simulated ECU as the PC sees it, mostly through the live node 3.0.0
 * that live reads after ticks of virtual time. It covers idle and driving values, warm-up and the
 * change-over to gas, the effect of the correction map, the lambda swing, the gas level and the
 * debug node. Further tests cover how the firmware version chooses between the switch request and
 * written fuel states, and the actuator test. They also follow the autocalibration phases, which
 * followAutocalibration records poll by poll.
 */
#include "SimTestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace {

CONTROLLER_BLOCK live(SimEcu& ecu)
{
    return readInto(ecu, {3, 0, 0}).Block();
}

TEST(SimEcuEngine, IdleAndDrivingValuesArePlausible)
{
    SimEcu ecu;
    ecu.tick(8000); // settled idle, before the drive of the route starts
    const CONTROLLER_BLOCK idle = live(ecu);
    EXPECT_NEAR(idle.RPM, 800, 60);
    EXPECT_NEAR(idle.Petrol_inj, 2800, 700);
    EXPECT_NEAR(idle.Battery_Voltage, 138, 3);
    EXPECT_EQ(idle.V5_OUT_Voltage, 50);
    EXPECT_EQ(idle.Status_Flags & 1, 1);
    EXPECT_LT(idle.TPS, 60);

    // Time already stands at 8 s, so this lands halfway through the route.
    ecu.tick(SimEngine::RouteMs / 2 - 8000); // middle of the drive
    const CONTROLLER_BLOCK driving = live(ecu);
    EXPECT_GT(driving.RPM, 2000);
    EXPECT_LT(driving.RPM, 5000);
    EXPECT_GT(driving.TPS, idle.TPS + 30);
    EXPECT_GT(driving.Petrol_inj, idle.Petrol_inj + 1000);
}

TEST(SimEcuEngine, WarmsUpAndChangesOverToGasOnlyWhenTheThresholdsAllow)
{
    struct Case
    {
        const char* name;
        uint8_t reducerOn;
        uint8_t railOn;
        uint8_t expectedState;
    };
    const Case cases[] = {
        {"default thresholds", 30, 30, SimEngine::Gas},
        {"reducer never warm enough", 100, 30, SimEngine::PetrolWaiting},
        {"rail never warm enough", 30, 90, SimEngine::PetrolWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimEcu ecu;
        // Writes the rail and reducer change-over thresholds before any tick, so a value the lap
        // never reaches keeps the ECU waiting on petrol.
        writeNode(ecu, {2, 1, 4}, {c.railOn});
        writeNode(ecu, {2, 1, 6}, {c.reducerOn});
        ecu.tick(1000);
        const CONTROLLER_BLOCK cold = live(ecu);
        EXPECT_EQ(cold.Ster, SimEngine::PetrolWaiting);
        EXPECT_EQ(cold.Gas_inj, 0);
        // A lap plus 20 s warms both temperatures well past their cold readings, so only the
        // thresholds decide the final state.
        ecu.tick(SimEngine::RouteMs + 20000); // a lap and into the next drive
        const CONTROLLER_BLOCK warm = live(ecu);
        EXPECT_GT(warm.T_redukt, cold.T_redukt + 20);
        EXPECT_GT(warm.T_gas, cold.T_gas + 10);
        EXPECT_EQ(warm.Ster, c.expectedState);
        if (c.expectedState == SimEngine::Gas) {
            EXPECT_GT(warm.Gas_inj, warm.Petrol_inj);
            EXPECT_NE(warm.Injectors_Active, 0);
        } else {
            EXPECT_EQ(warm.Gas_inj, 0);
        }
    }
}

TEST(SimEcuEngine, GasInjectionTimeFollowsTheCorrectionMap)
{
    // Fills all 90 cells of map node 2.2.1 with one value, each as two little-endian bytes with a
    // zero high byte. It then runs into the second drive on gas and returns the ratio of gas to
    // petrol time.
    auto gasToPetrol = [](uint16_t mapValue) {
        SimEcu ecu;
        std::vector<uint8_t> map;
        for (int i = 0; i < 90; ++i)
            map.insert(map.end(), {static_cast<uint8_t>(mapValue), 0});
        writeNode(ecu, {2, 2, 1}, map);
        ecu.tick(SimEngine::RouteMs + 25000);
        const CONTROLLER_BLOCK b = live(ecu);
        EXPECT_EQ(b.Ster, SimEngine::Gas);
        return double(b.Gas_inj) / b.Petrol_inj;
    };
    // Going from 100 to 150 is a factor of 1.5; the test only asks for more than 1.3.
    EXPECT_GT(gasToPetrol(150), gasToPetrol(100) * 1.3);
}

TEST(SimEcuEngine, LambdaSwingsBetweenRichAndLean)
{
    SimEcu ecu;
    std::set<uint8_t> seen;
    for (int i = 0; i < 60; ++i) {
        ecu.tick(150);
        seen.insert(live(ecu).Lambda1);
    }
    // Lean and rich of a 0 - 1 V probe (5 and 41), reached through values in between.
    EXPECT_LE(*seen.begin(), 8);
    EXPECT_GE(*seen.rbegin(), 38);
    EXPECT_GT(seen.size(), 6u);
}

TEST(SimEcuEngine, GasLevelFallsOnGasAndTheTankIsFilledAgain)
{
    SimEcu ecu;
    std::set<uint8_t> levels;
    // 144 steps of 5 s make twelve minutes of virtual time, sampled once per step.
    for (int i = 0; i < 12 * 12; ++i) {
        ecu.tick(5000);
        levels.insert(live(ecu).Gas_Level);
    }
    EXPECT_TRUE(levels.count(0)) << "the reserve is reached";
    EXPECT_TRUE(levels.count(5)) << "and the tank filled again";
    EXPECT_GE(levels.size(), 4u);
}

TEST(SimEcuEngine, DebugValuesFollowTheEngine)
{
    SimEcu ecu;
    ecu.tick(5000);
    const CONTROLLER_BLOCK b = readInto(ecu, {7, 0, 0}).Block();
    EXPECT_NEAR(b.vi[0], 800, 100);
    // vi[0] is expected near idle speed, and vl[0] at least 4900 after 5000 ms of ticks.
    EXPECT_GE(b.vl[0], 4900);
}

TEST(SimEcuSwitch, NewFirmwareSwitchesBySwitchRequestBitAndIgnoresFuelStateWrites)
{
    SimEcu ecu; // firmware 10600
    ecu.tick(SimEngine::RouteMs + 25000);
    ASSERT_EQ(live(ecu).Ster, SimEngine::Gas);
    // On this firmware a written fuel state is taken without effect, so Ster stays Gas.
    writeNode(ecu, {3, 1, 0}, {SimEngine::PetrolOnly});
    EXPECT_EQ(live(ecu).Ster, SimEngine::Gas);

    // Setting 5.16.0 to 1 switches to petrol within one 20 ms tick, with no gas injected.
    writeNode(ecu, {5, 16, 0}, {1});
    ecu.tick(20);
    CONTROLLER_BLOCK b = live(ecu);
    EXPECT_EQ(b.Ster, SimEngine::PetrolOnly);
    EXPECT_EQ(b.Gas_inj, 0);
    // The request bit is consumed, so a second press switches back.
    EXPECT_EQ(readInto(ecu, {5, 16, 0}).Block().ECU_Switch_Request, 0);
    writeNode(ecu, {5, 16, 0}, {1});
    // The second request goes straight to PetrolWaiting without a tick, and the still-warm engine
    // is back on gas within 3 s.
    EXPECT_EQ(live(ecu).Ster, SimEngine::PetrolWaiting);
    ecu.tick(3000);
    EXPECT_EQ(live(ecu).Ster, SimEngine::Gas);
}

TEST(SimEcuSwitch, OldFirmwareTakesTheFuelStateWritten)
{
    SimEcuOptions options;
    // One below the default 10600, which selects the older behaviour.
    options.firmwareVersion = 10599;
    SimEcu ecu(options);
    for (uint8_t state : {SimEngine::PetrolOnly, SimEngine::Gas, SimEngine::PetrolWaiting}) {
        writeNode(ecu, {3, 1, 0}, {state});
        EXPECT_EQ(live(ecu).Ster, state);
    }
    writeNode(ecu, {5, 16, 0}, {1});
    // After the last write left PetrolWaiting, the switch request leaves it there.
    EXPECT_EQ(live(ecu).Ster, SimEngine::PetrolWaiting);
}

TEST(SimEcuActuator, TestCodeIsHeldAndAnInjectorTestOpensThatInjector)
{
    SimEcu ecu;
    ecu.tick(1000); // on petrol: no gas injector works by itself
    EXPECT_EQ(readInto(ecu, {4, 3, 0}).Block().TEST_Element, 255);
    // Code 13 opens injector bit 13 - 11 = 2, that is 4; writing 255 below stops the test and
    // shuts it again.
    writeNode(ecu, {4, 3, 0}, {13});
    ecu.tick(20);
    EXPECT_EQ(readInto(ecu, {4, 3, 0}).Block().TEST_Element, 13);
    EXPECT_EQ(live(ecu).Injectors_Active, 1 << 2);
    writeNode(ecu, {4, 3, 0}, {255});
    ecu.tick(20);
    EXPECT_EQ(live(ecu).Injectors_Active, 0);
}

struct AutocalibrationRun
{
    std::vector<uint8_t> phases; // the phase at every poll, while running
    int points = 0;
    // Starts true and is cleared if any poll in phases 2 to 4 shows a zero RPM or a zero petrol
    // time for the point.
    bool pointReported = true;
};

// Polls node 2.4.0 every half second, as often as the PC does and more, until the mode is 0.
AutocalibrationRun followAutocalibration(SimEcu& ecu, uint8_t mode)
{
    AutocalibrationRun run;
    writeNode(ecu, {2, 4, 1}, {mode});
    // At most 600 polls, 300 s of virtual time; the poll that reads mode 0 is still recorded
    // before the loop stops.
    for (int i = 0; i < 600; ++i) {
        ecu.tick(500);
        const CONTROLLER_BLOCK b = readInto(ecu, {2, 4, 0}).Block();
        run.phases.push_back(b.AUTOCALIBRATION_Phase);
        if (b.AUTOCALIBRATION_Phase >= 2 && b.AUTOCALIBRATION_Phase <= 4 &&
            (b.AUTOCALIBRATION_RPM == 0 || b.AUTOCALIBRATION_Petrol_Time == 0))
            run.pointReported = false;
        if (b.AUTOCALIBRATION_Mode == 0)
            break;
    }
    // Counts each time phase 7 is left, plus a run that ends in 7: for example, phases 7, 0, ...,
    // 7 make two points.
    for (size_t i = 1; i < run.phases.size(); ++i)
        run.points += run.phases[i - 1] == 7 && run.phases[i] != 7;
    run.points += run.phases.back() == 7;
    return run;
}

TEST(SimEcuAutocalibration, MovesThroughThePhasesPointByPointAndWritesTheMap)
{
    for (uint8_t mode : {1, 2}) {
        SCOPED_TRACE(int(mode));
        SimEcu ecu;
        ecu.tick(40000); // warm enough
        const AutocalibrationRun run = followAutocalibration(ecu, mode);
        ASSERT_EQ(readInto(ecu, {2, 4, 1}).Block().AUTOCALIBRATION_Mode, 0) << "never finished";
        // Phases go up one at a time from 0 to 7, and back to 0 for the next point.
        for (size_t i = 1; i < run.phases.size(); ++i) {
            const int from = run.phases[i - 1], to = run.phases[i];
            EXPECT_TRUE(to == from || to == from + 1 || (from == 7 && to == 0))
                << "phase " << from << " to " << to << " at poll " << i;
        }
        EXPECT_EQ(std::set<uint8_t>(run.phases.begin(), run.phases.end()).size(), 8u);
        EXPECT_EQ(run.points, ecu.engine().autocalibrationPointCount(mode));
        EXPECT_TRUE(run.pointReported);

        const CONTROLLER_BLOCK cal = readInto(ecu, {2, 0, 0}).Block();
        EXPECT_EQ(cal.AUTOCALIBRATION_k, ecu.engine().neededFactor());
        int changed = 0;
        // The map is 15 rows of 6 cells stored row by row. Cells still reading 100 count as
        // untouched; every other cell must equal the engine's needed correction.
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < 6; ++column)
                if (cal.Map[6 * row + column] != 100) {
                    ++changed;
                    EXPECT_EQ(cal.Map[6 * row + column],
                              ecu.engine().neededCorrection(row, column));
                }
        EXPECT_GT(changed, 0);
    }
}

TEST(SimEcuAutocalibration, WaitsInPhaseZeroWhileTheEngineIsCold)
{
    SimEcu ecu;
    writeNode(ecu, {2, 4, 1}, {1});
    ecu.tick(3000);
    const CONTROLLER_BLOCK b = readInto(ecu, {2, 4, 0}).Block();
    EXPECT_EQ(b.AUTOCALIBRATION_Mode, 1);
    EXPECT_EQ(b.AUTOCALIBRATION_Phase, 0);
}

TEST(SimEcuAutocalibration, RepeatedStartDoesNotRestartAndZeroStops)
{
    SimEcu ecu;
    ecu.tick(40000);
    writeNode(ecu, {2, 4, 1}, {2});
    ecu.tick(6000);
    const uint8_t phase = readInto(ecu, {2, 4, 0}).Block().AUTOCALIBRATION_Phase;
    ASSERT_GE(phase, 2);
    // The PC repeats a write whose acknowledgement was lost.
    writeNode(ecu, {2, 4, 1}, {2});
    // The phase may only stay or advance; a restarted run would have dropped back to 0.
    EXPECT_GE(readInto(ecu, {2, 4, 0}).Block().AUTOCALIBRATION_Phase, phase);

    writeNode(ecu, {2, 4, 1}, {0});
    ecu.tick(2000);
    const CONTROLLER_BLOCK b = readInto(ecu, {2, 4, 0}).Block();
    EXPECT_EQ(b.AUTOCALIBRATION_Mode, 0);
    EXPECT_EQ(b.AUTOCALIBRATION_Phase, 0);
}

TEST(SimEcuAutocalibration, LiveOperatingPointMovesToTheCalibrationPoint)
{
    SimEcu ecu;
    ecu.tick(40000);
    writeNode(ecu, {2, 4, 1}, {2});
    for (int i = 0; i < 40; ++i) {
        ecu.tick(500);
        const CONTROLLER_BLOCK a = readInto(ecu, {2, 4, 0}).Block();
        if (a.AUTOCALIBRATION_Phase == 4) {
            const CONTROLLER_BLOCK b = live(ecu);
            // In phase 4 the live operating point must lie within 150 rpm and 300 petrol-time
            // units of the point reported.
            EXPECT_NEAR(b.RPM, a.AUTOCALIBRATION_RPM, 150);
            EXPECT_NEAR(b.Petrol_inj, a.AUTOCALIBRATION_Petrol_Time, 300);
            return;
        }
    }
    FAIL() << "phase 4 never reached";
}

} // namespace
