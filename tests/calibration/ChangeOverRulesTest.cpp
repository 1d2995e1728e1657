#include "calibration/ChangeOverRules.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace ChangeOverRules;

CONTROLLER_BLOCK defaults()
{
    CONTROLLER_DATA data;
    return data.Block();
}

bool sameExcept(const CONTROLLER_BLOCK& a, const CONTROLLER_BLOCK& b, size_t offset, size_t size)
{
    auto* pa = reinterpret_cast<const uint8_t*>(&a);
    auto* pb = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof a; ++i)
        if ((i < offset || i >= offset + size) && pa[i] != pb[i])
            return false;
    return true;
}

// Every list choice: what the block holds afterwards, which node goes out, or which
// message refuses it (and then nothing in the block changed).
TEST(ChangeOverChoice, StoresSendsOrRefusesByTheOrderRules)
{
    struct Case
    {
        Setting setting;
        const char* text;
        bool accepted;
        NodePath node;
        size_t offset;
        size_t width;
        unsigned stored;
        const char* message;
        double limit;
        const char* unit;
    };
    const char* const More = "Value must be greater than ";
    const char* const Less = "Value must be less than ";
    const char* const Deg = "\u00B0C";
    // Defaults: rail 30/10, reducer 30/10, pressure OFF 30 / ON 80.
    const Case cases[] = {
        {Setting::RpmOn, "1700", true, {2, 1, 1}, 44, 2, 1700, "", 0, ""},
        {Setting::RpmOff, "600", true, {2, 1, 2}, 46, 2, 600, "", 0, ""},
        {Setting::MaxRpmOnGas, "7500", true, {2, 1, 3}, 48, 2, 7500, "", 0, ""},
        {Setting::GasTempOn, "5", false, {}, 50, 1, 30, More, 10, Deg},
        {Setting::GasTempOn, "10", false, {}, 50, 1, 30, More, 10, Deg},
        {Setting::GasTempOn, "15", true, {2, 1, 4}, 50, 1, 15, "", 0, ""},
        {Setting::GasTempOff, "40", false, {}, 51, 1, 10, Less, 30, Deg},
        {Setting::GasTempOff, "15", true, {2, 1, 5}, 51, 1, 15, "", 0, ""},
        {Setting::ReducerTempOn, "10", false, {}, 52, 1, 30, More, 10, Deg},
        {Setting::ReducerTempOn, "70", true, {2, 1, 6}, 52, 1, 70, "", 0, ""},
        {Setting::ReducerTempOff, "30", false, {}, 53, 1, 10, Less, 30, Deg},
        {Setting::ReducerTempOff, "1", true, {2, 1, 7}, 53, 1, 1, "", 0, ""},
        {Setting::PressureOff, "0,80", false, {}, 54, 1, 30, Less, 0.8, "bar"},
        {Setting::PressureOff, "0,50", true, {2, 1, 8}, 54, 1, 50, "", 0, ""},
        {Setting::PressureOn, "0,30", false, {}, 55, 1, 80, More, 0.3, "bar"},
        {Setting::PressureOn, "1,10", true, {2, 1, 9}, 55, 1, 110, "", 0, ""},
        {Setting::PressureOn, "1,05", true, {2, 1, 9}, 55, 1, 105, "", 0, ""},
        {Setting::Delay, "0,5", true, {2, 1, 10}, 56, 2, 500, "", 0, ""},
        {Setting::Delay, "60,0", true, {2, 1, 10}, 56, 2, 60000, "", 0, ""},
        {Setting::Delay, "1,5", true, {2, 1, 10}, 56, 2, 1500, "", 0, ""},
        {Setting::RpmOn, "", false, {}, 44, 2, 1800, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CONTROLLER_BLOCK block = defaults();
        const CONTROLLER_BLOCK before = block;
        Edit edit = Choose(block, c.setting, c.text);
        EXPECT_EQ(edit.accepted, c.accepted);
        EXPECT_EQ(edit.node, c.node);
        EXPECT_EQ(edit.message, c.message);
        EXPECT_DOUBLE_EQ(edit.limit, c.limit);
        EXPECT_EQ(edit.unit, c.unit);
        unsigned stored = 0;
        std::memcpy(&stored, reinterpret_cast<const uint8_t*>(&block) + c.offset, c.width);
        EXPECT_EQ(stored, c.stored);
        EXPECT_TRUE(sameExcept(before, block, c.offset, c.width));
        if (!c.accepted) {
            EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
        }
    }
}

TEST(ChangeOverChoice, PressureOffEqualToOnIsRefusedWithTwoDecimals)
{
    CONTROLLER_BLOCK block = defaults();
    block.CHANGE_OVER_Pressure_ON = 50;
    Edit refused = Choose(block, Setting::PressureOff, "0,50");
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.message, "Value must be less than ");
    EXPECT_DOUBLE_EQ(refused.limit, 0.5);
    EXPECT_EQ(refused.decimals, 2);
    EXPECT_EQ(LimitText(refused), "0,50 bar");
    EXPECT_TRUE(Choose(block, Setting::PressureOff, "0,40").accepted);
    EXPECT_EQ(block.CHANGE_OVER_Pressure_OFF, 40);
}

TEST(ChangeOverText, BlockValuesShowWithADecimalComma)
{
    CONTROLLER_BLOCK block = defaults();
    block.CHANGE_OVER_RPM_ON = 1750;
    block.CHANGE_OVER_Pressure_ON = 105;
    block.CHANGE_OVER_Pressure_OFF = 20;
    block.CHANGE_OVER_Petrol_to_gas_delay = 1500;
    EXPECT_EQ(ValueText(Setting::RpmOn, block), "1750");
    EXPECT_EQ(ValueText(Setting::PressureOn, block), "1,05");
    EXPECT_EQ(ValueText(Setting::PressureOff, block), "0,20");
    EXPECT_EQ(ValueText(Setting::Delay, block), "1,5");
    EXPECT_EQ(ValueText(Setting::GasTempOff, block), "10");
    block.CHANGE_OVER_Petrol_to_gas_delay = 0;
    EXPECT_EQ(ValueText(Setting::Delay, block), "0,0");
    block.CHANGE_OVER_Petrol_to_gas_delay = 60000;
    EXPECT_EQ(ValueText(Setting::Delay, block), "60,0");
    // Every fixed item is the text of the value it stores, so a stored value finds its item.
    for (Setting s : AllSettings)
        for (const std::string& item : Items(s)) {
            CONTROLLER_BLOCK b{};
            b.CHANGE_OVER_Rail_Temperature_ON = b.CHANGE_OVER_Reducer_Temperature_ON = 255;
            b.CHANGE_OVER_Pressure_ON = 255;
            ASSERT_TRUE(Choose(b, s, item).accepted) << item;
            EXPECT_EQ(ValueText(s, b), item);
        }
}

TEST(ChangeOverText, DecimalTextsReadWithCommaOrPoint)
{
    EXPECT_DOUBLE_EQ(*ParseDecimal("0,50"), 0.5);
    EXPECT_DOUBLE_EQ(*ParseDecimal("2.5"), 2.5);
    EXPECT_FALSE(ParseDecimal("").has_value());
    EXPECT_FALSE(ParseDecimal("1,2,3").has_value());
    EXPECT_FALSE(ParseDecimal("x").has_value());
    EXPECT_EQ(FormatFixed(1550, 3, 1), "1,6");
    EXPECT_EQ(FormatFixed(7, 2, 2), "0,07");
}

TEST(Overlap, ByteAndValuesBothWays)
{
    EXPECT_EQ(OverlapByte(-5, 5), 0x2C);
    EXPECT_EQ(OverlapByte(0, 0), 0x77);
    EXPECT_EQ(OverlapByte(5, -5), 0xC2);
    EXPECT_EQ(OverlapValues(0x2C), std::make_pair(-5, 5));
    EXPECT_EQ(OverlapValues(0x77), std::make_pair(0, 0));
    CONTROLLER_BLOCK block = defaults();
    Edit edit = ChooseOverlap(block, "-5", "5");
    EXPECT_TRUE(edit.accepted);
    EXPECT_EQ(edit.node, (NodePath{2, 1, 13}));
    EXPECT_EQ(block.CHANGE_OVER_Overlapping_Time, 0x2C);
    EXPECT_FALSE(ChooseOverlap(block, "", "5").accepted);
    EXPECT_EQ(block.CHANGE_OVER_Overlapping_Time, 0x2C);
}

TEST(VersionRule, DirectionAndOverlapFromOneSixOnOrUnknown)
{
    EXPECT_FALSE(HasDirectionAndOverlap(10550));
    EXPECT_FALSE(HasDirectionAndOverlap(10599));
    EXPECT_TRUE(HasDirectionAndOverlap(10600));
    EXPECT_TRUE(HasDirectionAndOverlap(10650));
    EXPECT_TRUE(HasDirectionAndOverlap(0));
}

TEST(OperatingPoint, CellOfEngineSpeedAndPetrolTime)
{
    EXPECT_EQ(OperatingPointCell(850, 2500), (MapCell{2, 0}));
    EXPECT_EQ(OperatingPointCell(7200, 16000), (MapCell{14, 5}));
    EXPECT_EQ(OperatingPointCell(0, 0), (MapCell{0, 0}));
    EXPECT_EQ(OperatingPointCell(1000, 999), (MapCell{0, 1}));
    EXPECT_EQ(OperatingPointCell(4999, 14000), (MapCell{14, 4}));
}

} // namespace
