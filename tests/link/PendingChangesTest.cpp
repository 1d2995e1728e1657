/*
 * Tests how LinkSession keeps, merges, orders and holds the installer's changes, using a fixture
 * that records every write the simulated ECU applies. The fixture's tick runs one exchange as the
 * link tests do, but with the cable cut it drops the frame without marking it written, so the
 * session sees only silence. connectAndDownload, settle and loseLink build connected, idle and
 * lost-link states from that tick. The tests cover reads that end only on their own node's reply,
 * no write before its group was read, coalescing, more nodes than the queue holds, command order,
 * changes kept over a lost link, ending a running test, and listing kept changes in screen units.
 * ImageTest adds a history of acknowledged changes and runs a table of step sequences, checking
 * after each step that the ECU, the image and the block agree.
 */
#include "link/LinkSession.h"
#include "model/Controller_data.h"
#include "model/ParameterCatalogue.h"
#include "sim/SimEcu.h"

#include <bitset>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// One write as the ECU applied it: the node path and a copy of the payload bytes.
struct Write
{
    NodePath path;
    std::vector<uint8_t> payload;
};

// The PC side of the link over the simulated ECU in virtual time, with every write the ECU
// applied recorded in order. `cut` stands for a pulled cable: frames go nowhere.
class PendingTest : public ::testing::Test
{
protected:
    PendingTest() : session(link, data)
    {
        // Every applied write is appended in order; tests clear applied before the part they
        // check.
        ecu.setWriteSink([this](NodePath path, const uint8_t* payload, size_t length) {
            applied.push_back({path, std::vector<uint8_t>(payload, payload + length)});
        });
    }

    LinkSession::Reply tick()
    {
        LinkSession::Tick t = session.OnTick();
        if (t.giveUp) {
            session.Reset();
            return {};
        }
        // Recorded so connectAndDownload can stop ticking once the session asks to start the
        // download.
        if (t.startDownload)
            downloading = true;
        // With the cable cut the frame is taken from the session but never delivered, and
        // OnFrameWritten is not called.
        if (cut)
            return {};
        ecu.receive(t.frame->Frame.data(), t.frame->FrameLength);
        session.OnFrameWritten();
        ecu.tick(150);
        std::vector<uint8_t> bytes(ecu.outputAvailable());
        bytes.resize(ecu.readOutput(bytes.data(), bytes.size()));
        if (bytes.empty() || !session.OnFlagEvent())
            return {};
        return session.OnReplyBytes(bytes.data(), bytes.size());
    }

    // Connects and reads every group the download reads, as the connection does.
    void connectAndDownload()
    {
        // Restarts and ticks up to 20 times until the download would start, then reads every
        // DownloadNodes group directly and lets 40 ticks pass instead of stepping through
        // OnDownloadTick.
        session.Restart();
        for (int i = 0; i < 20 && !downloading; ++i)
            tick();
        ASSERT_TRUE(session.Connected());
        for (NodePath node : LinkSession::DownloadNodes)
            session.Read(node);
        settle();
        // Cleared so that the next call waits for a fresh startDownload.
        downloading = false;
    }

    // Each tick here is a full exchange of 150 ms of ECU time unless the cable is cut.
    void settle(int ticks = 40)
    {
        for (int i = 0; i < ticks; ++i)
            tick();
    }

    void loseLink()
    {
        cut = true;
        // Ticks with the cable cut until the session is both disconnected and holding its pending
        // changes.
        while (session.Connected() || !session.Pending().Held())
            tick();
        cut = false;
    }

    // Keeps the order in which the writes were applied.
    std::vector<Write> writesTo(NodePath path) const
    {
        std::vector<Write> out;
        for (const Write& w : applied)
            if (w.path == path)
                out.push_back(w);
        return out;
    }

    SimEcu ecu;
    COMMUNICATION link;
    CONTROLLER_DATA data;
    LinkSession session;
    std::vector<Write> applied;
    bool cut = false;
    bool downloading = false;
};

// The ECU holds values that differ from the program's defaults, as a real one does.
void giveEcuItsOwnValues(SimEcu& ecu)
{
    // The map cells cycle from 90 to 119 by index, so Map[0] is 90, Map[1] is 91 and Map[7] is 97.
    CONTROLLER_BLOCK& b = ecu.data().Block();
    b.ENGINE_Dispacement = 1999;
    for (size_t i = 0; i < std::size(b.Map); ++i)
        b.Map[i] = uint16_t(90 + i % 30);
}

TEST_F(PendingTest, AReadEndsOnlyWithTheReplyForItsOwnNode)
{
    giveEcuItsOwnValues(ecu);
    tick();
    ASSERT_TRUE(session.Connected());
    session.Read({2, 0, 0});
    // The reply to an earlier poll turns up while the map is being asked for.
    const NodePath poll{3, 0, 0};
    std::vector<uint8_t> late(600);
    // A hand-built read reply for node 3.0.0 with no payload, standing for the answer to an
    // earlier poll.
    late.resize(COMMUNICATION::EncodeFrame(COMMUNICATION::CodeReadData, &poll, nullptr, 0,
                                           late.data(), late.size()));
    // Sends the head frame, the map read, and then delivers the late reply in its place.
    session.OnTick();
    session.OnFrameWritten();
    ASSERT_TRUE(session.OnFlagEvent());
    const LinkSession::Reply reply = session.OnReplyBytes(late.data(), late.size());
    EXPECT_EQ(reply.kind, LinkSession::ReplyKind::ReadData);
    // The reply is parsed as ReadData but is not the answer, so the map read stays at the head.
    EXPECT_FALSE(reply.answered);
    ASSERT_FALSE(link.QueueEmpty());
    EXPECT_EQ(link.HeadFrame().Path, (NodePath{2, 0, 0})) << "the late reply ended the map read";

    // The real map reply arrives within three ticks, so cell 7 reads 97 on both sides.
    settle(3);
    EXPECT_EQ(data.Block().Map[7], ecu.data().Block().Map[7]);
}

TEST_F(PendingTest, NoGroupIsWrittenBeforeItWasReadInThisConnection)
{
    giveEcuItsOwnValues(ecu);
    tick();
    ASSERT_TRUE(session.Connected());
    // One cell edited on a screen still showing the defaults.
    data.Block().Map[0] = 101;
    session.Change({2, 0, 0});
    settle(10);
    EXPECT_TRUE(writesTo({2, 0, 0}).empty()) << "the map went out before it was read";

    // Once the map is read, exactly one write carries the edited cell 0 while cell 1 keeps the
    // ECU's 91 and displacement keeps 1999.
    session.Read({2, 0, 0});
    settle(10);
    ASSERT_EQ(writesTo({2, 0, 0}).size(), 1u);
    EXPECT_EQ(ecu.data().Block().Map[0], 101);
    EXPECT_EQ(ecu.data().Block().Map[1], 91) << "a cell nobody changed was written from defaults";
    EXPECT_EQ(ecu.data().Block().ENGINE_Dispacement, 1999);
    EXPECT_EQ(session.Pending().PendingWrites(), 0);
}

TEST_F(PendingTest, ManyChangesOfOneNodeGoOutOnceWithTheLastValue)
{
    connectAndDownload();
    applied.clear();
    // Twenty changes to one node; the last one, v = 20, gives 20 % 8 + 1 = 5, and only that value
    // is sent, in a single write.
    for (int v = 1; v <= 20; ++v) {
        data.Block().ENGINE_No_Cylinders = uint8_t(v % 8 + 1);
        ASSERT_TRUE(session.Change({1, 1, 1}));
    }
    const uint8_t last = data.Block().ENGINE_No_Cylinders;
    settle(5);
    ASSERT_EQ(writesTo({1, 1, 1}).size(), 1u);
    EXPECT_EQ(writesTo({1, 1, 1})[0].payload[0], last);
}

TEST_F(PendingTest, ChangesToMoreNodesThanTheQueueHoldsAllArrive)
{
    connectAndDownload();
    applied.clear();
    // Twelve nodes, more than QueueSize, yet each one gets exactly one write within 30 ticks.
    const std::vector<NodePath> nodes = {{1, 1, 1}, {1, 1, 2}, {1, 1, 4}, {1, 2, 1},
                                         {1, 3, 1}, {1, 4, 1}, {1, 4, 2}, {1, 5, 2},
                                         {1, 5, 3}, {1, 8, 2}, {1, 8, 3}, {2, 1, 1}};
    ASSERT_GT(nodes.size(), size_t(COMMUNICATION::QueueSize));
    data.Block().ENGINE_No_Cylinders = 6;
    data.Block().CHANGE_OVER_RPM_ON = 2100;
    for (NodePath node : nodes)
        ASSERT_TRUE(session.Change(node)) << node.text();
    settle(30);
    for (NodePath node : nodes)
        EXPECT_EQ(writesTo(node).size(), 1u) << node.text();
    EXPECT_EQ(ecu.data().Block().ENGINE_No_Cylinders, 6);
    EXPECT_EQ(ecu.data().Block().CHANGE_OVER_RPM_ON, 2100);
}

TEST_F(PendingTest, ACommandGoesOnlyAfterTheChangesMadeBeforeIt)
{
    connectAndDownload();
    applied.clear();
    // Change, then command, then change again: the second change to 2.1.0 comes after the command
    // and is not merged into the first, so three writes arrive in this order.
    data.Block().CHANGE_OVER_RPM_ON = 2222;
    session.Change({2, 1, 0});
    data.Block().ERROR_Delete = 1;
    session.Command({4, 2, 0});
    // A change after the command must not overtake it.
    data.Block().CHANGE_OVER_RPM_ON = 2333;
    session.Change({2, 1, 0});
    settle(10);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0].path, (NodePath{2, 1, 0}));
    EXPECT_EQ(applied[1].path, (NodePath{4, 2, 0}));
    EXPECT_EQ(applied[2].path, (NodePath{2, 1, 0}));
}

TEST_F(PendingTest, AChangeKeptOverALostLinkIsSentOnlyWhenTheInstallerSaysSo)
{
    giveEcuItsOwnValues(ecu);
    connectAndDownload();
    applied.clear();
    // Runs twice, first sending and then discarding; ecuValue is read again each time, so after
    // the send the second round starts from 2010 and offers 2021.
    for (bool send : {true, false}) {
        SCOPED_TRACE(send ? "send" : "discard");
        const uint16_t ecuValue = ecu.data().Block().ENGINE_Dispacement;
        // The cable is cut before the change, so the write never reaches the ECU and is held when
        // the link is lost.
        cut = true;
        data.Block().ENGINE_Dispacement = uint16_t(ecuValue + 11);
        session.Change({1, 1, 2});
        loseLink();
        EXPECT_EQ(session.Pending().PendingWrites(), 1);

        connectAndDownload();
        // The download after the reconnect does not undo what the installer set.
        EXPECT_EQ(data.Block().ENGINE_Dispacement, ecuValue + 11);
        EXPECT_EQ(ecu.data().Block().ENGINE_Dispacement, ecuValue) << "sent before the answer";
        // The owed change is listed with its before and after values as decimal strings.
        const std::vector<ChangedValue> listed = session.Image().DescribeOwed();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].before, std::to_string(ecuValue));
        EXPECT_EQ(listed[0].after, std::to_string(ecuValue + 11));

        // Sending or discarding leaves the block and the ECU holding the same value, and no write
        // pending.
        send ? session.SendHeld() : session.DiscardHeld();
        settle(5);
        EXPECT_EQ(ecu.data().Block().ENGINE_Dispacement, send ? ecuValue + 11 : ecuValue);
        EXPECT_EQ(data.Block().ENGINE_Dispacement, ecu.data().Block().ENGINE_Dispacement);
        EXPECT_EQ(session.Pending().PendingWrites(), 0);
    }
}

TEST_F(PendingTest, ATestEndedDuringACutIsTheFirstWriteAfterReconnecting)
{
    connectAndDownload();
    data.Block().TEST_Element = 2;
    // Command 4.3.0 with TEST_Element at 2 starts a test that the ECU then holds.
    session.Command({4, 3, 0});
    settle(3);
    ASSERT_EQ(ecu.data().Block().TEST_Element, 2);

    // Cut, then F7: the end of the test cannot reach the ECU yet.
    cut = true;
    // Setting 255 during the cut marks the test as ending; a change to 1.1.1 is also left waiting.
    data.Block().TEST_Element = 255;
    session.Command({4, 3, 0});
    EXPECT_TRUE(session.Pending().TestEnding());
    data.Block().ENGINE_No_Cylinders = 3;
    session.Change({1, 1, 1});
    loseLink();

    applied.clear();
    // After the restart, the first write the ECU applies is the held test end with payload 255,
    // ahead of the held change, which still waits for its acknowledgement after one tick.
    session.Restart();
    tick();
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied[0].path, (NodePath{4, 3, 0}));
    EXPECT_EQ(applied[0].payload, std::vector<uint8_t>{255});
    EXPECT_EQ(ecu.data().Block().TEST_Element, 255);
    EXPECT_FALSE(session.Pending().TestEnding());
    EXPECT_EQ(session.Pending().PendingWrites(), 1) << "the change still waits for its answer";
}

TEST_F(PendingTest, ATestRunningWhenTheLinkWasLostIsEndedToo)
{
    connectAndDownload();
    data.Block().TEST_Element = 2;
    session.Command({4, 3, 0});
    settle(3);
    ASSERT_EQ(ecu.data().Block().TEST_Element, 2);

    // No end command is given here, yet within two ticks of the restart the ECU's test element is
    // 255.
    loseLink();
    session.Restart();
    settle(2);
    EXPECT_EQ(ecu.data().Block().TEST_Element, 255);
}

} // namespace

namespace {

// The kept changes are listed as the screens show the values, and a value set back to what
// the ECU holds is no change.
TEST_F(PendingTest, KeptChangesAreListedInTheScreensUnitsAndOnlyWhenTheyDiffer)
{
    // The ECU's values are set before the download, so they become the before values in the list.
    CONTROLLER_BLOCK& held = ecu.data().Block();
    held.CHANGE_OVER_Pressure_ON = 80;
    held.TPS_SENSOR_Min = 10;
    held.ENGINE_No_Cylinders = 4;
    held.LAMBDA_SENSOR_Type = 0;
    connectAndDownload();
    cut = true;
    data.Block().CHANGE_OVER_Pressure_ON = 90;
    // The cut comes first, so every change below is kept rather than sent; pressure is changed
    // through its field's node and the rest through group 1.
    session.Change(FieldNode("CHANGE_OVER_Pressure_ON"));
    data.Block().TPS_SENSOR_Min = 37;
    data.Block().ENGINE_No_Cylinders = 6;
    data.Block().LAMBDA_SENSOR_Type = 5;
    session.Change({1, 0, 0});
    // Changed and changed back before it was sent: nothing to ask about.
    data.Block().ENGINE_No_Cylinders = 4;
    session.Change({1, 0, 0});
    loseLink();

    const std::vector<ChangedValue> listed = session.Image().DescribeOwed();
    struct Expected
    {
        std::string_view meaning, before, after, unit;
        bool words;
    };
    // The raw pressures 80 and 90 are expected as 0.80 and 0.90 bar, the raw 10 and 37 as 0.20 and
    // 0.73 V, and the lambda types as words.
    const Expected expected[] = {
        {"lambda probe", "0 - 1V", "wide-band", "", true},
        {"throttle closed", "0.20", "0.73", "V", false},
        {"change-over gas pressure", "0.80", "0.90", "bar", false},
    };
    std::vector<std::string> names;
    for (const ChangedValue& v : listed)
        names.emplace_back(v.meaning);
    ASSERT_EQ(listed.size(), std::size(expected)) << ::testing::PrintToString(names);
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(expected[i].meaning);
        EXPECT_EQ(listed[i].before, expected[i].before);
        EXPECT_EQ(listed[i].after, expected[i].after);
        EXPECT_EQ(listed[i].unit, expected[i].unit);
        EXPECT_EQ(listed[i].words, expected[i].words);
    }
}

} // namespace

namespace {

// Every sequence of the installer's and the ECU's doings keeps one truth: after each step has
// settled, the simulated ECU holds the image's confirmed bytes, the block shows the image's
// wanted bytes, and each acknowledged change reached the history once.
class ImageTest : public PendingTest
{
public:
    // Steps are stored as ints in Sequence and converted back with Step(step).
    enum class Step
    {
        EditCell,         // + on cell 0
        EditDisplacement, // the configuration window
        Autocalibration,  // the ECU rewrites cells 0 to 2 and its factor; the map is read
        UndoMap,          // the map page's undo, answered yes when it asks
        UndoMapDeclined,  // ... answered no
        RedoMap,
        UndoConfiguration,
        Reconnect, // link lost and back, the kept changes sent
        LostLink,  // cut while a change is on its way, back, sent
        OtherEcu,  // another ECU on the line: the changes are dropped
    };

    // Each step ends with 12 ticks of this class's settle, which records acknowledgements into
    // history; loseLink and connectAndDownload call PendingTest::settle, so their acknowledgements
    // are not recorded.
    void run(Step step)
    {
        switch (step) {
        case Step::EditCell:
            data.Block().Map[0] = uint16_t(data.Block().Map[0] + 1);
            session.Change(Map, ChangeSource::MapPage);
            break;
        case Step::EditDisplacement:
            data.Block().ENGINE_Dispacement = uint16_t(data.Block().ENGINE_Dispacement - 200);
            session.Change(Displacement, ChangeSource::Configuration);
            break;
        case Step::Autocalibration: {
            // The ECU itself changes cells 0 to 2 and the factor; reading the map brings those
            // values into the image.
            CONTROLLER_BLOCK& b = ecu.data().Block();
            b.Map[0] = 99;
            b.Map[1] = 108;
            b.Map[2] = 94;
            b.AUTOCALIBRATION_k = 973;
            session.Read(Map);
            break;
        }
        case Step::UndoMap:
        case Step::UndoMapDeclined:
            // A non-empty Overwrites result means the undo would overwrite values the ECU changed
            // since, which counts as one question; the declined variant undoes only when nothing
            // would be overwritten.
            if (const Change* next = session.Image().NextUndo(ChangeSource::MapPage)) {
                asked += !session.Image().Overwrites(*next, true).empty();
                if (step == Step::UndoMap || session.Image().Overwrites(*next, true).empty())
                    session.Undo(ChangeSource::MapPage);
            }
            break;
        case Step::RedoMap:
            session.Redo(ChangeSource::MapPage);
            break;
        case Step::UndoConfiguration:
            session.Undo(ChangeSource::Configuration);
            break;
        case Step::Reconnect:
            loseLink();
            connectAndDownload();
            session.SendHeld();
            break;
        case Step::LostLink:
            // One tick lets the map write go out before the link is lost; the session then
            // reconnects, downloads and sends whatever it holds.
            data.Block().Map[5] = uint16_t(data.Block().Map[5] + 2);
            session.Change(Map, ChangeSource::MapPage);
            tick();
            loseLink();
            connectAndDownload();
            session.SendHeld();
            break;
        case Step::OtherEcu:
            cut = true;
            // While the cable is cut, the simulated ECU is given different values, standing for
            // another ECU; after reconnecting, the image forgets its changes and the held ones are
            // discarded.
            ecu.data().Block().ENGINE_Dispacement = 1234;
            ecu.data().Block().Map[0] = 120;
            loseLink();
            connectAndDownload();
            session.Image().ForgetChanges();
            session.DiscardHeld();
            break;
        }
        settle(12);
    }

    // After every acknowledgement the change of the confirmed bytes is one history event.
    void settle(int ticks = 12)
    {
        // Only WriteAcknowledged replies whose acknowledged change touched some offsets become
        // history events.
        for (int i = 0; i < ticks; ++i)
            if (tick().kind == LinkSession::ReplyKind::WriteAcknowledged &&
                !session.Pending().AcknowledgedChange().offsets.empty())
                history.push_back(session.Pending().AcknowledgedChange());
    }

    void expectOneTruth()
    {
        const EcuImage& image = session.Image();
        EXPECT_EQ(image.Owed().count(), 0u) << "everything owed was sent";
        std::bitset<CONTROLLER_DATA::BlockSize> settings;
        // Marks every byte of groups 1 and 2, the bytes the three-way check below covers.
        CONTROLLER_DATA::MarkNode({1, 0, 0}, settings);
        CONTROLLER_DATA::MarkNode({2, 0, 0}, settings);
        for (size_t b = 0; b < settings.size(); ++b) {
            if (!settings.test(b))
                continue;
            // Each marked byte must be known, the ECU must hold the image's confirmed value and
            // the block its wanted value; ASSERT stops at the first mismatching byte.
            ASSERT_TRUE(image.Known().test(b)) << "byte " << b;
            ASSERT_EQ(ecu.data().Bytes()[b], image.Confirmed()[b]) << "byte " << b;
            ASSERT_EQ(data.Bytes()[b], image.Wanted()[b]) << "byte " << b;
        }
        // No acknowledgement is recorded twice: each event moves the confirmed bytes.
        for (const Change& event : history)
            EXPECT_NE(event.before, event.after);
    }

    static constexpr NodePath Map{2, 0, 0};
    static constexpr NodePath Displacement{1, 1, 2};
    std::vector<Change> history;
    // Counts the undos that would have overwritten ECU values, each of which asks the installer
    // first.
    int asked = 0;
};

struct Sequence
{
    const char* name;
    std::vector<int> steps; // ImageTest::Step
    int questions;
};

// Lets gtest print a Sequence by its name alone.
void PrintTo(const Sequence& s, std::ostream* out)
{
    *out << s.name;
}

class ImageSequence : public ImageTest, public ::testing::WithParamInterface<Sequence>
{
};

TEST_P(ImageSequence, LeavesTheEcuHoldingTheConfirmedBytes)
{
    giveEcuItsOwnValues(ecu);
    connectAndDownload();
    for (int step : GetParam().steps) {
        SCOPED_TRACE(step);
        run(Step(step));
        expectOneTruth();
        // A failed ASSERT inside expectOneTruth only returns from that helper, so the sequence is
        // stopped here.
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(asked, GetParam().questions) << "questions before overwriting";
}

using S = ImageTest::Step;
// Unary + turns a Step into the int that Sequence stores, so the table can be written with brace
// lists.
constexpr int operator+(S s)
{
    return int(s);
}

// Each sequence's name becomes its test name; only the two sequences with an autocalibration
// before the undo expect one question.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageSequence,
    ::testing::Values(
        Sequence{"EditUndoRedo", {+S::EditCell, +S::UndoMap, +S::RedoMap}, 0},
        Sequence{"EditAutocalibrationUndo", {+S::EditCell, +S::Autocalibration, +S::UndoMap}, 1},
        Sequence{"EditAutocalibrationUndoDeclined",
                 {+S::EditCell, +S::Autocalibration, +S::UndoMapDeclined},
                 1},
        Sequence{"TwoWindows",
                 {+S::EditDisplacement, +S::EditCell, +S::UndoConfiguration, +S::UndoMap},
                 0},
        Sequence{"EditReconnectUndo", {+S::EditCell, +S::Reconnect, +S::UndoMap}, 0},
        Sequence{"LostLinkOnTheWayUndoRedo", {+S::LostLink, +S::UndoMap, +S::RedoMap}, 0},
        Sequence{"OtherEcu", {+S::EditCell, +S::EditDisplacement, +S::OtherEcu, +S::UndoMap}, 0}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// `+` on a cell, an idle autocalibration, then undo: the autocalibration's other cells and its
// factor stay in the ECU; only the changed cell goes back, once the installer agreed.
TEST_F(ImageTest, OneUndoLeavesTheAutocalibrationInTheEcu)
{
    giveEcuItsOwnValues(ecu);
    connectAndDownload();
    const uint16_t before = data.Block().Map[0];
    run(Step::EditCell);
    run(Step::Autocalibration);
    applied.clear();
    const Change* next = session.Image().NextUndo(ChangeSource::MapPage);
    ASSERT_TRUE(next);
    // Exactly one byte range is overwritten by the undo, the edited cell, and the undo goes ahead.
    ASSERT_EQ(session.Image().Overwrites(*next, true).size(), 1u);
    session.Undo(ChangeSource::MapPage);
    settle();
    EXPECT_EQ(ecu.data().Block().Map[0], before);
    EXPECT_EQ(ecu.data().Block().Map[1], 108);
    EXPECT_EQ(ecu.data().Block().Map[2], 94);
    EXPECT_EQ(ecu.data().Block().AUTOCALIBRATION_k, 973);
    // Node 2.4.4 gets no write during the undo.
    EXPECT_EQ(writesTo({2, 4, 4}).size(), 0u);
    expectOneTruth();
}

// A change taken back before its group was read sends nothing: the ECU keeps its 90, never
// the program's default.
TEST_F(ImageTest, AChangeUndoneBeforeItsGroupIsReadSendsNothing)
{
    giveEcuItsOwnValues(ecu);
    tick();
    ASSERT_TRUE(session.Connected());
    const uint16_t held = ecu.data().Block().Map[0];
    // The ECU holds 90 in cell 0, while the edit below starts from the program's default.
    ASSERT_EQ(held, 90);
    data.Block().Map[0] = uint16_t(data.Block().Map[0] + 1);
    session.Change(Map, ChangeSource::MapPage);
    // The edit is taken back before the map is read, so after the read nothing differs and no
    // write goes out.
    ASSERT_TRUE(session.Undo(ChangeSource::MapPage));
    session.Read(Map);
    settle(10);
    EXPECT_TRUE(writesTo(Map).empty());
    EXPECT_EQ(ecu.data().Block().Map[0], held);
    EXPECT_EQ(data.Block().Map[0], held) << "the screen shows what the ECU holds";
    EXPECT_EQ(session.Pending().PendingWrites(), 0);
}

} // namespace
