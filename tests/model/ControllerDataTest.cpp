/*
 * Tests the controller data block: its default contents, and the walk that turns a node path into
 * a payload or fills the block from a reply. A path names a group, a node and a leaf.
 * SerializeNode copies the node's bytes into SerializeBuffer and returns their count, and NodeSize
 * gives the same count without a data object. ParseNode writes reply bytes back along the same
 * walk. Fixture collects the messages, so the tests can check that a path naming nothing reports
 * once, with the prefix of its valid part, in both directions.
 */
#include "model/Controller_data.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Message
{
    std::string prefix;
    std::string text;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Message& m)
{
    return os << '"' << m.prefix << "\" + \"" << m.text << '"';
}

// A data object whose messages are collected instead of shown.
struct Fixture
{
    std::vector<Message> messages;
    // The callback captures this, so messages must be declared before data. A copied Fixture would
    // still write into the original's vector.
    CONTROLLER_DATA data{[this](std::string_view prefix, std::string_view text) {
        messages.push_back({std::string(prefix), std::string(text)});
    }};
};

// The two bytes are read with memcpy, so any offset can be read; the value is in host byte order.
uint16_t u16At(const CONTROLLER_DATA& d, int offset)
{
    uint16_t v;
    std::memcpy(&v, d.Bytes() + offset, 2);
    return v;
}

TEST(ControllerData, FreshObjectHoldsDefaults)
{
    CONTROLLER_DATA d;
    EXPECT_EQ(d.Bytes()[0], 4);
    EXPECT_EQ(u16At(d, 2), 1600);
    // The 90 map entries of 100 take two bytes each from offset 62, ending at 241.
    for (int i = 0; i < 90; ++i)
        ASSERT_EQ(u16At(d, 62 + 2 * i), 100) << "map entry " << i;
    EXPECT_EQ(u16At(d, 242), 1000);
    EXPECT_EQ(d.Bytes()[493], 255);
    EXPECT_EQ(u16At(d, 58), 60000);
    EXPECT_EQ(d.Bytes()[61], 119);
    const uint8_t reserved247[] = {140, 100, 100, 60, 60};
    EXPECT_EQ(std::memcmp(d.Bytes() + 255, reserved247, 5), 0);
    EXPECT_EQ(d.Block().SIM_4, 10000u);
    // Fields without a default start cleared.
    for (int offset : {292, 491, 497, 506, 536, 543, 563, 684, 708, 1157})
        EXPECT_EQ(d.Bytes()[offset], 0) << "offset " << offset;
}

struct SizeCase
{
    NodePath path;
    int size;
    int firstOffset; // block offset of the first serialised byte
};

TEST(Walk, NodeSizesAndStartOffsets)
{
    // Each case gives a path, its byte count and the offset of its first serialised byte; a zero
    // node or leaf means the whole group or node. Counts can be smaller than the span covered:
    // group 1 sends 37 bytes from offsets 0 to 43, and node 1.1 sends 10 bytes even though 1.2
    // starts at 12. For a node with a single leaf, the leaf is ignored, so 2.3.9 sizes like 2.3.0.
    const SizeCase cases[] = {
        {{1, 0, 0}, 37, 0},   {{1, 1, 0}, 10, 0},    {{1, 2, 0}, 2, 12},    {{1, 3, 0}, 1, 14},
        {{1, 4, 0}, 3, 15},   {{1, 5, 0}, 4, 18},    {{1, 6, 0}, 1, 22},    {{1, 7, 0}, 2, 23},
        {{1, 8, 0}, 14, 26},  {{1, 8, 9}, 1, 40},    {{2, 0, 0}, 223, 44},  {{2, 1, 0}, 18, 44},
        {{2, 1, 13}, 1, 61},  {{2, 2, 0}, 180, 62},  {{2, 2, 1}, 180, 62},  {{2, 3, 0}, 2, 242},
        {{2, 3, 9}, 2, 242},  {{2, 4, 0}, 23, 244},  {{2, 4, 15}, 2, 266},  {{3, 0, 0}, 21, 268},
        {{3, 4, 7}, 2, 274},  {{3, 17, 0}, 1, 290},  {{4, 0, 0}, 202, 292}, {{4, 1, 0}, 200, 292},
        {{4, 3, 0}, 1, 493},  {{5, 0, 0}, 168, 496}, {{5, 18, 0}, 4, 664},  {{6, 0, 0}, 16, 668},
        {{7, 0, 0}, 24, 684}, {{8, 0, 0}, 150, 708}, {{9, 0, 7}, 150, 858}, {{10, 0, 0}, 150, 1008},
    };
    CONTROLLER_DATA d;
    // The fill i*7+3 repeats only every 256 bytes, so the first byte sent identifies the offset
    // where the walk started.
    for (int i = 0; i < CONTROLLER_DATA::BlockSize; ++i)
        d.Bytes()[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.path.text());
        EXPECT_EQ(CONTROLLER_DATA::NodeSize(c.path), c.size);
        ASSERT_EQ(d.SerializeNode(c.path), c.size);
        EXPECT_EQ(d.SerializeBuffer()[0], d.Bytes()[c.firstOffset]);
    }
}

TEST(Walk, MultiByteFieldsTravelLowByteFirst)
{
    CONTROLLER_DATA d;
    // 1.1.2 holds the default 1600, which is 0x0640, and it is sent as 0x40 then 0x06.
    ASSERT_EQ(d.SerializeNode({1, 1, 2}), 2);
    EXPECT_EQ(d.SerializeBuffer()[0], 0x40);
    EXPECT_EQ(d.SerializeBuffer()[1], 0x06);
}

TEST(Walk, LeafByteIgnoredInSingleLeafNodes)
{
    CONTROLLER_DATA d;
    d.Block().Petrol_inj = 0x1234;
    ASSERT_EQ(d.SerializeNode({3, 4, 7}), 2);
    EXPECT_EQ(d.SerializeBuffer()[0], 0x34);
    EXPECT_EQ(d.SerializeBuffer()[1], 0x12);
}

TEST(Walk, ParseIdentityNodeSkipsGaps)
{
    CONTROLLER_DATA d;
    // The gap bytes get a marker that parsing must leave alone. The payload holds 1 to 168, so
    // each block byte shows which walk position landed there.
    const int gaps[] = {498, 499, 553, 663};
    for (int g : gaps)
        d.Bytes()[g] = 0xAA;
    std::vector<uint8_t> payload(168);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i + 1);
    d.ParseNode({5, 0, 0}, payload.data(), payload.size());

    // Walk order: 496, 497, 500-552, 554-662, 664-667.
    EXPECT_EQ(d.Bytes()[496], 1);
    EXPECT_EQ(d.Bytes()[497], 2);
    EXPECT_EQ(d.Bytes()[500], 3);
    EXPECT_EQ(d.Bytes()[552], 55);
    EXPECT_EQ(d.Bytes()[554], 56);
    EXPECT_EQ(d.Bytes()[662], 164);
    EXPECT_EQ(d.Bytes()[664], 165);
    EXPECT_EQ(d.Bytes()[667], 168);
    for (int g : gaps)
        EXPECT_EQ(d.Bytes()[g], 0xAA) << "gap " << g;
    // And back again: the same bytes serialise to the same payload.
    ASSERT_EQ(d.SerializeNode({5, 0, 0}), 168);
    EXPECT_EQ(std::memcmp(d.SerializeBuffer(), payload.data(), 168), 0);
}

struct BadPathCase
{
    NodePath path;
    Message message;
    int size; // what the valid rest of the path still contributes
};

TEST(Walk, PathsNamingNothingReportOnceWithTheirPrefix)
{
    const std::string plain = "Nie ma takiego węzła.";
    // When the node is wrong the prefix keeps only the group, so 1.9.0 gives "1.0. ". When the
    // leaf is wrong it keeps group and node, so 1.1.7 gives "1.1. ". Paths in groups 6 to 10, and
    // in groups that do not exist, report with an empty prefix, and groups 6 and 7 add their own
    // text. Every bad path here sizes as 0.
    const BadPathCase cases[] = {
        {{1, 9, 0}, {"1.0. ", plain}, 0},
        {{1, 1, 7}, {"1.1. ", plain}, 0},
        {{1, 8, 10}, {"1.8. ", plain}, 0},
        {{2, 5, 0}, {"2.0. ", plain}, 0},
        {{2, 1, 14}, {"2.1. ", plain}, 0},
        {{2, 2, 2}, {"2.2. ", plain}, 0},
        {{2, 4, 16}, {"2.4. ", plain}, 0},
        {{3, 18, 0}, {"3.0. ", plain}, 0},
        {{4, 4, 0}, {"4.0. ", plain}, 0},
        {{5, 19, 0}, {"5.0. ", plain}, 0},
        {{6, 7, 0}, {"", "Nie ma takiego węzła. Symulation."}, 0},
        {{7, 4, 0}, {"", "Nie ma takiego węzła. Debug;"}, 0},
        {{8, 1, 0}, {"", plain}, 0},
        {{10, 255, 0}, {"", plain}, 0},
        {{11, 0, 0}, {"", plain}, 0},
        {{0, 0, 0}, {"", plain}, 0},
        {{0, 1, 1}, {"", plain}, 0},
    };
    for (const BadPathCase& c : cases) {
        SCOPED_TRACE(c.path.text());
        Fixture f;
        EXPECT_EQ(f.data.SerializeNode(c.path), c.size);
        ASSERT_EQ(f.messages.size(), 1u);
        EXPECT_EQ(f.messages[0], c.message);
        EXPECT_EQ(CONTROLLER_DATA::NodeSize(c.path), c.size);

        // A read reply for the same path reports the same and fills nothing.
        const CONTROLLER_BLOCK before = f.data.Block();
        std::vector<uint8_t> payload(200, 0x5A);
        f.data.ParseNode(c.path, payload.data(), payload.size());
        ASSERT_EQ(f.messages.size(), 2u);
        EXPECT_EQ(f.messages[1], c.message);
        // The whole block compares equal, so a bad path copies nothing from the 200-byte payload.
        EXPECT_EQ(std::memcmp(&before, &f.data.Block(), sizeof before), 0);
    }
}

TEST(Walk, ValidPathsAndSizingStaySilent)
{
    Fixture f;
    f.data.SerializeNode({2, 0, 0});
    f.data.SerializeNode({7, 3, 9});
    // NodeSize is called without a data object, so it has no callback to report through. It
    // returns a size even for a path that names nothing.
    CONTROLLER_DATA::NodeSize({1, 9, 0});
    EXPECT_TRUE(f.messages.empty());
}

TEST(Walk, ShortReplyFillsOnlyWhatItCarries)
{
    CONTROLLER_DATA d;
    // A full reply first leaves its bytes in the parse buffer.
    std::vector<uint8_t> full(18, 0xEE);
    // The full reply leaves 0xEE in the parse buffer. The fields set next differ from it, so a
    // stale buffer copied back would show.
    d.ParseNode({2, 1, 0}, full.data(), full.size());
    d.Block().CHANGE_OVER_RPM_Cut_Off = 6000;
    d.Block().CHANGE_OVER_Overlapping_Time = 119;
    d.Block().CHANGE_OVER_RPM_OFF = 400;

    // Then a reply that carries 2.1.1 and the low byte of 2.1.2 only.
    const uint8_t shortReply[] = {0x08, 0x07, 0x90};
    d.ParseNode({2, 1, 0}, shortReply, sizeof shortReply);
    EXPECT_EQ(d.Block().CHANGE_OVER_RPM_ON, 0x0708);
    // The reply ends inside CHANGE_OVER_RPM_OFF, so that field keeps its high byte and takes only
    // its low byte from the reply.
    EXPECT_EQ(d.Block().CHANGE_OVER_RPM_OFF, (400 & 0xFF00) | 0x90);
    EXPECT_EQ(d.Block().CHANGE_OVER_RPM_Cut_Off, 6000) << "stale parse buffer leaked";
    EXPECT_EQ(d.Block().CHANGE_OVER_Overlapping_Time, 119) << "stale parse buffer leaked";

    // An empty reply changes nothing at all.
    const CONTROLLER_BLOCK before = d.Block();
    // A null pointer with length 0 is accepted and copies nothing.
    d.ParseNode({2, 0, 0}, nullptr, 0);
    EXPECT_EQ(std::memcmp(&before, &d.Block(), sizeof before), 0);
}

TEST(Walk, OverlongReplyFillsOnlyTheNode)
{
    CONTROLLER_DATA d;
    const CONTROLLER_BLOCK before = d.Block();
    std::vector<uint8_t> reply(600, 0x33);
    // Node 3.2 is the two bytes at 270 and 271. The 600-byte reply fills only those, so everything
    // before and after them compares equal.
    d.ParseNode({3, 2, 0}, reply.data(), reply.size());
    EXPECT_EQ(d.Block().RPM, 0x3333);
    EXPECT_EQ(std::memcmp(&before, &d.Block(), 270), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&before) + 272, d.Bytes() + 272,
                          CONTROLLER_DATA::BlockSize - 272),
              0);
}

} // namespace

TEST(Walk, EveryGroupSerialisesWhole)
{
    // The count sent is the count copied: each group fits the buffer and comes over whole.
    CONTROLLER_DATA data;
    // For groups 1 to 10, each size must fit SerializeBufferSize, and SerializeNode must return
    // the full NodeSize, so no group is cut short when sent.
    for (uint8_t a = 1; a <= 10; ++a) {
        const NodePath group{a, 0, 0};
        EXPECT_LE(CONTROLLER_DATA::NodeSize(group), CONTROLLER_DATA::SerializeBufferSize);
        EXPECT_EQ(data.SerializeNode(group), CONTROLLER_DATA::NodeSize(group)) << int(a);
    }
}
