/*
 * Checks the parameter catalogue against the typed CONTROLLER_BLOCK and against the node walk of
 * CONTROLLER_DATA. A table of field names, offsets and sizes built with offsetof gives each block
 * byte an owning field. Every catalogue entry must then lie over its own field's bytes and over no
 * gap byte. A patterned block checks that serializing each entry's path yields exactly those
 * bytes, and that the widths in each group add up to the group's size. The remaining tests cover
 * lookup by name and by path, list values and list indices, bit masks, codes, display scales, and
 * reads and writes of single values.
 */
#include "model/ParameterCatalogue.h"

#include "model/Controller_data.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// One typed field: the member's name as text, its byte offset in the block, and its size in bytes.
struct Field
{
    const char* name;
    size_t offset;
    size_t size;
};

// The member name is turned into text, so entries compare directly with ParameterInfo::name.
// Offset and size come from the struct itself, so the table follows any layout change. For an
// array member such as Map, sizeof covers the whole array.
#define FIELD(x)                                                                                   \
    Field                                                                                          \
    {                                                                                              \
#x, offsetof(CONTROLLER_BLOCK, x), sizeof(CONTROLLER_BLOCK::x)                             \
    }

// Every leaf-carrying field of the typed view; the gap fields are left out on purpose.
const Field Fields[] = {
    FIELD(ENGINE_No_Cylinders),
    FIELD(ENGINE_Dispacement),
    FIELD(ENGINE_Type),
    FIELD(ENGINE_Nozzle_Diameter),
    FIELD(ENGINE_Injection_Type),
    FIELD(ENGINE_Reserved_1_1_6),
    FIELD(RPM_SENSOR_Type),
    FIELD(RPM_SENSOR_Source),
    FIELD(LAMBDA_SENSOR_Type),
    FIELD(TPS_SENSOR_Min),
    FIELD(TPS_SENSOR_Max),
    FIELD(TPS_SENSOR_Connected),
    FIELD(GAS_LEVEL_SENSOR_Type),
    FIELD(GAS_LEVEL_SENSOR_Min),
    FIELD(GAS_LEVEL_SENSOR_Max),
    FIELD(GAS_LEVEL_SENSOR_Display),
    FIELD(PRESSURE_SENSOR_Type),
    FIELD(RED_TEMPERATURE_SENSOR),
    FIELD(RAIL_TEMPERATURE_SENSOR),
    FIELD(INJECTOR),
    FIELD(INJECTOR_Opening_Time),
    FIELD(INJECTOR_Closing_Time),
    FIELD(INJECTOR_Gas_Delay),
    FIELD(INJECTOR_Peak_Time),
    FIELD(INJECTOR_Holding_Mode),
    FIELD(INJECTOR_Holding_Duty),
    FIELD(INJECTOR_Holding_Current),
    FIELD(INJECTOR_Resistance),
    FIELD(CHANGE_OVER_RPM_ON),
    FIELD(CHANGE_OVER_RPM_OFF),
    FIELD(CHANGE_OVER_RPM_Cut_Off),
    FIELD(CHANGE_OVER_Rail_Temperature_ON),
    FIELD(CHANGE_OVER_Rail_Temperature_OFF),
    FIELD(CHANGE_OVER_Reducer_Temperature_ON),
    FIELD(CHANGE_OVER_Reducer_Temperature_OFF),
    FIELD(CHANGE_OVER_Pressure_OFF),
    FIELD(CHANGE_OVER_Pressure_ON),
    FIELD(CHANGE_OVER_Petrol_to_gas_delay),
    FIELD(CHANGE_OVER_Max_gas_Injection_Time),
    FIELD(CHANGE_OVER_Type_of_ChangeOver),
    FIELD(CHANGE_OVER_Overlapping_Time),
    FIELD(Map),
    FIELD(Injection_Offset),
    FIELD(AUTOCALIBRATION_Mode),
    FIELD(AUTOCALIBRATION_Petrol_Time),
    FIELD(AUTOCALIBRATION_Reserved_2_4_3),
    FIELD(AUTOCALIBRATION_Engine_Base),
    FIELD(AUTOCALIBRATION_Reserved_2_4_5),
    FIELD(AUTOCALIBRATION_Phase),
    FIELD(AUTOCALIBRATION_Reserved_2_4_7),
    FIELD(AUTOCALIBRATION_Reserved_2_4_12),
    FIELD(AUTOCALIBRATION_k),
    FIELD(AUTOCALIBRATION_Reserved_2_4_14),
    FIELD(AUTOCALIBRATION_RPM),
    FIELD(Ster),
    FIELD(RPM),
    FIELD(Gas_inj),
    FIELD(Petrol_inj),
    FIELD(T_gas),
    FIELD(T_redukt),
    FIELD(Press),
    FIELD(Lambda1),
    FIELD(TPS),
    FIELD(Gas_Level),
    FIELD(Battery_Voltage),
    FIELD(V5_OUT_Voltage),
    FIELD(ECU_Temp),
    FIELD(LIVE_Reserved_3_14),
    FIELD(Injectors_Active),
    FIELD(Status_Flags),
    FIELD(LIVE_Reserved_3_17),
    FIELD(ERROR_List),
    FIELD(ERROR_Delete),
    FIELD(TEST_Element),
    FIELD(ECU_Channel_Count),
    FIELD(ECU_Version_Prefix),
    FIELD(ECU_Firmware_Version),
    FIELD(ECU_Reserved_5_4),
    FIELD(ECU_Version_Suffix),
    FIELD(ECU_Date),
    FIELD(ECU_Serial_Number),
    FIELD(ECU_Reserved_5_8),
    FIELD(ECU_Password),
    FIELD(ECU_New_Password),
    FIELD(ECU_Key_Request),
    FIELD(ECU_Startup_Counter),
    FIELD(ECU_Operating_Time),
    FIELD(ECU_Store_Command),
    FIELD(ECU_Reserved_5_15),
    FIELD(ECU_Switch_Request),
    FIELD(ECU_Reserved_5_17),
    FIELD(ECU_Reserved_5_18),
    FIELD(SIM_1),
    FIELD(SIM_2),
    FIELD(SIM_3),
    FIELD(SIM_4),
    FIELD(SIM_5),
    FIELD(SIM_6),
    FIELD(vb),
    FIELD(vi),
    FIELD(vl),
    FIELD(Table8),
    FIELD(Table9),
    FIELD(Table10),
};
#undef FIELD

// Owner field of each block byte according to the typed view; nullptr for gap bytes.
std::array<const char*, CONTROLLER_DATA::BlockSize> ownerMap()
{
    // Value-initialised, so bytes that no listed field claims stay nullptr and count as gap bytes
    // below.
    std::array<const char*, CONTROLLER_DATA::BlockSize> owner{};
    for (const Field& f : Fields)
        for (size_t i = 0; i < f.size; ++i)
            owner[f.offset + i] = f.name;
    return owner;
}

TEST(ParameterCatalogue, EntriesMatchTheTypedView)
{
    const auto owner = ownerMap();
    // Counts how many catalogue entries claim each byte, so that overlaps and uncovered leaf bytes
    // both show up in the final loop.
    std::array<int, CONTROLLER_DATA::BlockSize> covered{};
    for (const ParameterInfo& p : ParameterCatalogue()) {
        SCOPED_TRACE(p.path.text() + " " + std::string(p.name));
        // A positive width that stays inside the block keeps the covered and owner indexes below
        // in range.
        ASSERT_GT(p.width, 0);
        ASSERT_LE(p.offset + p.width, CONTROLLER_DATA::BlockSize);
        for (int i = 0; i < p.width; ++i) {
            ++covered[p.offset + i];
            ASSERT_NE(owner[p.offset + i], nullptr) << "leaf over a gap byte " << p.offset + i;
            // An entry with an empty name must still lie over owned bytes, but it is not tied to
            // one field by name.
            if (!p.name.empty()) {
                EXPECT_EQ(p.name, owner[p.offset + i]) << "byte " << p.offset + i;
            }
        }
        if (!p.name.empty()) {
            // Finds the table field with the entry's name. Together with the byte-by-byte name
            // check, an equal start offset means the entry covers only that field's bytes,
            // beginning at its first byte.
            const Field* f = nullptr;
            for (const Field& candidate : Fields)
                if (p.name == candidate.name)
                    f = &candidate;
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(p.offset, f->offset);
        }
    }
    // Every leaf byte is described exactly once, and every named field whole.
    for (int i = 0; i < CONTROLLER_DATA::BlockSize; ++i)
        EXPECT_EQ(covered[i], owner[i] ? 1 : 0) << "byte " << i;
}

TEST(ParameterCatalogue, EachEntryIsWhatTheWalkMovesForItsPath)
{
    CONTROLLER_DATA d;
    for (int i = 0; i < CONTROLLER_DATA::BlockSize; ++i)
        d.Bytes()[i] = static_cast<uint8_t>(i * 13 + 5);
    // Starting at -1 lets an entry at offset 0 pass. The strict comparison also rejects two
    // entries at the same offset.
    int previousOffset = -1;
    for (const ParameterInfo& p : ParameterCatalogue()) {
        SCOPED_TRACE(p.path.text());
        EXPECT_GT(p.offset, previousOffset) << "not in ascending offset order";
        previousOffset = p.offset;
        // SerializeNode returns how many bytes the walk wrote to SerializeBuffer for the path;
        // that count must equal the entry's width.
        ASSERT_EQ(d.SerializeNode(p.path), p.width);
        EXPECT_EQ(std::memcmp(d.SerializeBuffer(), d.Bytes() + p.offset, p.width), 0);
        EXPECT_FALSE(p.meaning.empty());
    }
    // Groups add up to the walk of the whole group.
    for (uint8_t a = 1; a <= 10; ++a) {
        // For each group a from 1 to 10, the widths of all entries under a.0.0 must add up to that
        // group's NodeSize.
        int sum = 0;
        for (const ParameterInfo& p : ParameterCatalogue())
            if (p.path.a == a)
                sum += p.width;
        EXPECT_EQ(sum, CONTROLLER_DATA::NodeSize({a, 0, 0})) << "group " << int(a);
    }
}

TEST(ParameterCatalogue, LookupByNameAndByPath)
{
    // Lookup by name is exact: the empty name and the same name in lower case both find nothing.
    const ParameterInfo* p = FindParameter("CHANGE_OVER_Overlapping_Time");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->path, (NodePath{2, 1, 13}));
    EXPECT_EQ(FindParameter(""), nullptr);
    EXPECT_EQ(FindParameter("change_over_overlapping_time"), nullptr);

    // Paths whose leaf byte the walk ignores find the same leaf.
    struct Case
    {
        NodePath path;
        const char* name;
    };
    // The leaf byte of the first four paths is ignored by the walk, so they resolve to the entry
    // that starts their node. 8.1.0, 2.4.16 and the group path 1.0.0 resolve to no entry.
    const Case cases[] = {{{3, 4, 7}, "Petrol_inj"}, {{2, 3, 1}, "Injection_Offset"},
                          {{9, 0, 4}, "Table9"},     {{5, 9, 0}, "ECU_Password"},
                          {{8, 1, 0}, nullptr},      {{2, 4, 16}, nullptr},
                          {{1, 0, 0}, nullptr}};
    for (const Case& c : cases) {
        const ParameterInfo* found = FindParameter(c.path);
        // A missing entry compares as an empty name, so a nullptr expectation is met only when
        // nothing is found.
        EXPECT_EQ(found ? found->name : std::string_view(), c.name ? c.name : "") << c.path.text();
    }
}

} // namespace

// What the screens' lists offer: words by firmware, counts by the ECU's channels, the
// nozzle's steps; and which item a stored value shows.
TEST(ParameterCatalogue, ListValuesFollowTheEcuAndShowTheLowerStep)
{
    // The third argument of ListValues is the firmware version. Up to 10600 this list has 2 items
    // and from 10601 on it has 5; version 0 gives 5 as well.
    const ParameterInfo& gas = *FindParameter("GAS_LEVEL_SENSOR_Type");
    struct Firmware
    {
        uint32_t version;
        int items;
    };
    for (Firmware f : {Firmware{10499, 2}, Firmware{10600, 2}, Firmware{10601, 5},
                       Firmware{10700, 5}, Firmware{0, 5}})
        EXPECT_EQ(ListValues(gas, 8, f.version).count, f.items) << f.version;

    struct Case
    {
        const char* field;
        int channels;
        long long first, step;
        int count;
    };
    // The cylinder list runs from 1 to the channel count, so 0 channels gives an empty list. The
    // RPM source list starts at 0 with channels+1 items (4 gives 5, 0 gives 1). The nozzle list
    // runs from 5 in steps of 5 for 8 items. The lambda list has 7 items here.
    const Case cases[] = {
        {"ENGINE_No_Cylinders", 4, 1, 1, 4}, {"ENGINE_No_Cylinders", 8, 1, 1, 8},
        {"ENGINE_No_Cylinders", 0, 1, 1, 0}, {"RPM_SENSOR_Source", 4, 0, 1, 5},
        {"RPM_SENSOR_Source", 0, 0, 1, 1},   {"ENGINE_Nozzle_Diameter", 4, 5, 5, 8},
        {"LAMBDA_SENSOR_Type", 4, 0, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.channels));
        const ListedValues list = ListValues(*FindParameter(c.field), c.channels, 0);
        EXPECT_EQ(list.first, c.first);
        EXPECT_EQ(list.step, c.step);
        EXPECT_EQ(list.count, c.count);
    }

    const ListedValues nozzle = ListValues(*FindParameter("ENGINE_Nozzle_Diameter"), 8, 0);
    // Nozzle items are 5, 10, … 40. A stored 12 shows item 1 (10), the lower step. Stored 1 and 5
    // both show item 0, and 44 still shows item 7. Stored 0 and 45 give -1, meaning no item.
    for (auto [stored, index] :
         {std::pair{0, -1}, {1, 0}, {5, 0}, {12, 1}, {25, 4}, {40, 7}, {44, 7}, {45, -1}})
        EXPECT_EQ(ListIndex(nozzle, stored), index) << stored;
    // With 4 channels the items are 1 to 4, so 4 is index 3. Stored 0 and 6 lie outside the list
    // and give -1.
    const ListedValues cylinders = ListValues(*FindParameter("ENGINE_No_Cylinders"), 4, 0);
    for (auto [stored, index] : {std::pair{0, -1}, {1, 0}, {4, 3}, {6, -1}})
        EXPECT_EQ(ListIndex(cylinders, stored), index) << stored;
}

TEST(ParameterCatalogue, NamedBitsCodesAndScales)
{
    // BitMask gives the mask of a named bit of a field, and CodeValue gives the stored code of a
    // named choice. An unknown field or name throws logic_error instead of returning a number.
    EXPECT_EQ(BitMask("ENGINE_Type", "Turbocharged"), 0x01);
    EXPECT_EQ(BitMask("CHANGE_OVER_Type_of_ChangeOver", "Change over when the engine speed is"),
              0x02);
    EXPECT_EQ(CodeValue("GAS_LEVEL_SENSOR_Display", "off"), 3);
    EXPECT_EQ(CodeValue("GAS_LEVEL_SENSOR_Display", "on"), 0);
    EXPECT_THROW(BitMask("ENGINE_Type", "Supercharged"), std::logic_error);
    EXPECT_THROW(CodeValue("ENGINE_Type", "off"), std::logic_error);

    struct Case
    {
        const char* field;
        double divisor;
        int decimals;
        const char* unit;
    };
    // ScaleOf gives the divisor, the number of decimals and the unit each field is shown with. A
    // plain count such as the lambda type has divisor 1, no decimals and no unit.
    const Case cases[] = {
        {"ENGINE_Nozzle_Diameter", 10, 1, "mm"},
        {"CHANGE_OVER_Pressure_ON", 100, 2, "bar"},
        {"CHANGE_OVER_Petrol_to_gas_delay", 1000, 1, "s"},
        {"TPS_SENSOR_Min", 51, 2, "V"},
        {"CHANGE_OVER_RPM_ON", 1, 0, "rpm"},
        {"LAMBDA_SENSOR_Type", 1, 0, ""},
    };
    for (const Case& c : cases) {
        const ShownScale scale = ScaleOf(*FindParameter(c.field));
        EXPECT_EQ(scale.divisor, c.divisor) << c.field;
        EXPECT_EQ(scale.decimals, c.decimals) << c.field;
        EXPECT_EQ(scale.unit, c.unit) << c.field;
    }
}

TEST(ParameterCatalogue, ValuesAreReadAndWrittenInTheirOwnBytesOnly)
{
    // The block starts all zero, so any byte a write spills into would show up as nonzero in the
    // neighbouring fields.
    CONTROLLER_BLOCK block{};
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    ASSERT_TRUE(WriteValue(*FindParameter("ENGINE_Dispacement"), bytes, 1390));
    EXPECT_EQ(block.ENGINE_Dispacement, 1390);
    EXPECT_EQ(block.ENGINE_No_Cylinders, 0);
    EXPECT_EQ(block.ENGINE_Type, 0);
    // Written through the typed field and read back as -12 through the catalogue, so ReadValue
    // keeps the sign of T_gas.
    block.T_gas = -12;
    EXPECT_EQ(ReadValue(*FindParameter("T_gas"), bytes), -12);
    EXPECT_EQ(ReadValue(*FindParameter("ENGINE_Dispacement"), bytes), 1390);
    // Map and ECU_Date have no single number: ReadValue gives an empty result for Map, and
    // WriteValue refuses ECU_Date.
    EXPECT_FALSE(ReadValue(*FindParameter("Map"), bytes));
    EXPECT_FALSE(WriteValue(*FindParameter("ECU_Date"), bytes, 1));
}
