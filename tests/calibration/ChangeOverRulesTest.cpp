#include "calibration/ChangeOverRules.h"

#include "model/Controller_data.h"
#include "model/ParameterCatalogue.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ChangeOverRules;

CONTROLLER_BLOCK defaults()
{
    CONTROLLER_DATA data;
    return data.Block();
}

const ParameterInfo& field(const char* name)
{
    return *FindParameter(name);
}

const uint8_t* bytes(const CONTROLLER_BLOCK& block)
{
    return reinterpret_cast<const uint8_t*>(&block);
}

// Every order rule of the change-over thresholds, on the defaults (rail and reducer ON 30 /
// OFF 10, pressure ON 80 / OFF 30): refused with the words the page shows and the limit as
// the partner's list writes it, or let through. Equal to the limit is refused both ways.
TEST(ChangeOverRefusal, OrderRulesHoldEachThresholdAgainstItsPartner)
{
    struct Case
    {
        const char* field;
        long long value;
        const char* message; // "" when the value passes
        const char* limit;
    };
    const char* const More = "Value must be greater than ";
    const char* const Less = "Value must be less than ";
    const Case cases[] = {
        {"CHANGE_OVER_Rail_Temperature_ON", 5, More, "10 \u00B0C"},
        {"CHANGE_OVER_Rail_Temperature_ON", 10, More, "10 \u00B0C"},
        {"CHANGE_OVER_Rail_Temperature_ON", 15, "", ""},
        {"CHANGE_OVER_Rail_Temperature_OFF", 40, Less, "30 \u00B0C"},
        {"CHANGE_OVER_Rail_Temperature_OFF", 30, Less, "30 \u00B0C"},
        {"CHANGE_OVER_Rail_Temperature_OFF", 15, "", ""},
        {"CHANGE_OVER_Reducer_Temperature_ON", 10, More, "10 \u00B0C"},
        {"CHANGE_OVER_Reducer_Temperature_ON", 70, "", ""},
        {"CHANGE_OVER_Reducer_Temperature_OFF", 30, Less, "30 \u00B0C"},
        {"CHANGE_OVER_Reducer_Temperature_OFF", 1, "", ""},
        {"CHANGE_OVER_Pressure_OFF", 80, Less, "0,80 bar"},
        {"CHANGE_OVER_Pressure_OFF", 50, "", ""},
        {"CHANGE_OVER_Pressure_ON", 30, More, "0,30 bar"},
        {"CHANGE_OVER_Pressure_ON", 110, "", ""},
        // The speeds and the delay keep no order with another setting.
        {"CHANGE_OVER_RPM_ON", 200, "", ""},
        {"CHANGE_OVER_RPM_OFF", 3000, "", ""},
        {"CHANGE_OVER_Petrol_to_gas_delay", 0, "", ""},
    };
    const CONTROLLER_BLOCK block = defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        const std::optional<Refusal> refusal = RefuseValue(field(c.field), bytes(block), c.value);
        ASSERT_EQ(refusal.has_value(), *c.message != 0);
        if (refusal) {
            EXPECT_EQ(refusal->message, c.message);
            EXPECT_EQ(LimitText(*refusal), c.limit);
        }
    }
}

// The limit is the partner's value now in the block, written with the partner's decimals.
TEST(ChangeOverRefusal, LimitFollowsThePartnersValueWithItsDecimals)
{
    CONTROLLER_BLOCK block = defaults();
    block.CHANGE_OVER_Pressure_ON = 50;
    const auto refusal = RefuseValue(field("CHANGE_OVER_Pressure_OFF"), bytes(block), 50);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(LimitText(*refusal), "0,50 bar");
    EXPECT_FALSE(RefuseValue(field("CHANGE_OVER_Pressure_OFF"), bytes(block), 40).has_value());
}

// What each change-over list shows, item by item, with the decimal comma.
TEST(ChangeOverLists, ItemsAreTheCataloguesValuesAsTheListsWriteThem)
{
    const std::vector<std::string> temperaturesOn = {"5",  "10", "15", "20", "25",
                                                     "30", "40", "50", "60", "70"};
    const std::pair<const char*, std::vector<std::string>> lists[] = {
        {"CHANGE_OVER_RPM_OFF", {"200", "300", "400", "500", "600"}},
        {"CHANGE_OVER_RPM_Cut_Off", {"5000", "5500", "6000", "6500", "7000", "7500", "8000"}},
        {"CHANGE_OVER_Rail_Temperature_ON", temperaturesOn},
        {"CHANGE_OVER_Reducer_Temperature_ON", temperaturesOn},
        {"CHANGE_OVER_Rail_Temperature_OFF", {"1", "5", "10", "15"}},
        {"CHANGE_OVER_Reducer_Temperature_OFF", {"1", "5", "10", "15"}},
        {"CHANGE_OVER_Pressure_OFF", {"0,20", "0,30", "0,40", "0,50", "0,60"}},
        {"CHANGE_OVER_Pressure_ON", {"0,50", "0,60", "0,70", "0,80", "0,90", "1,00", "1,10"}},
        {"CHANGE_OVER_Petrol_to_gas_delay",
         {"0,0", "0,5", "1,0", "2,0", "3,0", "4,0", "5,0", "10,0", "15,0", "20,0", "30,0", "60,0"}},
    };
    for (const auto& [name, expected] : lists) {
        SCOPED_TRACE(name);
        const ListedValues list = ListValues(field(name), 8, 0);
        std::vector<std::string> items;
        for (int i = 0; i < list.count; ++i)
            items.push_back(ListText(field(name), list.At(i)));
        EXPECT_EQ(items, expected);
        EXPECT_TRUE(list.keepsUnlisted);
    }
    const ListedValues rpmOn = ListValues(field("CHANGE_OVER_RPM_ON"), 8, 0);
    EXPECT_EQ(rpmOn.count, 21);
    EXPECT_EQ(rpmOn.At(0), 1000);
    EXPECT_EQ(rpmOn.At(20), 3000);
    // The configuration lists show an unlisted value as no item.
    EXPECT_FALSE(ListValues(field("ENGINE_Nozzle_Diameter"), 8, 0).keepsUnlisted);
}

// A stored value finds the item that writes it the same way; one no item writes is kept as
// the value the list writes (half up), so picking it again stores that.
TEST(ChangeOverLists, StoredValuesMatchAsTheListWritesThem)
{
    struct Case
    {
        const char* field;
        long long stored;
        int index;
        long long shown;
        const char* text;
    };
    const Case cases[] = {
        {"CHANGE_OVER_Petrol_to_gas_delay", 1500, -1, 1500, "1,5"},
        {"CHANGE_OVER_Petrol_to_gas_delay", 1000, 2, 1000, "1,0"},
        {"CHANGE_OVER_Petrol_to_gas_delay", 1049, 2, 1000, "1,0"},
        {"CHANGE_OVER_Petrol_to_gas_delay", 1450, -1, 1500, "1,5"},
        {"CHANGE_OVER_Petrol_to_gas_delay", 1550, -1, 1600, "1,6"},
        {"CHANGE_OVER_Petrol_to_gas_delay", 60000, 11, 60000, "60,0"},
        {"CHANGE_OVER_Pressure_ON", 105, -1, 105, "1,05"},
        {"CHANGE_OVER_Pressure_ON", 110, 6, 110, "1,10"},
        {"CHANGE_OVER_RPM_ON", 1750, -1, 1750, "1750"},
        {"CHANGE_OVER_RPM_ON", 1700, 7, 1700, "1700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.stored));
        const ListedValues list = ListValues(field(c.field), 8, 0);
        EXPECT_EQ(ListIndex(list, c.stored), c.index);
        EXPECT_EQ(list.AsShown(c.stored), c.shown);
        EXPECT_EQ(ListText(field(c.field), list.AsShown(c.stored)), c.text);
    }
}

TEST(Overlap, ByteAndValuesBothWays)
{
    EXPECT_EQ(OverlapByte(-5, 5), 0x2C);
    EXPECT_EQ(OverlapByte(0, 0), 0x77);
    EXPECT_EQ(OverlapByte(5, -5), 0xC2);
    EXPECT_EQ(OverlapValues(0x2C), std::make_pair(-5, 5));
    EXPECT_EQ(OverlapValues(0x77), std::make_pair(0, 0));
    // The catalogue's pair is this byte, in two lists of -5 to 5 cycles.
    const NumberPair* pair = PairOf(field("CHANGE_OVER_Overlapping_Time"));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->join(-5, 5), 0x2C);
    EXPECT_EQ(pair->split(0x2C), std::make_pair(-5, 5));
    EXPECT_EQ(pair->each.count, 11);
    EXPECT_EQ(pair->each.At(0), -5);
    EXPECT_EQ(pair->each.At(10), 5);
    EXPECT_EQ(ListIndex(pair->each, -7), -1);
    EXPECT_EQ(ListIndex(pair->each, 8), -1);
    EXPECT_EQ(PairOf(field("CHANGE_OVER_Type_of_ChangeOver")), nullptr);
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
