/*
 * Checks the error list of a simulated ECU as a PC reads it through node 4.1.0, along with the
 * delete request, the actuator test and the operating counters. listed cuts the list at its first
 * zero. watchList polls on a fixed step and keeps each change together with the live values of
 * node 3.0.0, read at that moment. The fault tests hold those changes against the lap timing of
 * SimEngine.
 */
#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Reads node 4.1.0 into a fresh copy; a zero ends the list, so an empty list gives an empty vector
// and nothing after a zero is seen.
std::vector<uint8_t> listed(SimEcu& ecu)
{
    const CONTROLLER_DATA pc = readInto(ecu, {4, 1, 0});
    std::vector<uint8_t> codes;
    for (uint8_t code : pc.Block().ERROR_List) {
        if (code == 0)
            break;
        codes.push_back(code);
    }
    return codes;
}

// Every change of the error list seen by a PC polling it twice a second, with what the
// live values showed when the change was seen.
struct ListChange
{
    int64_t atMs;
    std::vector<uint8_t> codes;
    CONTROLLER_BLOCK live;
};

std::vector<ListChange> watchList(SimEcu& ecu, int64_t untilMs)
{
    std::vector<ListChange> changes;
    std::vector<uint8_t> last = listed(ecu);
    while (ecu.nowMs() < untilMs) {
        // Steps 450 ms between polls, so atMs lies up to one step after the real change, and a
        // change undone within one step is missed.
        ecu.tick(450);
        std::vector<uint8_t> now = listed(ecu);
        if (now != last)
            changes.push_back({ecu.nowMs(), now, readInto(ecu, {3, 0, 0}).Block()});
        last = now;
    }
    return changes;
}

TEST(SimDiagnostics, FaultsComeAndReturnToOkOnTheFirstLapTheSecondLapIsClean)
{
    SimEcu ecu;
    const std::vector<ListChange> changes = watchList(ecu, 2 * SimEngine::RouteMs);
    ASSERT_FALSE(changes.empty());

    // Low gas pressure at full load during the drive, with the pressure shown sagging.
    const ListChange& pressure = changes.front();
    EXPECT_EQ(pressure.codes, (std::vector<uint8_t>{30}));
    EXPECT_GT(pressure.atMs, 15000);
    EXPECT_LT(pressure.atMs, 45000);
    EXPECT_EQ(pressure.live.Press, SimDiagnostics::SaggingPressure);

    // The sensor fault at idle after the drive reads open circuit while it lasts.
    const auto sensor = std::find_if(changes.begin(), changes.end(), [](const ListChange& c) {
        return c.codes == std::vector<uint8_t>{130, 2};
    });
    ASSERT_NE(sensor, changes.end());
    EXPECT_GE(sensor->atMs, SimDiagnostics::SensorFaultStartMs);
    EXPECT_EQ(sensor->live.T_redukt, SimDiagnostics::OpenCircuitC);

    // Both ended before the first lap did, and nothing changed in the second lap.
    EXPECT_EQ(changes.back().codes, (std::vector<uint8_t>{130, 102}));
    EXPECT_LT(changes.back().atMs, SimEngine::RouteMs);
    EXPECT_GT(readInto(ecu, {3, 0, 0}).Block().T_redukt, 0);

    // The third lap raises the pressure fault again in place of its returned entry.
    ecu.tick(20000);
    const std::vector<uint8_t> again = watchList(ecu, 3 * SimEngine::RouteMs).front().codes;
    EXPECT_EQ(again, (std::vector<uint8_t>{30, 102}));
}

TEST(SimDiagnostics, DeletingClearsTheListAndAFaultStillPresentComesBack)
{
    SimEcu ecu;
    ecu.tick(SimDiagnostics::SensorFaultStartMs + 1000);
    ASSERT_EQ(listed(ecu), (std::vector<uint8_t>{130, 2}));
    EXPECT_EQ(writeNode(ecu, {4, 2, 0}, {1}).result, ReceiveResult::WriteAcknowledged);
    // Delete empties the list, but the sensor fault is still present and is listed again at once.
    EXPECT_EQ(listed(ecu), (std::vector<uint8_t>{2}));
    ecu.tick(SimDiagnostics::SensorFaultEndMs - SimDiagnostics::SensorFaultStartMs);
    // Once that fault ends, its entry turns from 2 into its returned form 102.
    EXPECT_EQ(listed(ecu), (std::vector<uint8_t>{102}));
    writeNode(ecu, {4, 2, 0}, {1});
    EXPECT_TRUE(listed(ecu).empty());
}

TEST(SimDiagnostics, AGivenListIsKeptAsStartedWithoutFaultsAndAsItsHeadWithThem)
{
    SimEcuOptions options;
    options.errorCodes = {3, 17, 104};
    options.faults = false;
    SimEcu quiet(options);
    quiet.tick(SimEngine::RouteMs);
    EXPECT_EQ(listed(quiet), (std::vector<uint8_t>{3, 17, 104}));

    options.faults = true;
    SimEcu faulty(options);
    faulty.tick(SimEngine::RouteMs);
    // The lap's two faults are added after the given codes, not over them.
    EXPECT_EQ(listed(faulty), (std::vector<uint8_t>{3, 17, 104, 130, 102}));
}

TEST(SimDiagnostics, UnauthorizedAccessIsListedOnceAfterTheOtherCodes)
{
    SimEcuOptions options;
    options.locked = true;
    options.errorCodes = {5};
    SimEcu ecu(options);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(writeNode(ecu, {5, 9, 0}, text8("wrong")).result,
                  ReceiveResult::PasswordRequired);
    writeNode(ecu, {5, 9, 0}, text8(options.password));
    // Three refused attempts, yet code 200 appears only once, after the given 5.
    EXPECT_EQ(listed(ecu), (std::vector<uint8_t>{5, 200}));
}

TEST(SimDiagnostics, OnlyElementsTheEcuHasStartATest)
{
    struct Case
    {
        int channels;
        uint8_t written;
        uint8_t running;
    };
    // Codes 11 to 18 test an injector, so with 4 channels 15 is out of range while 8 channels take
    // 18. 255 reads back when nothing runs, and writing 0, 4 or 255 starts nothing.
    const Case cases[] = {
        {4, 1, 1},    {4, 2, 2},   {4, 3, 3},   {4, 5, 5},   {4, 30, 30},   {4, 14, 14},
        {4, 15, 255}, {8, 18, 18}, {4, 4, 255}, {4, 0, 255}, {4, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, code " << int(c.written));
        SimEcuOptions options;
        options.channels = c.channels;
        SimEcu ecu(options);
        writeNode(ecu, {4, 3, 0}, {c.written});
        ecu.tick(20);
        const CONTROLLER_DATA pc = readInto(ecu, {4, 0, 0});
        EXPECT_EQ(pc.Block().TEST_Element, c.running);
        const uint8_t injectors = readInto(ecu, {3, 0, 0}).Block().Injectors_Active;
        const bool injectorTest = c.running >= 11 && c.running <= 18;
        // Code 13, for example, opens bit 13 - 11 = 2, so 4 is expected; any other code leaves
        // every injector shut.
        EXPECT_EQ(injectors, injectorTest ? 1 << (c.running - 11) : 0);
    }
}

TEST(SimDiagnostics, OperatingTimeCountsMinutesAndARestartCountsAStart)
{
    SimEcu ecu;
    const CONTROLLER_BLOCK before = readInto(ecu, {5, 0, 0}).Block();
    // Three minutes and half a second make three whole minutes; setting 5.14.0 to 1 then stores
    // and restarts, counting one start.
    ecu.tick(3 * 60000 + 500);
    writeNode(ecu, {5, 14, 0}, {1});
    ecu.tick(ecu.options().restartMs + 10);
    const CONTROLLER_BLOCK after = readInto(ecu, {5, 0, 0}).Block();
    EXPECT_EQ(after.ECU_Operating_Time, before.ECU_Operating_Time + 3);
    EXPECT_EQ(after.ECU_Startup_Counter, before.ECU_Startup_Counter + 1);
}

} // namespace
