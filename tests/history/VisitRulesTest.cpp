// What a visit records and how two configurations compare, without a database.

#include "history/VisitRules.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace VisitRules;

// A zeroed block with a handful of settings, every map cell at 100, a serial and two passwords, so
// a test can change one field and see exactly that difference.
CONTROLLER_BLOCK sampleBlock()
{
    CONTROLLER_BLOCK b{};
    b.ENGINE_No_Cylinders = 4;
    b.TPS_SENSOR_Min = 51;
    b.CHANGE_OVER_RPM_ON = 1500;
    b.CHANGE_OVER_Petrol_to_gas_delay = 2500;
    for (uint16_t& cell : b.Map)
        cell = 100;
    b.ECU_Serial_Number = 123456;
    // Eight bytes each with no terminator; the identity test searches the kept identity for these
    // texts.
    std::memcpy(b.ECU_Password, "SECRET12", 8);
    std::memcpy(b.ECU_New_Password, "NEWPASS1", 8);
    return b;
}

// Eight fields change but only four are settings. Compare must skip the live speed, the
// autocalibration phase, the reserved byte and the serial, and list the remaining four in the
// order of the expected table.
TEST(VisitRulesTest, ComparingNamesEachSettingWithTheValueAndUnitTheScreensShow)
{
    const CONTROLLER_BLOCK before = sampleBlock();
    CONTROLLER_BLOCK after = before;
    after.ENGINE_No_Cylinders = 6;
    after.TPS_SENSOR_Min = 102;
    after.CHANGE_OVER_Petrol_to_gas_delay = 3000;
    // Row 2, column 1 of the map, which the expected name gives as 3 ms and 2000 rpm.
    after.Map[2 * CONTROLLER_DATA::MapColumns + 1] = 112;
    // Not settings: live values, the autocalibration run, reserved bytes, identity.
    after.RPM = 900;
    after.AUTOCALIBRATION_Phase = 5;
    after.ENGINE_Reserved_1_1_6 = 7;
    after.ECU_Serial_Number = 1;

    const std::vector<Difference> d = Compare(before, after);
    ASSERT_EQ(d.size(), 4u);
    struct Expected
    {
        const char* name;
        const char* unit;
        const char* before;
        const char* after;
    };
    // Raw values are scaled for display: TPS 51 shows as 1.00 V and 102 as 2.00 V, one volt per
    // 51. The delay 2500 shows as 2.5 s and 3000 as 3.0 s.
    const Expected expected[] = {
        {"number of cylinders", "", "4", "6"},
        {"throttle closed", "V", "1.00", "2.00"},
        {"change-over delay", "s", "2.5", "3.0"},
        {"correction map, 3 ms, 2000 rpm", "%", "100", "112"},
    };
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].name, expected[i].name);
        EXPECT_EQ(d[i].unit, expected[i].unit) << d[i].name;
        EXPECT_EQ(d[i].before, expected[i].before) << d[i].name;
        EXPECT_EQ(d[i].after, expected[i].after) << d[i].name;
    }
}

TEST(VisitRulesTest, ListSettingsShowTheScreensWordsAndTheOverlapItsTwoCounts)
{
    CONTROLLER_BLOCK b = sampleBlock();
    b.ENGINE_Injection_Type = 2;
    b.LAMBDA_SENSOR_Type = 5;
    b.INJECTOR = 1;
    // The byte is (7 - 2) * 16 + (7 + 3) = 90. Each nibble reads as its value minus 7, so high
    // nibble 5 gives -2 and low nibble 10 gives 3, shown as -2 / 3 cycles.
    b.CHANGE_OVER_Overlapping_Time = uint8_t((7 - 2) * 16 + (7 + 3));
    struct Case
    {
        const char* name;
        const char* value;
        const char* unit;
        bool word;
    };
    const Case cases[] = {
        {"ENGINE_Injection_Type", "Simultaneous", "", true},
        {"LAMBDA_SENSOR_Type", "wide-band", "", true},
        {"INJECTOR", "Pegas", "", true},
        {"CHANGE_OVER_Overlapping_Time", "-2 / 3", "cycles", false},
        {"ENGINE_No_Cylinders", "4", "", false},
    };
    for (const Case& c : cases) {
        const ShownValue v = ShowValue(*FindParameter(c.name), b);
        EXPECT_EQ(v.value, c.value) << c.name;
        EXPECT_EQ(v.unit, c.unit) << c.name;
        EXPECT_EQ(v.word, c.word) << c.name;
    }
    // A value the list has no word for is shown as its number, not as a wrong word.
    b.ENGINE_Injection_Type = 9;
    EXPECT_EQ(ShowValue(*FindParameter("ENGINE_Injection_Type"), b).value, "9");

    // Every list has one word for each value the setting may hold.
    for (const ParameterInfo& info : ParameterCatalogue()) {
        const auto words = ValueWords(info);
        if (words.empty())
            continue;
        const ValueRange allowed = AllowedValues(info);
        EXPECT_EQ(allowed.min, 0) << info.name;
        EXPECT_EQ(size_t(allowed.max + 1), words.size()) << info.name;
    }
}

TEST(VisitRulesTest, NamedBitsAndCodesReadAsTheScreensSayThem)
{
    CONTROLLER_BLOCK b = sampleBlock();
    b.ENGINE_Type = 0x81;                    // turbocharged, and a bit nobody names
    b.CHANGE_OVER_Type_of_ChangeOver = 0x02; // falling speed, no automatic return
    b.GAS_LEVEL_SENSOR_Type = 3;
    b.GAS_LEVEL_SENSOR_Display = 3;
    b.RPM_SENSOR_Source = 0;
    b.INJECTOR_Holding_Mode = 1;
    // Turns each shown row into name: value and marks rows whose value is a number rather than a
    // word, so the expectations also check which kind each row is.
    auto rows = [&b](const char* field) {
        std::vector<std::string> out;
        for (const ShownSetting& s : ShowSetting(*FindParameter(field), b))
            out.push_back(s.name + ": " + s.shown.value + (s.shown.word ? "" : " (number)"));
        return out;
    };
    using Rows = std::vector<std::string>;
    // Of 0x81 only the turbocharged bit gets a row; the other set bit, 0x80, is not shown.
    EXPECT_EQ(rows("ENGINE_Type"), Rows{"Turbocharged: yes"});
    EXPECT_EQ(rows("CHANGE_OVER_Type_of_ChangeOver"),
              (Rows{"Back to petrol on low gas level: no",
                    "Change over when the engine speed is: Falling"}));
    EXPECT_EQ(rows("GAS_LEVEL_SENSOR_Type"), Rows{"gas level sensor: Lovato"});
    EXPECT_EQ(rows("GAS_LEVEL_SENSOR_Display"), Rows{"gas level display filter: off"});
    EXPECT_EQ(rows("RPM_SENSOR_Source"), Rows{"number of coils: 0 - signal from rev-counter"});
    EXPECT_EQ(rows("INJECTOR_Holding_Mode"), Rows{"holding current mode: from injector resistance"});

    // A change of a named bit is named by the bit; of an unnamed bit only, by the field.
    CONTROLLER_BLOCK after = b;
    after.CHANGE_OVER_Type_of_ChangeOver = 0x03;
    after.ENGINE_Type = 0x01;
    const std::vector<Difference> d = Compare(b, after);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "engine type");
    EXPECT_EQ(d[0].before + " -> " + d[0].after, "0x81 -> 0x01");
    EXPECT_EQ(d[1].name, "Back to petrol on low gas level");
    EXPECT_EQ(d[1].before + " -> " + d[1].after, "no -> yes");

    // Values carried only in settings files stay out of the report, not out of comparisons.
    for (const char* carried : {"GAS_LEVEL_SENSOR_Min", "PRESSURE_SENSOR_Type", "Injection_Offset",
                                "CHANGE_OVER_Max_gas_Injection_Time"}) {
        EXPECT_FALSE(InReport(*FindParameter(carried))) << carried;
        EXPECT_TRUE(IsSetting(*FindParameter(carried))) << carried;
    }
}

TEST(VisitRulesTest, EveryErrorCodeReadIsKeptWithWhetherItWasDeletedAfter)
{
    ErrorCodesSeen seen;
    EXPECT_FALSE(seen.AnyRead());
    using Code = ErrorCodesSeen::Code;
    const struct Step
    {
        const char* read; // nullptr: a deletion
        std::vector<Code> after;
    } steps[] = {
        {"3 112", {{3, false}, {112, false}}},
        {nullptr, {{3, true}, {112, true}}},
        {"", {{3, true}, {112, true}}},                 // the list reads empty after it
        {"112 5", {{3, true}, {112, false}, {5, false}}}, // 112 came back
    };
    // Traced: 3 and 112 are read; the deletion marks both; the empty read changes nothing; reading
    // 112 again clears its flag while 3 stays deleted and 5 is added at the end, so codes keep
    // their first-seen order.
    for (const Step& step : steps) {
        if (step.read)
            seen.Read(ErrorCodesOfDetail(step.read));
        else
            seen.Deleted();
        EXPECT_EQ(seen.Codes(), step.after) << (step.read ? step.read : "deleted");
    }
    EXPECT_TRUE(seen.AnyRead());
}

// A stored configuration is exactly ConfigurationSize bytes. Putting it back restores every
// setting but not the serial, and a copy one byte short is refused.
TEST(VisitRulesTest, AStoredConfigurationRoundTripsAndAWrongSizeChangesNothing)
{
    const CONTROLLER_BLOCK original = sampleBlock();
    const Bytes stored = ConfigurationOf(original);
    EXPECT_EQ(stored.size(), ConfigurationSize);
    CONTROLLER_BLOCK restored{};
    ASSERT_TRUE(ApplyConfiguration(stored, restored));
    EXPECT_TRUE(Compare(original, restored).empty());
    EXPECT_EQ(restored.ECU_Serial_Number, 0) << "only groups 1 and 2 are put back";

    CONTROLLER_BLOCK untouched = sampleBlock();
    EXPECT_FALSE(ApplyConfiguration(Bytes(stored.begin(), stored.end() - 1), untouched));
    // Still the sample's 4 cylinders, so a refused apply wrote nothing.
    EXPECT_EQ(untouched.ENGINE_No_Cylinders, 4);
}

TEST(VisitRulesTest, TheIdentityKeptNeverHoldsAPassword)
{
    const CONTROLLER_BLOCK b = sampleBlock();
    const Bytes identity = IdentityOf(b);
    const std::string text(identity.begin(), identity.end());
    EXPECT_EQ(text.find("SECRET12"), std::string::npos);
    EXPECT_EQ(text.find("NEWPASS1"), std::string::npos);
    // The identity starts at ECU_Channel_Count, so the serial sits at its block offset minus that
    // field's offset.
    int32_t serial = 0;
    std::memcpy(&serial,
                identity.data() + offsetof(CONTROLLER_BLOCK, ECU_Serial_Number) -
                    offsetof(CONTROLLER_BLOCK, ECU_Channel_Count),
                sizeof serial);
    EXPECT_EQ(serial, 123456);
}

// Acknowledge must answer with the bytes its own copy held for the node, not the window's block,
// which was edited before the acknowledgement came. It then takes the written bytes into that
// copy.
TEST(VisitRulesTest, AnAcknowledgedWriteGivesItsOldBytesAndMovesTheConfiguration)
{
    CONTROLLER_BLOCK downloaded = sampleBlock();
    AcknowledgedConfiguration state;
    state.Reset(downloaded);

    // The window has already changed its block before the write is acknowledged.
    CONTROLLER_BLOCK edited = downloaded;
    edited.ENGINE_No_Cylinders = 6;
    const Bytes written = NodeBytes(edited, {1, 1, 1});
    const Bytes old = state.Acknowledge({1, 1, 1}, written.data(), written.size());
    ASSERT_EQ(old, NodeBytes(downloaded, {1, 1, 1}));

    const std::vector<Difference> change = CompareNodeBytes({1, 1, 1}, old, written);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].name, "number of cylinders");
    EXPECT_EQ(change[0].before + " -> " + change[0].after, "4 -> 6");

    // A whole group written at once: only what differs is a change.
    edited.CHANGE_OVER_RPM_ON = 1800;
    // Node 2.0.0 covers the whole group. Cylinders, changed earlier, live at 1.1.1, so only the
    // change-over speed differs here.
    const Bytes group = NodeBytes(edited, {2, 0, 0});
    const Bytes oldGroup = state.Acknowledge({2, 0, 0}, group.data(), group.size());
    const std::vector<Difference> groupChange = CompareNodeBytes({2, 0, 0}, oldGroup, group);
    ASSERT_EQ(groupChange.size(), 1u);
    EXPECT_EQ(groupChange[0].name, "change-over engine speed");

    // The configuration kept by the state now holds both acknowledged writes.
    CONTROLLER_BLOCK end{};
    ApplyConfiguration(state.Configuration(), end);
    EXPECT_EQ(end.ENGINE_No_Cylinders, 6);
    EXPECT_EQ(end.CHANGE_OVER_RPM_ON, 1800);
}

TEST(VisitRulesTest, CommandsAreToldApartFromSettings)
{
    struct Case
    {
        NodePath node;
        uint8_t first;
        Command expected;
    };
    // The same node can be a command or not, depending on its first byte: 5.14.0 with 1 is Store
    // and with 2 is Factory; 2.4.13 with 0 is no command, while 2.4.1 with 1 is Other.
    const Case cases[] = {
        {{1, 1, 1}, 6, Command::None},        {{2, 0, 0}, 0, Command::None},
        {{2, 4, 13}, 0, Command::None},       {{2, 4, 1}, 1, Command::Other},
        {{5, 14, 0}, 1, Command::Store},      {{5, 14, 0}, 2, Command::Factory},
        {{5, 10, 0}, 'A', Command::Password}, {{4, 2, 0}, 1, Command::DeleteErrors},
        {{4, 3, 0}, 3, Command::Other},       {{5, 9, 0}, 'A', Command::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandOf(c.node, c.first), c.expected) << c.node.text();
}

TEST(VisitRulesTest, NodeTextsAndEventKindsReadBackOnlyWhenWellFormed)
{
    NodePath node;
    // Only three dot-separated numbers parse. Short texts, trailing letters, a part of 256 and
    // letters are all refused.
    EXPECT_TRUE(ParseNodeText("2.1.13", &node));
    EXPECT_EQ(node, (NodePath{2, 1, 13}));
    for (const char* bad : {"", "1.1", "1.1.1x", "256.0.0", "a.b.c"})
        EXPECT_FALSE(ParseNodeText(bad, &node)) << bad;

    EventKind kind;
    // An event kind read back from its own text gives the same kind; an unknown text is refused.
    EXPECT_TRUE(EventKindFromText(EventKindText(EventKind::ErrorsRead), &kind));
    EXPECT_EQ(kind, EventKind::ErrorsRead);
    EXPECT_FALSE(EventKindFromText("something-else", &kind));
}

} // namespace
