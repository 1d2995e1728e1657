// What writing a whole configuration over the ECU's would change, without Qt.

#include "history/ConfigurationDiff.h"

#include "model/Nodes.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using ConfigurationDiff::Compare;
using ConfigurationDiff::Result;

// A known starting block: the defaults with 4 cylinders, a change-over speed of 1500, every map
// cell at 100 and the given channel count. Each case changes a copy, so every expected difference
// is measured from these values.
CONTROLLER_BLOCK ecuBlock(int channels)
{
    CONTROLLER_BLOCK b = CONTROLLER_DATA().Block();
    b.ENGINE_No_Cylinders = 4;
    b.CHANGE_OVER_RPM_ON = 1500;
    for (uint16_t& cell : b.Map)
        cell = 100;
    b.ECU_Channel_Count = uint8_t(channels);
    return b;
}

// Each setting difference is flattened to "name before -> after unit". The space before the unit
// is added only when there is a unit, so a change without one ends at its after value with no
// trailing blank.
std::vector<std::string> names(const Result& r)
{
    std::vector<std::string> out;
    for (const VisitRules::Difference& d : r.settings)
        out.push_back(d.name + " " + d.before + " -> " + d.after + (d.unit.empty() ? "" : " ") +
                      d.unit);
    return out;
}

TEST(ConfigurationDiffTest, OnlyTheGroupsThatDifferAreSentAndWhatCannotBeHeldIsNamed)
{
    struct Case
    {
        const char* what;
        int channels;
        std::function<void(CONTROLLER_BLOCK&)> change;
        std::vector<std::string> settings;
        int cells;
        std::vector<NodePath> nodes;
        // True when Compare must refuse a value. Line-up with nodes: a refused case still lists
        // the node, but Sendable is false.
        bool refused;
    } cases[] = {
        {"nothing", 8, [](CONTROLLER_BLOCK&) {}, {}, 0, {}, false},
        // Not settings of groups 1 and 2: never a reason to write them.
        {"live values, identity and the bytes between fields", 8,
         [](CONTROLLER_BLOCK& b) {
             b.RPM = 900;
             b.ECU_Serial_Number = 1;
             b.gap1 = 7;
             b.gap41[1] = 3;
         },
         {}, 0, {}, false},
        {"six cylinders on an eight-channel ECU", 8,
         [](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = 6; },
         {"number of cylinders 4 -> 6"}, 0, {Nodes::Configuration}, false},
        {"six cylinders on a four-channel ECU", 4,
         [](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = 6; },
         {"number of cylinders 4 -> 6"}, 0, {Nodes::Configuration}, true},
        {"half the map 20 % lower", 8,
         [](CONTROLLER_BLOCK& b) {
             // 45 cells from 100 to 80 touch only the calibration group. No named setting changes,
             // so settings stays empty and changedCells is 45.
             for (int i = 0; i < 45; ++i)
                 b.Map[i] = 80;
         },
         {}, 45, {Nodes::Calibration}, false},
        {"a change-over speed and a cell", 8,
         [](CONTROLLER_BLOCK& b) {
             b.CHANGE_OVER_RPM_ON = 1600;
             b.ENGINE_No_Cylinders = 3;
             // Cell 89, the last of the 90 cells the half-map case implies, moved by 1: one
             // changed cell and the calibration node beside the two named settings.
             b.Map[89] = 101;
         },
         {"number of cylinders 4 -> 3",
          "change-over engine speed 1500 -> 1600 rpm"},
         1, {Nodes::Configuration, Nodes::Calibration}, false},
        // Bytes no screen names still make the group differ: restoring a visit puts them back.
        {"a reserved byte and the autocalibration run", 8,
         [](CONTROLLER_BLOCK& b) {
             b.ENGINE_Reserved_1_1_6 = 7;
             b.AUTOCALIBRATION_Phase = 3;
         },
         {ConfigurationDiff::OtherConfigurationValues + std::string("  -> "),
          ConfigurationDiff::OtherCalibrationValues + std::string("  -> ")},
         0, {Nodes::Configuration, Nodes::Calibration}, false},
    };
    // The expectations for unnamed bytes have empty before, after and unit, so names gives the
    // item name, a space, then " -> ": two spaces before the arrow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own blocks, so the ECU's channel count also decides the limits
        // Compare checks against.
        const CONTROLLER_BLOCK before = ecuBlock(c.channels);
        CONTROLLER_BLOCK after = before;
        c.change(after);
        // The channel count is passed separately from the blocks, as the caller knows it; the
        // refusal of six cylinders on four channels depends on it alone.
        const Result r = Compare(before, after, c.channels);
        EXPECT_EQ(names(r), c.settings);
        EXPECT_EQ(r.changedCells, c.cells);
        EXPECT_EQ(r.Nodes(), c.nodes);
        // Same holds exactly when no group needs writing, so the live values, identity and gap
        // bytes of the second case leave it true.
        EXPECT_EQ(r.Same(), c.nodes.empty());
        EXPECT_EQ(!r.refused.empty(), c.refused);
        // Sendable needs both a group to write and no refused value, which is why six cylinders on
        // four channels lists a node yet cannot be sent.
        EXPECT_EQ(r.Sendable(), !c.nodes.empty() && !c.refused);
    }
}

TEST(ConfigurationDiffTest, RefusedValuesAreNamedAsTheScreensNameThem)
{
    const CONTROLLER_BLOCK before = ecuBlock(4);
    CONTROLLER_BLOCK after = before;
    after.ENGINE_No_Cylinders = 6;
    after.LAMBDA_SENSOR_Type = 9;
    const Result r = Compare(before, after, 4);
    ASSERT_EQ(r.refused.size(), 2u);
    // A refusal names the field, its screen name in brackets, the value and the allowed range. The
    // channel-count clause appears only when the limit comes from this ECU.
    EXPECT_EQ(r.refused[0].text(),
              "ENGINE_No_Cylinders (number of cylinders): 6 is outside 1 to 4, what this ECU "
              "with 4 channels allows");
    // The lambda probe limit of 0 to 6 does not depend on channels, so its text has no ECU clause.
    EXPECT_EQ(r.refused[1].text(), "LAMBDA_SENSOR_Type (lambda probe): 9 is outside 0 to 6");
    // An ECU not yet identified is held to what any ECU allows.
    EXPECT_EQ(Compare(before, after, 0).refused.size(), 1u);
}

TEST(ConfigurationDiffTest, EachCellIsShadedBySizeAndSignOfItsChange)
{
    struct
    {
        uint16_t before, after;
        int shade;
    } cases[] = {
        {100, 100, 0}, {100, 104, 1},  {100, 105, 2},  {100, 114, 2}, {100, 115, 3},
        {100, 97, -1}, {100, 95, -2},  {100, 86, -2},  {100, 80, -3}, {0, 1, 3},
        {1, 0, -3},    {200, 209, 1},  {200, 210, 2},  {65535, 0, -3},
    };
    // By the table, the shade bounds sit at 5% and 15% of the before value in either direction.
    // 104 is +4% and gives 1; 105 is +5% and gives 2; 115 is +15% and gives 3. 200 to 209 is
    // +4.5%, still 1. Any change from or to 0 gives the full ±3.
    for (const auto& c : cases)
        EXPECT_EQ(ConfigurationDiff::CellShade(c.before, c.after), c.shade)
            << c.before << " -> " << c.after;

    const CONTROLLER_BLOCK before = ecuBlock(8);
    CONTROLLER_BLOCK after = before;
    after.Map[7] = 120;
    const Result r = Compare(before, after, 8);
    // Cell 7 goes from 100 to 120, +20%, past 15%, so shade 3. Its neighbour, untouched, stays 0.
    EXPECT_EQ(r.cells[7].before, 100);
    EXPECT_EQ(r.cells[7].after, 120);
    EXPECT_EQ(r.cells[7].shade, 3);
    EXPECT_EQ(r.cells[8].shade, 0);
}

TEST(ConfigurationDiffTest, AStoredConfigurationGoesOverACopyOfTheBlockOnlyWhenWhole)
{
    CONTROLLER_BLOCK ecu = ecuBlock(8);
    ecu.ECU_Serial_Number = 77;
    CONTROLLER_BLOCK visit = ecu;
    visit.ENGINE_No_Cylinders = 6;
    visit.ECU_Serial_Number = 1;
    CONTROLLER_BLOCK out{};
    // BlockOf lays the stored configuration bytes over a copy of the ECU's block. The cylinder
    // count comes from the visit (6), while the serial number stays the ECU's (77, not the visit's
    // 1).
    ASSERT_TRUE(ConfigurationDiff::BlockOf(VisitRules::ConfigurationOf(visit), ecu, &out));
    EXPECT_EQ(out.ENGINE_No_Cylinders, 6);
    EXPECT_EQ(out.ECU_Serial_Number, 77u) << "the identity stays the ECU's";
    VisitRules::Bytes shorter = VisitRules::ConfigurationOf(visit);
    // One byte short is not a whole configuration: BlockOf returns false and leaves out unchanged.
    shorter.pop_back();
    out = CONTROLLER_BLOCK{};
    EXPECT_FALSE(ConfigurationDiff::BlockOf(shorter, ecu, &out));
    EXPECT_EQ(out.ENGINE_No_Cylinders, 0) << "left as it was";
}

} // namespace

namespace {

// Two of five differing settings and the map left out: only the other three reach the block
// that is sent.
TEST(ConfigurationDiffTest, ItemsLeftOutKeepTheEcusValues)
{
    const CONTROLLER_BLOCK ecu = ecuBlock(8);
    CONTROLLER_BLOCK file = ecu;
    file.ENGINE_No_Cylinders = 6;
    // Five settings across both groups plus one map cell give the second and fourth positions real
    // settings to drop.
    file.ENGINE_Dispacement = uint16_t(ecu.ENGINE_Dispacement + 100);
    file.CHANGE_OVER_RPM_ON = 1700;
    file.CHANGE_OVER_Pressure_ON = uint8_t(ecu.CHANGE_OVER_Pressure_ON + 5);
    file.TPS_SENSOR_Min = uint8_t(ecu.TPS_SENSOR_Min + 9);
    file.Map[4] = 120;
    const Result diff = Compare(ecu, file, 8);
    // On failure the message prints the five names, so a changed order in Compare shows at once.
    ASSERT_EQ(diff.settings.size(), 5u) << ::testing::PrintToString(names(diff));

    // leftOut is indexed like diff.settings; true means keep the ECU's value for that setting.
    std::vector<bool> leftOut(diff.settings.size());
    leftOut[1] = leftOut[3] = true;
    // With the last argument true the map is left out too (changedCells is 0 below). With false
    // and no flags, the file's cell value 120 is taken.
    const CONTROLLER_BLOCK chosen = ConfigurationDiff::Chosen(ecu, file, leftOut, true);
    const Result sent = Compare(ecu, chosen, 8);
    ASSERT_EQ(sent.settings.size(), 3u);
    // The kept settings keep their order: the sent positions 0, 1 and 2 are the diff's 0, 2 and 4.
    EXPECT_EQ(sent.settings[0].name, diff.settings[0].name);
    EXPECT_EQ(sent.settings[1].name, diff.settings[2].name);
    EXPECT_EQ(sent.settings[2].name, diff.settings[4].name);
    EXPECT_EQ(sent.changedCells, 0) << "the map was left out";
    EXPECT_FALSE(sent.calibrationDiffers && sent.settings.empty());
    EXPECT_EQ(ConfigurationDiff::Chosen(ecu, file, {}, false).Map[4], 120);
}

} // namespace
