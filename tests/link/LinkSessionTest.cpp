/*
 * Tests LinkSession against the simulated ECU through a fixture whose tick runs one whole
 * exchange. In that exchange OnTick yields a frame or a give-up, the frame goes to the ECU,
 * OnFrameWritten marks the transmission, 150 ms of ECU time pass, and the ECU's output passes
 * through OnFlagEvent and then OnReplyBytes. The tests cover connecting and then downloading the
 * groups, giving up after unanswered frames, reading only the first flag after a write, and locked
 * or wrong-version ECUs. They also check that damaged replies, and late replies meant for another
 * frame, leave the block and the queue as they were.
 */
#include "link/LinkSession.h"

#include "model/Controller_data.h"
#include "sim/SimEcu.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The PC side of the link without any Qt: each tick writes what the session asks for,
// lets 150 ms of line time pass and hands the ECU's answer back as one read.
class SessionTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so link and data exist before session is given
    // references to them.
    explicit SessionTest(SimEcuOptions options = {}) : ecu(options), session(link, data) {}

    // Returns the reply of this tick (Ignored when none came).
    LinkSession::Reply tick()
    {
        last = session.OnTick();
        // On a give-up nothing is sent and the session is reset, so transmissions counts only the
        // frames that actually reached the ECU.
        if (last.giveUp) {
            session.Reset();
            return {};
        }
        ++transmissions;
        // frame is dereferenced only on this path, because a give-up tick has already returned.
        ecu.receive(last.frame->Frame.data(), last.frame->FrameLength);
        // The write is marked before the ECU answers, so the flag checked below is the first one
        // after this transmission.
        session.OnFrameWritten();
        ecu.tick(150);
        std::vector<uint8_t> bytes(ecu.outputAvailable());
        // The buffer is sized to what the ECU reports and then trimmed to the count it really
        // copied.
        bytes.resize(ecu.readOutput(bytes.data(), bytes.size()));
        // Silence, such as a dropped reply, or a refused flag yields a default Reply, which the
        // tests treat as Ignored.
        if (bytes.empty() || !session.OnFlagEvent())
            return {};
        return session.OnReplyBytes(bytes.data(), bytes.size());
    }

    SimEcu ecu;
    COMMUNICATION link;
    CONTROLLER_DATA data;
    LinkSession session;
    // Keeps the last Tick so that tests can check startDownload and giveUp after calling tick().
    LinkSession::Tick last;
    int transmissions = 0;
};

TEST_F(SessionTest, ConnectsPollsThenDownloadsEveryGroupIntoTheBlock)
{
    std::vector<int> replyIds;
    bool downloadStarted = false;
    // Gives the session at most ten ticks to reach the start of the download.
    for (int i = 0; i < 10 && !downloadStarted; ++i) {
        replyIds.push_back(tick().replyId);
        downloadStarted = last.startDownload;
    }
    ASSERT_TRUE(downloadStarted);
    EXPECT_EQ(session.ConnectionTicks(), LinkSession::DownloadStartTick);
    // The first reply connects; the fifth tick after it starts the download.
    EXPECT_EQ(replyIds, std::vector<int>(6, 300)) << "the ticks before the download poll";

    std::vector<int> percents;
    for (;;) {
        // Each download step names a node and its percent; the test queues a read of that node and
        // runs one exchange for it, giving four steps at 20, 40, 60 and 80 before finished.
        LinkSession::DownloadStep step = session.OnDownloadTick();
        if (step.finished)
            break;
        percents.push_back(step.percent);
        link.RequestNode(step.node);
        replyIds.push_back(tick().replyId);
    }
    EXPECT_EQ(percents, (std::vector<int>{20, 40, 60, 80}));
    EXPECT_EQ(std::vector<int>(replyIds.begin() + 6, replyIds.end()),
              (std::vector<int>{100, 200, 410, 500}));
    EXPECT_TRUE(link.QueueEmpty());
    // Once the download has finished, the step counter is back at zero.
    EXPECT_EQ(session.DownloadStepNumber(), 0);

    // Groups 1 and 2 came over whole: the PC's block holds what the ECU holds.
    for (NodePath group : {NodePath{1, 0, 0}, NodePath{2, 0, 0}}) {
        // Each side serializes into its own copy, so the two buffers can be compared byte for
        // byte.
        CONTROLLER_DATA pc = data;
        CONTROLLER_DATA sim = ecu.data();
        int n = pc.SerializeNode(group);
        ASSERT_EQ(sim.SerializeNode(group), n);
        EXPECT_EQ(std::memcmp(pc.SerializeBuffer(), sim.SerializeBuffer(), size_t(n)), 0)
            << "group " << int(group.a);
    }
}

TEST_F(SessionTest, TenUnansweredTransmissionsThenTheLinkIsGivenUp)
{
    // Every reply is dropped, so no transmission is ever answered.
    ecu.setDropProbability(1.0);
    link.RequestNode({1, 0, 0});
    for (int i = 0; i < 10; ++i) {
        tick();
        ASSERT_FALSE(last.giveUp) << "tick " << i + 1;
    }
    // The eleventh tick gives up instead of sending, so exactly ten frames went out and the queued
    // read is removed.
    tick();
    EXPECT_TRUE(last.giveUp);
    EXPECT_EQ(transmissions, 10);
    EXPECT_TRUE(link.QueueEmpty());
    EXPECT_FALSE(session.Connected());
    EXPECT_FALSE(session.OnFlagEvent()) << "a late flag after the reset belongs to nothing";
}

TEST_F(SessionTest, OnlyTheFirstFlagAfterATransmissionIsRead)
{
    // The tick already consumed the one flag allowed after its transmission, so further flags are
    // refused until the next OnFrameWritten.
    tick();
    EXPECT_FALSE(session.OnFlagEvent());
    EXPECT_FALSE(session.OnFlagEvent());
    session.OnFrameWritten();
    EXPECT_TRUE(session.OnFlagEvent());
}

TEST_F(SessionTest, ALockedEcuAsksForItsPasswordAndTheWrongVersionIsRefused)
{
    // A locked ECU refuses the read: the reply is PasswordRequired, the read leaves the queue and
    // no connection tick is counted.
    ecu.setLocked(true);
    link.RequestNode({1, 0, 0});
    LinkSession::Reply reply = tick();
    EXPECT_EQ(reply.kind, LinkSession::ReplyKind::PasswordRequired);
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(session.ConnectionTicks(), 0);
    EXPECT_EQ(link.QueuedFrames(), 0) << "the refused read leaves the queue";

    ecu.setLocked(false);
    // A version mismatch also leaves the session unconnected, but the read stays queued for the
    // caller to deal with.
    ecu.setVersionMismatch(true);
    link.RequestNode({1, 0, 0});
    reply = tick();
    EXPECT_EQ(reply.kind, LinkSession::ReplyKind::WrongVersion);
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(link.QueuedFrames(), 1) << "the caller resets the link";
}

TEST_F(SessionTest, ShortAndDamagedRepliesChangeNothing)
{
    tick();
    ASSERT_TRUE(session.Connected());
    link.RequestNode({2, 0, 0});
    const CONTROLLER_BLOCK before = data.Block();
    // Two short byte sequences, each framed by 0x7E, that the session must reject.
    const std::vector<std::vector<uint8_t>> damaged{
        {0x7E, 0x13, 0x00, 0x7E},
        {0x7E, 0x13, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x7E},
    };
    for (const auto& bytes : damaged) {
        // Each sequence is delivered as the reply to a fresh transmission, so the flag is accepted
        // and only the bytes decide the outcome.
        session.OnFrameWritten();
        ASSERT_TRUE(session.OnFlagEvent());
        EXPECT_EQ(session.OnReplyBytes(bytes.data(), bytes.size()).kind,
                  LinkSession::ReplyKind::Ignored);
    }
    // The block is unchanged byte for byte and the group 2 read is still waiting.
    EXPECT_EQ(std::memcmp(&before, &data.Block(), sizeof before), 0);
    EXPECT_EQ(link.QueuedFrames(), 1);
}

// A reply that came late, for an earlier transmission, is not the answer to the frame now at
// the head: a write stays queued until its own acknowledgement comes.
TEST_F(SessionTest, ALateReplyOfTheOtherKindLeavesTheHeadFrameQueued)
{
    tick();
    ASSERT_TRUE(session.Connected());
    // Builds a frame in a 600-byte buffer and trims it to the length EncodeFrame returns.
    const auto encode = [](uint8_t code, NodePath path, std::vector<uint8_t> payload) {
        std::vector<uint8_t> out(600);
        out.resize(COMMUNICATION::EncodeFrame(code, &path, payload.data(), payload.size(),
                                              out.data(), out.size()));
        return out;
    };
    const std::vector<uint8_t> lateRead = encode(COMMUNICATION::CodeReadData, {3, 0, 0}, {});
    const std::vector<uint8_t> lateAck = encode(COMMUNICATION::CodeWriteAck, {1, 1, 0}, {});

    // Queues a write of group 1.1.1 carrying a cylinder count of 6, which becomes the head frame.
    data.Block().ENGINE_No_Cylinders = 6;
    const int count = data.SerializeNode({1, 1, 1});
    link.SendNode({1, 1, 1}, data.SerializeBuffer(), size_t(count));
    session.OnFrameWritten();
    ASSERT_TRUE(session.OnFlagEvent());
    // A read reply for node 3.0.0 arrives while the head frame is a write.
    session.OnReplyBytes(lateRead.data(), lateRead.size());
    EXPECT_EQ(link.QueuedFrames(), 1) << "a read reply taken for the write's acknowledgement";
    EXPECT_EQ(link.HeadFrame().Code, COMMUNICATION::CodeWrite);

    // The write goes again and its acknowledgement ends it; the ECU holds the value.
    tick();
    EXPECT_EQ(link.QueuedFrames(), 0);
    EXPECT_EQ(ecu.data().Block().ENGINE_No_Cylinders, 6);

    // The reverse case: a write acknowledgement for 1.1.0 arrives while the head frame is a read
    // of group 2.
    link.RequestNode({2, 0, 0});
    session.OnFrameWritten();
    ASSERT_TRUE(session.OnFlagEvent());
    EXPECT_EQ(session.OnReplyBytes(lateAck.data(), lateAck.size()).kind,
              LinkSession::ReplyKind::Ignored);
    EXPECT_EQ(link.QueuedFrames(), 1) << "an acknowledgement taken for the read's data";
}

} // namespace
