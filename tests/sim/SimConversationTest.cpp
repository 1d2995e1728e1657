#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The PC's stop-and-wait download over a noisy line: the head frame goes out every 150 ms
// of virtual time until a valid reply answers it, as the connection controller does.
struct Download
{
    COMMUNICATION link;
    CONTROLLER_DATA pc{[](std::string_view, std::string_view) {}};
    int transmissions = 0;
    int answered = 0;

    void run(SimEcu& ecu, int maxTicks)
    {
        for (int tick = 0; tick < maxTicks && !link.QueueEmpty(); ++tick) {
            const FRAME_RECORD& head = link.HeadFrame();
            ecu.receive(head.Frame.data(), head.FrameLength);
            ++transmissions;
            ecu.tick(150);
            for (const auto& frame : splitFrames(drain(ecu))) {
                const ReceiveResult result = link.ReceiveFrame(frame.data(), frame.size());
                if (result == ReceiveResult::ReadData) {
                    const FRAME_RECORD& r = link.ReceiveRecord();
                    pc.ParseNode(r.Path, r.Payload(), r.PayloadLength);
                } else if (result != ReceiveResult::WriteAcknowledged) {
                    continue;
                }
                // The first valid reply after a transmission answers the head frame.
                link.AdvanceQueue();
                ++answered;
                break;
            }
        }
    }
};

TEST(SimConversation, DownloadOverANoisyLineEndsWithIdenticalBlocks)
{
    SimEcuOptions options;
    options.noise = 0.015; // 1.5 % of the bytes corrupted, in both directions
    options.seed = 11;
    options.errorCodes = {3, 105, 17};
    SimEcu ecu(options);
    // Something other than the defaults in the calibration, so a stale copy would show.
    ecu.data().Block().Map[17] = 123;
    ecu.data().Block().CHANGE_OVER_RPM_ON = 2222;

    Download download;
    const NodePath nodes[] = {{1, 0, 0}, {2, 0, 0}, {4, 1, 0}, {5, 0, 0}};
    for (NodePath path : nodes)
        ASSERT_NE(download.link.RequestNode(path), nullptr);
    download.run(ecu, 200);

    ASSERT_TRUE(download.link.QueueEmpty()) << "download did not finish";
    EXPECT_EQ(download.answered, 4);
    // The noise really cost repetitions.
    EXPECT_GT(download.transmissions, 4);
    EXPECT_GT(ecu.invalidFrames(), 0);

    for (NodePath path : nodes) {
        SCOPED_TRACE(path.text());
        const int n = download.pc.SerializeNode(path);
        const std::vector<uint8_t> pcBytes(download.pc.SerializeBuffer(),
                                           download.pc.SerializeBuffer() + n);
        const int m = ecu.data().SerializeNode(path);
        const std::vector<uint8_t> ecuBytes(ecu.data().SerializeBuffer(),
                                            ecu.data().SerializeBuffer() + m);
        EXPECT_EQ(pcBytes, ecuBytes);
    }
    EXPECT_EQ(download.pc.Block().Map[17], 123);
    EXPECT_EQ(download.pc.Block().ERROR_List[1], 105);
}

TEST(SimConversation, WritesWhoseAcknowledgementIsLostAreRepeatedUntilAcknowledged)
{
    SimEcuOptions options;
    options.dropProbability = 0.5;
    options.seed = 5;
    options.errorCodes = {4, 5};
    SimEcu ecu(options);
    Download download;
    download.pc.Block().ENGINE_Dispacement = 2500;
    download.pc.Block().ERROR_Delete = 1;
    for (NodePath path : {NodePath{1, 1, 2}, NodePath{4, 2, 0}}) {
        const int n = download.pc.SerializeNode(path);
        download.link.SendNode(path, download.pc.SerializeBuffer(), static_cast<size_t>(n));
    }
    download.run(ecu, 100);
    ASSERT_TRUE(download.link.QueueEmpty());
    EXPECT_GT(download.transmissions, 2);
    EXPECT_EQ(ecu.data().Block().ENGINE_Dispacement, 2500);
    EXPECT_EQ(ecu.data().Block().ERROR_List[0], 0);
}

} // namespace
