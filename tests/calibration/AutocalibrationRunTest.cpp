/*
 * Tests AutocalibrationRun two ways. RecordingLink records every node sent or requested and
 * answers each with true; the tests built on it check Prepare's engine-base send, how often Tick
 * polls, the display Refresh builds from the block's phase, and what each way of ending a run
 * sends and puts back. The fixture runs the same class over LinkSession and the simulated ECU in
 * stepped virtual time. It checks that Stop restores the map and factor from before the start
 * inside the ECU, that the run reports the ECU running out of points while Finish keeps what was
 * learnt, and that a late poll reply does not bring the point back.
 */
#include "runs/AutocalibrationRun.h"

#include "link/LinkSession.h"
#include "sim/SimEcu.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

using Display = AutocalibrationRun::Display;

// A petrol 1600 cm3 four-cylinder on "Matrix" rails, 3.0 mm nozzles: engine base 5213.
void engine(CONTROLLER_BLOCK& b, uint8_t cylinders)
{
    b.ENGINE_No_Cylinders = cylinders;
    b.ENGINE_Dispacement = 1600;
    b.ENGINE_Type = 0;
    // Nozzle diameter in tenths of a millimetre: 30 is the 3.0 mm nozzle.
    b.ENGINE_Nozzle_Diameter = 30;
    b.INJECTOR = 0;
}

// Writes down every node the run sends or asks for.
class RecordingLink : public RunLink
{
public:
    CONTROLLER_BLOCK& Block() override { return block; }
    // Every send and request succeeds, so the run never meets a failed one in these tests.
    bool SendNode(NodePath path) override
    {
        sent.push_back(path);
        return true;
    }
    bool RequestNode(NodePath path) override
    {
        requested.push_back(path);
        return true;
    }
    void clear()
    {
        sent.clear();
        requested.clear();
    }

    CONTROLLER_BLOCK block{};
    std::vector<NodePath> sent;
    std::vector<NodePath> requested;
};

TEST(AutocalibrationRun, EngineBaseGoesOutBeforeARunOrNothingWithoutCylinders)
{
    RecordingLink link;
    AutocalibrationRun run(link);
    engine(link.block, 0);
    // With zero cylinders Prepare fails, sends nothing and leaves the mode Off.
    EXPECT_FALSE(run.Prepare(AutocalibrationRun::Idling));
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(run.RunMode(), AutocalibrationRun::Off);

    engine(link.block, 4);
    EXPECT_TRUE(run.Prepare(AutocalibrationRun::CalibrationDrive));
    // Only node 2.4.4 goes out, and the block already holds the engine base it carries.
    EXPECT_EQ(link.sent, (std::vector<NodePath>{{2, 4, 4}}));
    EXPECT_EQ(link.block.AUTOCALIBRATION_Engine_Base, 5213);
    EXPECT_EQ(run.RunMode(), AutocalibrationRun::CalibrationDrive);
    EXPECT_FALSE(run.Running()) << "nothing switched on before Start";
}

TEST(AutocalibrationRun, PollsEveryFifthTickOnlyWhileTheEcuCalibrates)
{
    RecordingLink link;
    AutocalibrationRun run(link);
    // While the block's mode stays Off, ten ticks request nothing.
    for (int i = 0; i < 10; ++i)
        run.Tick();
    EXPECT_TRUE(link.requested.empty());

    link.block.AUTOCALIBRATION_Mode = AutocalibrationRun::Idling;
    run.Tick(); // the flag follows the block from this tick: the counter is already past 5
    EXPECT_TRUE(link.requested.empty());
    run.Tick();
    // The first poll is node 2.4.0, on the second tick after the block's mode changed.
    EXPECT_EQ(link.requested, (std::vector<NodePath>{{2, 4, 0}}));
    link.clear();
    for (int i = 0; i < 10; ++i)
        run.Tick();
    // Ten more ticks give two polls: one every fifth tick.
    EXPECT_EQ(link.requested.size(), 2u);
    EXPECT_TRUE(run.EcuCalibrating());

    link.block.AUTOCALIBRATION_Mode = AutocalibrationRun::Off;
    link.clear();
    for (int i = 0; i < 10; ++i)
        run.Tick();
    EXPECT_LE(link.requested.size(), 1u) << "at most the poll of the tick that saw the end";
    EXPECT_FALSE(run.EcuCalibrating());
}

TEST(AutocalibrationRun, PhasesDrawTheBandOnceAndAddOnePointPerPoint)
{
    RecordingLink link;
    AutocalibrationRun run(link);
    engine(link.block, 4);
    // After Prepare, StartOrStop begins the run; the target and measured values below then feed
    // every Refresh.
    run.Prepare(AutocalibrationRun::Idling);
    run.StartOrStop();
    CONTROLLER_BLOCK& b = link.block;
    b.AUTOCALIBRATION_RPM = 2000;
    b.AUTOCALIBRATION_Petrol_Time = 3250;
    b.RPM = 2100;
    b.Petrol_inj = 3400;
    struct Step
    {
        uint8_t phase;
        int bar;
        AutocalibrationRun::Colour colour;
        bool pointShown;
        bool band;
        bool point;
    };
    using C = AutocalibrationRun::Colour;
    // Each row is one Refresh with the phase set: 1 yellow at 15%, 2 red at 45%, 5 and 6 red at
    // 75% and 90%, 7 green at 100%, 0 back to the start. The band appears only on the first
    // refresh of phase 5 and the point only on the first of phase 7, so repeated phases add
    // neither.
    const Step steps[] = {
        {1, 15, C::Yellow, false, false, false}, {2, 45, C::Red, true, false, false},
        {5, 75, C::Red, true, true, false},      {5, 75, C::Red, true, false, false},
        {6, 90, C::Red, true, false, false},     {7, 100, C::Green, true, false, true},
        {7, 100, C::Green, true, false, false},  {0, 0, C::Yellow, false, false, false},
    };
    int bands = 0, points = 0;
    for (const Step& s : steps) {
        b.AUTOCALIBRATION_Phase = s.phase;
        const Display& d = run.Refresh();
        SCOPED_TRACE(int(s.phase));
        EXPECT_EQ(d.bar, s.bar);
        EXPECT_EQ(d.colour, s.colour);
        EXPECT_EQ(d.pointShown, s.pointShown);
        EXPECT_EQ(d.promptShown, !s.pointShown);
        EXPECT_EQ(d.band.has_value(), s.band);
        EXPECT_EQ(d.point.has_value(), s.point);
        bands += d.band.has_value();
        points += d.point.has_value();
        if (d.band) {
            // For a target of 2000 rpm the band spans 1800 to 2400.
            EXPECT_FLOAT_EQ(d.band->first, 1800.0f);
            EXPECT_FLOAT_EQ(d.band->second, 2400.0f);
        }
        if (d.point) {
            // The point pairs the target 2000 rpm with the measured petrol time, 3400 shown as 3.4
            // ms.
            EXPECT_EQ(*d.point, std::make_pair(2000.0, 3.4));
        }
    }
    EXPECT_EQ(bands, 1);
    EXPECT_EQ(points, 1);
    // Current keeps the ECU's target as well, 3250 as 3.25 ms at 2000 rpm, apart from the measured
    // point.
    EXPECT_DOUBLE_EQ(run.Current().pointMs, 3.25);
    EXPECT_EQ(run.Current().pointRpm, 2000);
}

TEST(AutocalibrationRun, OffIsSentAtStopFinishAndCloseOnlyStopPutsTheOldMapBack)
{
    struct Case
    {
        const char* name;
        void (*end)(AutocalibrationRun&);
        bool started;
        std::vector<NodePath> sent;
        bool mapRead;
        uint16_t cellAfter; // 100 before the start, 140 learnt during the run
        uint16_t kAfter;
    };
    // Each case sends Off (2.4.1); only stop then sends map node 2.0.0 back and leaves cell 100
    // and factor 1024. Every case that started reads 2.0.0 again, while the others keep the learnt
    // 140 and 1100.
    const Case cases[] = {
        {"stop", [](AutocalibrationRun& r) { r.StartOrStop(); }, true, {{2, 4, 1}, {2, 0, 0}},
         true, 100, 1024},
        {"finish", [](AutocalibrationRun& r) { r.Finish(); }, true, {{2, 4, 1}}, true, 140, 1100},
        {"close while running", [](AutocalibrationRun& r) { r.Close(); }, true, {{2, 4, 1}},
         true, 140, 1100},
        {"close without start", [](AutocalibrationRun& r) { r.Close(); }, false, {{2, 4, 1}},
         false, 140, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLink link;
        AutocalibrationRun run(link);
        engine(link.block, 4);
        // Cell 10 and the factor hold 100 and 1024 when the run starts, the values stop must
        // restore.
        link.block.Map[10] = 100;
        link.block.AUTOCALIBRATION_k = 1024;
        run.Prepare(AutocalibrationRun::CalibrationDrive);
        run.Shown();
        if (c.started)
            run.StartOrStop();
        // A start puts mode 2 into the block; without one it stays 0.
        EXPECT_EQ(link.block.AUTOCALIBRATION_Mode, c.started ? 2 : 0);
        // Values the ECU learnt during the run; only stop must undo them.
        link.block.Map[10] = 140;
        link.block.AUTOCALIBRATION_k = 1100;
        link.clear();
        c.end(run);
        EXPECT_EQ(link.sent, c.sent);
        EXPECT_EQ(link.block.AUTOCALIBRATION_Mode, 0);
        const std::vector<NodePath> mapRead{{2, 0, 0}};
        EXPECT_EQ(link.requested, c.mapRead ? mapRead : std::vector<NodePath>{});
        EXPECT_EQ(link.block.Map[10], c.cellAfter);
        EXPECT_EQ(link.block.AUTOCALIBRATION_k, c.kAfter);
        EXPECT_FALSE(run.Running());
    }
}

// The run over the link session and the simulated ECU, in virtual time: the line ticks
// every 150 ms, the calibration window's timer every 200 ms.
class AutocalibrationOnEcuTest : public ::testing::Test, public RunLink
{
protected:
    // Members are built in declaration order (ecu, link, data, session, run), so the session gets
    // a built link and data, and the run a fixture it uses as its RunLink.
    AutocalibrationOnEcuTest() : session(link, data), run(*this) {}

    CONTROLLER_BLOCK& Block() override { return data.Block(); }
    bool SendNode(NodePath path) override
    {
        // The node is serialized first; n is the length sent with the serialize buffer.
        const int32_t n = data.SerializeNode(path);
        return link.SendNode(path, data.SerializeBuffer(), size_t(n)) != nullptr;
    }
    bool RequestNode(NodePath path) override { return link.RequestNode(path) != nullptr; }

    void lineTick()
    {
        LinkSession::Tick tick = session.OnTick();
        // When the session gives up it is reset, and this tick sends nothing.
        if (tick.giveUp) {
            session.Reset();
            return;
        }
        // One line tick: the queued frame goes to the simulated ECU, which runs 150 ms; any bytes
        // it produced return as the reply.
        ecu.receive(tick.frame->Frame.data(), tick.frame->FrameLength);
        session.OnFrameWritten();
        ecu.tick(150);
        std::vector<uint8_t> bytes(ecu.outputAvailable());
        bytes.resize(ecu.readOutput(bytes.data(), bytes.size()));
        // Bytes are handed on only when some came back and OnFlagEvent lets them through.
        if (!bytes.empty() && session.OnFlagEvent())
            session.OnReplyBytes(bytes.data(), bytes.size());
    }
    // Runs `ms` of virtual time; `each` sees the display of every run tick.
    template <class Each> void run_for(int ms, Each each)
    {
        // Steps of 50 ms on m_now, which carries over between calls: the line ticks at each
        // multiple of 150 and the run's timer at each multiple of 200, so at 600 ms both fire, the
        // line first.
        for (int t = 50; t <= ms; t += 50) {
            m_now += 50;
            if (m_now % 150 == 0)
                lineTick();
            if (m_now % 200 == 0) {
                run.Tick();
                each(run.Refresh());
            }
        }
    }
    void run_for(int ms)
    {
        run_for(ms, [](const Display&) {});
    }
    // Connected, with the ECU's calibration group in the block and a warm engine.
    void SetUp() override
    {
        // Cell 10 in the ECU is 120 before connecting, so its arrival in the PC block shows that
        // node 2.0.0 was read.
        ecu.data().Block().Map[10] = 120;
        // Up to ten line ticks for the connection.
        for (int i = 0; i < 10 && !session.Connected(); ++i)
            lineTick();
        ASSERT_TRUE(session.Connected());
        // Whatever connecting left queued is dropped, so the map request is the next frame out.
        link.ClearQueue();
        ASSERT_TRUE(RequestNode({2, 0, 0}));
        for (int i = 0; i < 3; ++i)
            lineTick();
        ASSERT_EQ(Block().Map[10], 120);
        // Forty seconds of ECU time before Prepare, for the warm engine.
        ecu.tick(40000);
        engine(Block(), 4);
        ASSERT_TRUE(run.Prepare(AutocalibrationRun::Idling));
        run.Shown();
    }
    bool mapsEqual()
    {
        const auto& pc = Block().Map;
        const auto& sim = ecu.data().Block().Map;
        // Compares the PC block's map with the simulated ECU's, cell by cell.
        return std::equal(std::begin(pc), std::end(pc), std::begin(sim));
    }

    SimEcu ecu;
    COMMUNICATION link;
    CONTROLLER_DATA data;
    LinkSession session;
    AutocalibrationRun run;
    int m_now = 0;
};

// Stop discards the run: the ECU learnt points meanwhile, and afterwards it holds (and the
// block shows) the map and correction factor from before the start.
TEST_F(AutocalibrationOnEcuTest, StopPutsTheMapFromBeforeTheStartBackIntoTheEcu)
{
    // Map and factor from before the start, compared with the ECU's after Stop.
    uint16_t before[std::size(CONTROLLER_BLOCK{}.Map)];
    std::copy(std::begin(Block().Map), std::end(Block().Map), std::begin(before));
    const uint16_t kBefore = Block().AUTOCALIBRATION_k;
    run.StartOrStop();
    int pointsShown = 0;
    // Fifteen seconds of virtual time, in which the ECU must learn at least one point.
    run_for(15000, [&](const Display& d) { pointsShown += d.point.has_value(); });
    ASSERT_GT(pointsShown, 0) << "the ECU learnt a point before the stop";
    // The ECU's map has to differ before Stop, or restoring it would prove nothing.
    ASSERT_FALSE(std::equal(std::begin(before), std::end(before),
                            std::begin(ecu.data().Block().Map)));
    run.StartOrStop();
    // Three seconds let the Off and the old map reach the ECU over the line ticks.
    run_for(3000);
    EXPECT_EQ(ecu.data().Block().AUTOCALIBRATION_Mode, 0);
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before),
                           std::begin(ecu.data().Block().Map)));
    EXPECT_EQ(ecu.data().Block().AUTOCALIBRATION_k, kBefore);
    // The PC block is back at 120 in cell 10 and matches the ECU map in every cell.
    EXPECT_EQ(Block().Map[10], 120);
    EXPECT_TRUE(mapsEqual());
}

// The ECU switches itself off when no point is left: the run says so, counts the points and
// shows no stale point; Finish then keeps what the ECU learnt.
TEST_F(AutocalibrationOnEcuTest, TheRunSaysWhenTheEcuHasNoPointLeftAndFinishKeepsTheMap)
{
    run.StartOrStop();
    int added = 0;
    bool done = false;
    // Up to 150 s of virtual time, ending after the second in which a display reported ecuDone.
    for (int i = 0; i < 150 && !done; ++i)
        run_for(1000, [&](const Display& d) {
            added += d.point.has_value();
            done = d.ecuDone;
        });
    ASSERT_TRUE(done) << "the ECU never ran out of points";
    const Display& d = run.Current();
    // The simulated ECU learns three points here, and each shows once as a display point.
    EXPECT_EQ(d.pointsCalibrated, 3);
    EXPECT_EQ(added, 3);
    EXPECT_FALSE(d.pointShown) << "the last point stays on screen as if still calibrating";
    EXPECT_TRUE(d.promptShown);
    EXPECT_EQ(d.bar, 100);
    EXPECT_EQ(d.colour, AutocalibrationRun::Colour::Green);
    EXPECT_TRUE(run.Running()) << "kept or discarded only by the installer";

    // The learnt map is copied from the ECU before Finish, which must leave it unchanged.
    uint16_t learnt[std::size(CONTROLLER_BLOCK{}.Map)];
    std::copy(std::begin(ecu.data().Block().Map), std::end(ecu.data().Block().Map),
              std::begin(learnt));
    run.Finish();
    run_for(3000);
    EXPECT_FALSE(run.Running());
    // Finishing clears the done flag along with the run.
    EXPECT_FALSE(run.Current().ecuDone);
    EXPECT_TRUE(std::equal(std::begin(learnt), std::end(learnt),
                           std::begin(ecu.data().Block().Map)));
    EXPECT_TRUE(mapsEqual());
}

// A poll of node 2.4.0 asked for before Stop is answered after it, with the ECU still
// calibrating a point: the point line must not come back, and the prompt stays.
TEST_F(AutocalibrationOnEcuTest, APollAnsweredAfterStopDoesNotBringThePointBack)
{
    run.StartOrStop();
    bool pointShown = false;
    // Runs until a display shows a point being calibrated, for at most 40 s.
    for (int i = 0; i < 200 && !pointShown; ++i)
        run_for(200, [&](const Display& d) { pointShown = d.pointShown; });
    ASSERT_TRUE(pointShown);
    // The next poll is queued, then the installer stops before it goes out.
    while (link.QueueEmpty())
        run_for(200);
    run.StartOrStop();
    bool sawLateState = false;
    run_for(6000, [&](const Display& d) {
        // Notes whether the late reply put a non-zero mode into the block at any moment.
        sawLateState = sawLateState || Block().AUTOCALIBRATION_Mode != 0;
        EXPECT_FALSE(d.pointShown);
        EXPECT_TRUE(d.promptShown);
        // The bar stays 0 on every display after Stop, even while the block says the ECU
        // calibrates.
        EXPECT_EQ(d.bar, 0);
    });
    EXPECT_TRUE(sawLateState) << "the late reply did say the ECU was calibrating";
    // By the end the block's mode is back to 0.
    EXPECT_EQ(Block().AUTOCALIBRATION_Mode, 0);
    EXPECT_FALSE(run.Running());
}

} // namespace
