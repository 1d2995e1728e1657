/*
 * Describes the controller's 1160-byte settings block as groups of nodes of leaves (offset, width)
 * and sets its defaults. A NodePath a.b.c picks group a, node b and leaf c, with 0 meaning all of
 * that level. walkPath resolves a path against the tables and drives four operations:
 * SerializeNode copies leaves into the send buffer, ParseNode copies a reply into the block,
 * NodeSize adds widths and MarkNode sets covered bytes in a bitset. Bad path parts reach the
 * message sink only when serialising or parsing.
 */
#include "model/Controller_data.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace {

// A stretch of the block. Gaps between leaves belong to no leaf: byte 1 lies between {0, 1} and
// {2, 2}.
struct Leaf
{
    uint16_t offset;
    uint16_t width;
};

// A node of groups 1 and 2 has addressable leaves; every other node is a single leaf and
// ignores the third byte of the path.
struct Node
{
    std::span<const Leaf> leaves;
    bool ignoresLeafByte;
};

struct Group
{
    std::span<const Node> nodes;
    std::string_view badNodePrefix;
    std::string_view badNodeText;
    bool wholeGroupOnly; // groups 8-10: the second byte must be 0
};

constexpr std::string_view NoSuchNode = "Nie ma takiego węzła.";

// Leaves are listed in ascending offset order, and walkPath visits them in table order, which
// keeps frames ascending; leaf byte c picks entry c-1, so 1.1.6 is {8, 4}.
constexpr Leaf L11[] = {{0, 1}, {2, 2}, {4, 1}, {5, 1}, {6, 1}, {8, 4}};
constexpr Leaf L12[] = {{12, 1}, {13, 1}};
constexpr Leaf L13[] = {{14, 1}};
constexpr Leaf L14[] = {{15, 1}, {16, 1}, {17, 1}};
constexpr Leaf L15[] = {{18, 1}, {19, 1}, {20, 1}, {21, 1}};
constexpr Leaf L16[] = {{22, 1}};
constexpr Leaf L17[] = {{23, 1}, {24, 1}};
constexpr Leaf L18[] = {{26, 1}, {28, 2}, {30, 2}, {32, 2}, {34, 2},
                        {36, 1}, {37, 1}, {38, 2}, {40, 1}};
constexpr Node G1[] = {{L11, false}, {L12, false}, {L13, false}, {L14, false},
                       {L15, false}, {L16, false}, {L17, false}, {L18, false}};

constexpr Leaf L21[] = {{44, 2}, {46, 2}, {48, 2}, {50, 1}, {51, 1}, {52, 1}, {53, 1},
                        {54, 1}, {55, 1}, {56, 2}, {58, 2}, {60, 1}, {61, 1}};
constexpr Leaf L22[] = {{62, 180}};
constexpr Leaf L23[] = {{242, 2}};
constexpr Leaf L24[] = {{244, 1}, {246, 2}, {248, 2}, {250, 2}, {252, 2},
                        {254, 1}, {255, 1}, {256, 1}, {257, 1}, {258, 1},
                        {259, 1}, {260, 2}, {262, 2}, {264, 2}, {266, 2}};
// 2.3 ignores its leaf byte, so 2.3.5 resolves to offset 242 just as 2.3.0 does, where other
// group-2 nodes would report the bad leaf.
constexpr Node G2[] = {{L21, false}, {L22, false}, {L23, true}, {L24, false}};

// Groups 3 to 7: one leaf per node.
constexpr Leaf L3[] = {{268, 1}, {270, 2}, {272, 2}, {274, 2}, {276, 1}, {277, 1},
                       {278, 1}, {279, 1}, {280, 1}, {281, 1}, {282, 1}, {283, 1},
                       {284, 1}, {285, 1}, {286, 1}, {288, 2}, {290, 1}};
constexpr Leaf L4[] = {{292, 200}, {492, 1}, {493, 1}};
constexpr Leaf L5[] = {{496, 1}, {497, 1}, {500, 4}, {504, 1}, {505, 1},   {506, 22},
                       {528, 4}, {532, 4}, {536, 8}, {544, 8}, {552, 1},   {554, 2},
                       {556, 4}, {560, 1}, {561, 1}, {562, 1}, {563, 100}, {664, 4}};
constexpr Leaf L6[] = {{668, 1}, {669, 1}, {670, 2}, {672, 4}, {676, 4}, {680, 4}};
constexpr Leaf L7[] = {{684, 4}, {688, 8}, {696, 12}};
constexpr Leaf L8[] = {{708, 150}};
constexpr Leaf L9[] = {{858, 150}};
constexpr Leaf L10[] = {{1008, 150}};

// Each leaf of groups 3-7 becomes its own node that ignores the leaf byte, so 3.2.x is the 2 bytes
// at 270 whatever x is.
template <size_t N> constexpr std::array<Node, N> singleLeafNodes(const Leaf (&leaves)[N])
{
    std::array<Node, N> nodes{};
    for (size_t i = 0; i < N; ++i)
        nodes[i] = {std::span<const Leaf>(&leaves[i], 1), true};
    return nodes;
}

constexpr auto G3 = singleLeafNodes(L3);
constexpr auto G4 = singleLeafNodes(L4);
constexpr auto G5 = singleLeafNodes(L5);
constexpr auto G6 = singleLeafNodes(L6);
constexpr auto G7 = singleLeafNodes(L7);
constexpr Node G8[] = {{L8, true}};
constexpr Node G9[] = {{L9, true}};
constexpr Node G10[] = {{L10, true}};

constexpr Group Groups[] = {
    {G1, "1.0. ", NoSuchNode, false},
    {G2, "2.0. ", NoSuchNode, false},
    {G3, "3.0. ", NoSuchNode, false},
    {G4, "4.0. ", NoSuchNode, false},
    {G5, "5.0. ", NoSuchNode, false},
    {G6, "", "Nie ma takiego węzła. Symulation.", false},
    {G7, "", "Nie ma takiego węzła. Debug;", false},
    {G8, "", NoSuchNode, true},
    {G9, "", NoSuchNode, true},
    {G10, "", NoSuchNode, true},
};

// The one walk behind serialising, parsing and sizing: visits the path's leaves in
// ascending offset order and reports each part of the path that names nothing.
template <class Visit, class Report> void walkPath(NodePath p, Visit&& visit, Report&& report)
{
    // 0.x.x (all groups, 1141 bytes) does not fit the buffers, so it is refused whole.
    if (p.a == 0 || p.a > std::size(Groups)) {
        // Group 0 and groups past 10 stop before any visit, so sizes are 0 and nothing is copied.
        report(std::string_view(), NoSuchNode);
        return;
    }
    const Group& group = Groups[p.a - 1];

    auto walkNode = [&](size_t nodeIndex) {
        const Node& node = group.nodes[nodeIndex];
        // Leaf byte 0, or a node that ignores it, takes every leaf; 1.8.3 is {30, 2}.
        if (node.ignoresLeafByte || p.c == 0) {
            for (const Leaf& leaf : node.leaves)
                visit(leaf);
        } else if (p.c <= node.leaves.size()) {
            visit(node.leaves[p.c - 1]);
        } else {
            // The table holds no per-node prefix, so it is built from the numbers: 1.1.7 reports
            // "1.1. ".
            const std::string prefix =
                std::to_string(p.a) + '.' + std::to_string(nodeIndex + 1) + ". ";
            report(std::string_view(prefix), NoSuchNode);
        }
    };

    // Groups 8-10 have one node: 8.0.0 covers the 150 bytes at 708, while 8.1.0 is reported.
    if (group.wholeGroupOnly) {
        if (p.b != 0)
            report(group.badNodePrefix, group.badNodeText);
        else
            walkNode(0);
    } else if (p.b == 0) {
        // 4.0.0 visits 292 (200 bytes), 492 and 493, 202 bytes in all.
        for (size_t i = 0; i < group.nodes.size(); ++i)
            walkNode(i);
    } else if (p.b <= group.nodes.size()) {
        walkNode(p.b - 1);
    } else {
        report(group.badNodePrefix, group.badNodeText);
    }
}

} // namespace

CONTROLLER_DATA::CONTROLLER_DATA(MessageSink sink) : m_sink(std::move(sink))
{
    // Fields without a default stay cleared (the block is value-initialised).
    CONTROLLER_BLOCK& b = m_block;
    b.ENGINE_No_Cylinders = 4;
    b.ENGINE_Dispacement = 1600;
    b.ENGINE_Type = 0;
    b.ENGINE_Nozzle_Diameter = 40;
    b.ENGINE_Injection_Type = 0;
    b.ENGINE_Reserved_1_1_6 = 0;
    b.RPM_SENSOR_Type = 0;
    b.RPM_SENSOR_Source = 1;
    b.LAMBDA_SENSOR_Type = 0;
    b.TPS_SENSOR_Min = 20;
    b.TPS_SENSOR_Max = 200;
    b.TPS_SENSOR_Connected = 0;
    b.GAS_LEVEL_SENSOR_Type = 0;
    b.GAS_LEVEL_SENSOR_Min = 20;
    b.GAS_LEVEL_SENSOR_Max = 150;
    b.GAS_LEVEL_SENSOR_Display = 0;
    b.PRESSURE_SENSOR_Type = 0;
    b.RED_TEMPERATURE_SENSOR = 0;
    b.RAIL_TEMPERATURE_SENSOR = 0;
    b.INJECTOR = 1;
    b.INJECTOR_Opening_Time = 1000;
    b.INJECTOR_Closing_Time = 200;
    b.INJECTOR_Gas_Delay = 2000;
    b.INJECTOR_Peak_Time = 3000;
    b.INJECTOR_Holding_Mode = 0;
    b.INJECTOR_Holding_Duty = 50;
    b.INJECTOR_Holding_Current = 1000;
    b.INJECTOR_Resistance = 160;

    b.CHANGE_OVER_RPM_ON = 1800;
    b.CHANGE_OVER_RPM_OFF = 400;
    b.CHANGE_OVER_RPM_Cut_Off = 6000;
    b.CHANGE_OVER_Rail_Temperature_ON = 30;
    b.CHANGE_OVER_Rail_Temperature_OFF = 10;
    b.CHANGE_OVER_Reducer_Temperature_ON = 30;
    b.CHANGE_OVER_Reducer_Temperature_OFF = 10;
    b.CHANGE_OVER_Pressure_OFF = 30;
    b.CHANGE_OVER_Pressure_ON = 80;
    b.CHANGE_OVER_Petrol_to_gas_delay = 1000;
    b.CHANGE_OVER_Max_gas_Injection_Time = 60000;
    b.CHANGE_OVER_Type_of_ChangeOver = 0;
    b.CHANGE_OVER_Overlapping_Time = DefaultOverlappingTime;
    std::fill(std::begin(b.Map), std::end(b.Map), NeutralCell);
    b.Injection_Offset = 1000;
    b.AUTOCALIBRATION_Mode = 0;
    b.AUTOCALIBRATION_Petrol_Time = 1000;
    b.AUTOCALIBRATION_Reserved_2_4_3 = 1000;
    b.AUTOCALIBRATION_Engine_Base = 1200;
    b.AUTOCALIBRATION_Reserved_2_4_5 = 1200;
    b.AUTOCALIBRATION_Phase = 0;
    const uint8_t reserved247[] = {140, 100, 100, 60, 60};
    std::copy(std::begin(reserved247), std::end(reserved247), b.AUTOCALIBRATION_Reserved_2_4_7);
    b.AUTOCALIBRATION_Reserved_2_4_12 = 0;
    b.AUTOCALIBRATION_k = 1024;
    b.AUTOCALIBRATION_Reserved_2_4_14 = 1024;
    b.AUTOCALIBRATION_RPM = 0;

    b.Ster = 1;
    b.ERROR_Delete = 0;
    b.TEST_Element = 255;

    b.SIM_1 = 1;
    b.SIM_2 = 20;
    b.SIM_3 = 2000;
    b.SIM_4 = 10000;
    b.SIM_5 = 0;
}

int32_t CONTROLLER_DATA::SerializeNode(NodePath path)
{
    // m_direction is 0 after serialising and 1 after parsing.
    m_byteCount = 0;
    m_direction = 0;
    walkPath(
        path,
        [this, full = false](const Leaf& leaf) mutable {
            // The count is what the buffer holds: a leaf that does not fit ends the node, so
            // no frame ever carries bytes that were not copied.
            full = full || m_byteCount + leaf.width > SerializeBufferSize;
            // Once one leaf overflows, later leaves are skipped even if they would fit, so the
            // frame is always a prefix of the node in block order.
            if (full)
                return;
            std::memcpy(m_serialize.data() + m_byteCount, Bytes() + leaf.offset, leaf.width);
            m_byteCount += leaf.width;
        },
        [this](std::string_view prefix, std::string_view text) {
            if (m_sink)
                m_sink(prefix, text);
        });
    // Bytes copied: 0 for any reported path, and possibly less than NodeSize for a large node.
    return m_byteCount;
}

void CONTROLLER_DATA::ParseNode(NodePath path, const uint8_t* source, size_t length)
{
    // A reply longer than the parse buffer is cut to its size; received bounds every copy below.
    const size_t received = std::min(length, m_parse.size());
    if (received > 0)
        std::memcpy(m_parse.data(), source, received);
    m_byteCount = 0;
    m_direction = 1;
    walkPath(
        path,
        [this, received](const Leaf& leaf) {
            // Only bytes that arrived are copied: a short reply leaves the rest unchanged
            // instead of filling it from whatever the parse buffer held before.
            const size_t start = static_cast<size_t>(m_byteCount);
            if (start < received) {
                const size_t n = std::min<size_t>(leaf.width, received - start);
                std::memcpy(Bytes() + leaf.offset, m_parse.data() + start, n);
            }
            // The position advances by the full width even when a leaf is only partly copied, so
            // leaves keep their place: with 3 bytes received and leaves of widths 2 and 2, the
            // second gets one byte and keeps its old second byte.
            m_byteCount += leaf.width;
        },
        [this](std::string_view prefix, std::string_view text) {
            if (m_sink)
                m_sink(prefix, text);
        });
}

int CONTROLLER_DATA::NodeSize(NodePath path)
{
    int size = 0;
    walkPath(
        path, [&size](const Leaf& leaf) { size += leaf.width; },
        [](std::string_view, std::string_view) {});
    // Unlike SerializeNode's count, this sum is not limited by SerializeBufferSize.
    return size;
}

void CONTROLLER_DATA::MarkNode(NodePath path, std::bitset<1160>& bytes)
{
    static_assert(BlockSize == 1160);
    walkPath(
        path,
        [&bytes](const Leaf& leaf) {
            // Bits already set stay set, so several paths can be marked into one bitset; a bad
            // path marks nothing.
            for (size_t i = leaf.offset; i < size_t(leaf.offset) + leaf.width; ++i)
                bytes.set(i);
        },
        [](std::string_view, std::string_view) {});
}
