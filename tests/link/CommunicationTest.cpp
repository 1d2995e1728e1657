/*
 * Checks the link layer that builds request frames for the controller and parses its replies. Each
 * frame starts and ends with the flag 0x7E. Between the flags come a code byte, a byte that is
 * zero in every frame here, the three-byte node path, the payload, and a check value stored high
 * byte first. Any inner 0x7E or 0x7D is sent as 0x7D followed by a second byte. Outgoing frames
 * wait in a ten-slot ring queue whose head is the frame being transmitted. A received reply
 * replaces the receive record only when the whole frame checks out, and its code selects the
 * result.
 */
#include "link/Communication.h"

#include "model/Controller_data.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the escaped bytes of the head frame, which is the one being transmitted.
Bytes headBytes(const COMMUNICATION& link)
{
    const FRAME_RECORD& head = link.HeadFrame();
    return Bytes(head.Frame.begin(), head.Frame.begin() + head.FrameLength);
}

// Encodes into a buffer the size of the frame area, then trims it to the length EncodeFrame
// returns; a return of zero leaves the vector empty.
Bytes encode(uint8_t code, const NodePath* path, const Bytes& payload)
{
    Bytes out(FRAME_RECORD::FrameAreaSize);
    size_t n = COMMUNICATION::EncodeFrame(code, path, payload.data(), payload.size(), out.data(),
                                          out.size());
    out.resize(n);
    return out;
}

TEST(CheckValue, KnownVectors)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Known check values over "abc" and over no bytes; an empty input does not give zero.
    EXPECT_EQ(COMMUNICATION::ComputeCheckValue(abc, 3), 0x3D51);
    EXPECT_EQ(COMMUNICATION::ComputeCheckValue(abc, 0), 0xE4E4);
}

TEST(CheckValue, StoredHighByteFirstAndVerified)
{
    uint8_t frame[5] = {'a', 'b', 'c', 0, 0};
    // Computes the check over the first three bytes and writes it into bytes 3 and 4, so 0x3D51
    // becomes 3D then 51.
    COMMUNICATION::AddCheckValue(frame, 3);
    EXPECT_EQ(frame[3], 0x3D);
    EXPECT_EQ(frame[4], 0x51);
    EXPECT_TRUE(COMMUNICATION::CheckValueMatches(frame, 3));
    // Changing any covered bit must make the check fail.
    frame[1] ^= 0x01;
    EXPECT_FALSE(COMMUNICATION::CheckValueMatches(frame, 3));
}

// One frame-building case: a code of CodeRead selects RequestNode, any other code selects
// SendNode, and expected holds the exact escaped bytes.
struct RequestCase
{
    std::string name;
    uint8_t code;
    NodePath path;
    Bytes payload;
    Bytes expected;
};

class RequestFrames : public testing::TestWithParam<RequestCase>
{
};

TEST_P(RequestFrames, BuiltAndQueuedByteForByte)
{
    const RequestCase& c = GetParam();
    COMMUNICATION link;
    const uint8_t* built = c.code == COMMUNICATION::CodeRead
                               ? link.RequestNode(c.path)
                               : link.SendNode(c.path, c.payload.data(), c.payload.size());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(headBytes(link), c.expected);
    EXPECT_EQ(link.TransmitRecord().FrameLength, c.expected.size());
    // The unescaped length counts the six bytes before the payload plus the payload: for
    // Write112Holding1600 that is 6 + 2 = 8.
    EXPECT_EQ(link.TransmitRecord().UnescapedLength, 6 + c.payload.size());
    EXPECT_EQ(link.QueuedFrames(), 1);
}

// The read of {3,0,0} is 7E 12 00 03 00 00, then the check E3 25, then 7E. For {10,0,0}, the
// check's high byte is 0x7D and goes out as 7D 5D, which makes the frame one byte longer. The
// write places its payload 40 06 between the path and the check.
INSTANTIATE_TEST_SUITE_P(
    KnownFrames, RequestFrames,
    testing::Values(
        RequestCase{"Read300", 18, {3, 0, 0}, {}, {0x7E, 0x12, 0, 3, 0, 0, 0xE3, 0x25, 0x7E}},
        RequestCase{"Read1000EscapesCheckValueHighByte",
                    18,
                    {10, 0, 0},
                    {},
                    {0x7E, 0x12, 0, 0x0A, 0, 0, 0x7D, 0x5D, 0xB4, 0x7E}},
        RequestCase{"Write112Holding1600",
                    16,
                    {1, 1, 2},
                    {0x40, 0x06},
                    {0x7E, 0x10, 0, 1, 1, 2, 0x40, 0x06, 0x60, 0x98, 0x7E}}),
    [](const auto& info) { return info.param.name; });

TEST(Escaping, FlagAndEscapeBytesRoundTripThroughReceive)
{
    // Payloads made of the two special bytes, alone and next to their escaped forms.
    const std::vector<Bytes> payloads = {
        {0x7E}, {0x7D}, {0x7D, 0x7E, 0x7D, 0x7E}, {0x7D, 0x5D, 0x7D, 0x5E, 0x5E, 0x5D}, {}};
    for (const Bytes& payload : payloads) {
        // The path itself holds both special bytes, so escaping is tested in the path as well as
        // in the payload.
        const NodePath path{7, 0x7E, 0x7D};
        Bytes frame = encode(COMMUNICATION::CodeReadData, &path, payload);
        ASSERT_FALSE(frame.empty());
        // Flags only at the ends.
        for (size_t i = 1; i + 1 < frame.size(); ++i)
            ASSERT_NE(frame[i], 0x7E) << "unescaped flag at " << i;

        COMMUNICATION link;
        // The link's own encoder output must parse back through ReceiveFrame to the same path and
        // payload.
        ASSERT_EQ(link.ReceiveFrame(frame.data(), frame.size()), ReceiveResult::ReadData);
        const FRAME_RECORD& r = link.ReceiveRecord();
        EXPECT_EQ(r.Path, path);
        ASSERT_EQ(r.PayloadLength, payload.size());
        EXPECT_EQ(Bytes(r.Payload(), r.Payload() + r.PayloadLength), payload);
    }
}

TEST(Escaping, EscapeThenUnescapeRestoresRecord)
{
    FRAME_RECORD record;
    // The first and last bytes stand for the flags, and EscapeFrame leaves them as they are.
    const Bytes plain = {0x7E, 0x7D, 0x7E, 0x01, 0x7D, 0x7D, 0x5E, 0x7E};
    std::copy(plain.begin(), plain.end(), record.Frame.begin());
    record.FrameLength = static_cast<uint16_t>(plain.size());
    COMMUNICATION::EscapeFrame(record);
    // Inner bytes 7D 7E 01 7D 7D 5E: four of them need escaping; the flags do not.
    EXPECT_EQ(record.FrameLength, plain.size() + 4);
    COMMUNICATION::UnescapeFrame(record);
    EXPECT_EQ(Bytes(record.Frame.begin(), record.Frame.begin() + record.FrameLength), plain);
}

// A write of the whole calibration group with every map entry 125 or 126 (bytes 7D / 7E)
// escapes to far more than 255 bytes; it must still be built, queued and received whole.
TEST(LongFrames, CalibrationGroupFullOfSpecialBytesTravelsBothWays)
{
    CONTROLLER_DATA data;
    // Alternating 126 and 125 makes every map byte need escaping, so each one takes two bytes on
    // the line.
    for (int i = 0; i < 90; ++i)
        data.Block().Map[i] = (i % 2) ? 125 : 126;
    const int32_t count = data.SerializeNode({2, 0, 0});
    ASSERT_EQ(count, 223);

    COMMUNICATION link;
    ASSERT_NE(link.SendNode({2, 0, 0}, data.SerializeBuffer(), count), nullptr);
    const Bytes sent = headBytes(link);
    // Going past 255 shows the frame length is not kept in a single byte.
    EXPECT_GT(sent.size(), 255u);

    // What the PC sent decodes back to the same node bytes.
    COMMUNICATION echo;
    // Code 16 is a write, not a reply, so the result is OtherCode; the unescaped frame is still
    // kept.
    ASSERT_EQ(echo.ReceiveFrame(sent.data(), sent.size()), ReceiveResult::OtherCode);
    // The unescaped frame holds six leading bytes, the 223 payload bytes, two check bytes and the
    // closing flag.
    EXPECT_EQ(echo.ReceiveRecord().FrameLength, 6 + 223 + 3);
    EXPECT_TRUE(std::equal(data.SerializeBuffer(), data.SerializeBuffer() + count,
                           echo.ReceiveRecord().Frame.begin() + 6));

    // The ECU's read reply with the same bytes fills a fresh block with the same map.
    const NodePath path{2, 0, 0};
    const Bytes reply = encode(COMMUNICATION::CodeReadData, &path,
                               Bytes(data.SerializeBuffer(), data.SerializeBuffer() + count));
    ASSERT_GT(reply.size(), 255u);
    COMMUNICATION pc;
    ASSERT_EQ(pc.ReceiveFrame(reply.data(), reply.size()), ReceiveResult::ReadData);
    ASSERT_EQ(pc.ReceiveRecord().PayloadLength, 223);
    CONTROLLER_DATA received;
    // ParseNode takes the path from the record, so the bytes land in the same group they came
    // from.
    received.ParseNode(pc.ReceiveRecord().Path, pc.ReceiveRecord().Payload(),
                       pc.ReceiveRecord().PayloadLength);
    EXPECT_TRUE(std::equal(std::begin(data.Block().Map), std::end(data.Block().Map),
                           std::begin(received.Block().Map)));
}

TEST(LongFrames, PayloadBeyondFrameAreaIsRefused)
{
    COMMUNICATION link;
    // A payload of only 0x7E is the worst case, with every byte doubled by escaping. One byte over
    // MaxPayload is refused, and nothing is queued.
    Bytes payload(COMMUNICATION::MaxPayload + 1, 0x7E);
    EXPECT_EQ(link.SendNode({2, 0, 0}, payload.data(), payload.size()), nullptr);
    EXPECT_TRUE(link.QueueEmpty());
    payload.pop_back();
    EXPECT_NE(link.SendNode({2, 0, 0}, payload.data(), payload.size()), nullptr);
    EXPECT_LE(link.HeadFrame().FrameLength, FRAME_RECORD::FrameAreaSize);

    uint8_t small[8];
    // A frame with no path and no payload needs six bytes, so a five-byte buffer gives 0 and
    // nothing is written.
    EXPECT_EQ(COMMUNICATION::EncodeFrame(17, nullptr, nullptr, 0, small, 5), 0u);
    EXPECT_EQ(COMMUNICATION::EncodeFrame(17, nullptr, nullptr, 0, small, 6), 6u);
}

TEST(Queue, EleventhFrameIsRefusedAndFrameInTransmissionKept)
{
    COMMUNICATION link;
    // Ten requests fill the queue; the second path byte, Frame[4], tells them apart.
    for (uint8_t b = 1; b <= 10; ++b)
        ASSERT_NE(link.RequestNode({3, b, 0}), nullptr);
    EXPECT_EQ(link.QueuedFrames(), 10);
    EXPECT_FALSE(link.QueueEmpty());

    const FRAME_RECORD before = link.TransmitRecord();
    // An eleventh frame is refused by both RequestNode and QueueFrame, and the head frame, already
    // in transmission, must keep its bytes.
    EXPECT_EQ(link.RequestNode({5, 0, 0}), nullptr);
    EXPECT_FALSE(link.QueueFrame(before));
    EXPECT_EQ(link.QueuedFrames(), 10);
    EXPECT_EQ(link.HeadFrame().Frame[4], 1) << "frame being sent was overwritten";
    EXPECT_EQ(link.TransmitRecord().Frame, before.Frame);

    for (uint8_t b = 1; b <= 10; ++b) {
        EXPECT_EQ(link.HeadFrame().Frame[4], b);
        link.AdvanceQueue();
    }
    EXPECT_TRUE(link.QueueEmpty());
    EXPECT_EQ(link.QueuedFrames(), 0);
}

TEST(Queue, KeepsOrderAcrossWrapAround)
{
    COMMUNICATION link;
    uint8_t next = 1;
    uint8_t expected = 1;
    // Several rounds of queue-some, answer-some push both indices across the end.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 7; ++i)
            ASSERT_NE(link.RequestNode({3, next++, 0}), nullptr);
        for (int i = 0; i < 7; ++i) {
            ASSERT_EQ(link.HeadFrame().Frame[4], expected++);
            link.AdvanceQueue();
        }
        EXPECT_TRUE(link.QueueEmpty());
    }
}

TEST(Queue, AdvanceOnEmptyQueueAndClearLeaveItUsable)
{
    COMMUNICATION link;
    // Advancing an empty queue must leave it usable, so the next request becomes the head.
    link.AdvanceQueue(); // a stray reply with nothing queued
    EXPECT_TRUE(link.QueueEmpty());
    link.RequestNode({3, 0, 0});
    EXPECT_EQ(link.QueuedFrames(), 1);
    EXPECT_EQ(link.HeadFrame().Frame[3], 3);

    link.RequestNode({1, 0, 0});
    // ClearQueue drops every queued frame, including the head.
    link.ClearQueue();
    EXPECT_TRUE(link.QueueEmpty());
    link.RequestNode({5, 0, 0});
    EXPECT_EQ(link.QueuedFrames(), 1);
    EXPECT_EQ(link.HeadFrame().Frame[3], 5);
}

TEST(Receive, ReplyCodes)
{
    const NodePath path{3, 0, 0};
    const Bytes live(21, 0x11);
    struct Case
    {
        Bytes frame;
        ReceiveResult result;
    };
    // Code 17 maps to WriteAcknowledged, 19 to ReadData, 102 to PasswordRequired and 103 to
    // WrongVersion; any other code, such as 20, gives OtherCode. The record keeps the code for
    // every result.
    const std::vector<Case> cases = {
        {encode(17, nullptr, {}), ReceiveResult::WriteAcknowledged},
        {encode(19, &path, live), ReceiveResult::ReadData},
        {encode(102, nullptr, {}), ReceiveResult::PasswordRequired},
        {encode(103, nullptr, {}), ReceiveResult::WrongVersion},
        {encode(20, nullptr, {}), ReceiveResult::OtherCode},
    };
    for (const Case& c : cases) {
        COMMUNICATION link;
        EXPECT_EQ(link.ReceiveFrame(c.frame.data(), c.frame.size()), c.result);
        EXPECT_EQ(link.ReceiveRecord().Code, c.frame[1]);
    }
    COMMUNICATION link;
    const Bytes frame = encode(19, &path, live);
    link.ReceiveFrame(frame.data(), frame.size());
    EXPECT_EQ(link.ReceiveRecord().PayloadLength, 21);
    EXPECT_EQ(ReplyId(link.ReceiveRecord().Path), 300);
}

TEST(Receive, DamagedFramesAreInvalidAndChangeNothing)
{
    // Each bad frame is received after a good 37-byte reply has filled the record, and it must
    // leave that record's code, path and payload length unchanged.
    const NodePath path{1, 0, 0};
    const Bytes good = encode(19, &path, Bytes(37, 0x22));

    Bytes flipped = good;
    // Index 10 lies in the payload, where 0x22 becomes 0x26: the frame still unescapes, but its
    // check fails.
    flipped[10] ^= 0x04;

    // A frame with a correct check value that does not start with the flag.
    Bytes noFlag = {0x00, 0x11, 0x00, 0, 0, 0x7E};
    // The check over the first three bytes is correct, so only the missing start flag can cause
    // the rejection.
    COMMUNICATION::AddCheckValue(noFlag.data(), 3);

    Bytes loneEscapeAtEnd = encode(17, nullptr, {});
    // Replacing the closing flag with 0x7D leaves an escape byte with nothing after it.
    loneEscapeAtEnd.back() = 0x7D;

    // Escape followed by a byte that is neither 5D nor 5E.
    Bytes badEscape = good;
    badEscape.insert(badEscape.begin() + 8, {0x7D, 0x41});

    // A read reply too short to hold a node path.
    Bytes shortRead = {0x7E, 0x13, 0x00, 0, 0, 0x7E};
    COMMUNICATION::AddCheckValue(shortRead.data(), 3);

    const Bytes lone7D = {0x7D};
    // Cases also cover inputs too short to be a frame, a frame missing its last four bytes, and
    // inputs that fill or overflow the frame area with escape bytes.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"flipped payload bit", flipped},
        {"no start flag", noFlag},
        {"lone escape at end", loneEscapeAtEnd},
        {"bad escape", badEscape},
        {"read reply without path", shortRead},
        {"five bytes", Bytes(good.begin(), good.begin() + 5)},
        {"nothing", {}},
        {"single escape byte", lone7D},
        {"truncated", Bytes(good.begin(), good.end() - 4)},
        {"longer than the frame area", Bytes(FRAME_RECORD::FrameAreaSize + 1, 0x7D)},
        {"frame area of escape bytes", Bytes(FRAME_RECORD::FrameAreaSize, 0x7D)},
    };
    for (const auto& [name, bytes] : cases) {
        COMMUNICATION link;
        ASSERT_EQ(link.ReceiveFrame(good.data(), good.size()), ReceiveResult::ReadData);
        EXPECT_EQ(link.ReceiveFrame(bytes.data(), bytes.size()), ReceiveResult::Invalid) << name;
        EXPECT_EQ(link.ReceiveRecord().Code, 19) << name;
        EXPECT_EQ(link.ReceiveRecord().Path, path) << name;
        EXPECT_EQ(link.ReceiveRecord().PayloadLength, 37) << name;
    }
}

TEST(ReplyIds, DigitsOfThePathJoined)
{
    // The path numbers are written in decimal one after another: {2,1,13} gives 2113, and
    // {10,1,200} gives 101200.
    const std::pair<NodePath, int> cases[] = {
        {{1, 0, 0}, 100},   {{2, 0, 0}, 200},       {{4, 1, 0}, 410},   {{5, 0, 0}, 500},
        {{5, 9, 0}, 590},   {{3, 0, 0}, 300},       {{10, 0, 0}, 1000}, {{2, 1, 13}, 2113},
        {{5, 17, 0}, 5170}, {{10, 1, 200}, 101200},
    };
    for (const auto& [path, id] : cases)
        EXPECT_EQ(ReplyId(path), id) << path.text();
}

} // namespace
