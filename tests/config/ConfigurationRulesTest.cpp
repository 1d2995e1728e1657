/*
 * Checks the rules behind the configuration screen as free functions over plain values or a
 * CONTROLLER_BLOCK. They cover digit parsing, injection-type visibility by firmware version,
 * injector preset copying, throttle band ordering, RPM dial zones, the engine base figure and
 * throttle end capture. Most tests are tables of inputs and expected outputs. Functions that write
 * a block are checked to leave bytes outside their fields untouched, and to change nothing when
 * they refuse.
 */
#include "config/ConfigurationRules.h"

#include "runs/EngineBase.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace ConfigurationRules;

TEST(DigitsToInt, KeepsDigitsOnlyAndRefusesTextWithoutAny)
{
    struct Case
    {
        const char* text;
        std::optional<int> value;
    };
    // Non-digits are dropped, so "1,6 l" gives 16, and leading zeros do no harm. Empty text gives
    // 0, but text with characters and no digit gives nullopt, and a ten-digit string is refused
    // too.
    const Case cases[] = {
        {"1600", 1600},
        {"", 0},
        {"1,6 l", 16},
        {"0042", 42},
        {"abc", std::nullopt},
        {" ", std::nullopt},
        {"1234567890", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitsToInt(c.text), c.value) << c.text;
}

TEST(InjectionType, ShownOnFirmwareThatHasIt)
{
    struct Case
    {
        uint32_t version;
        bool visible;
    };
    // Shown from 10500 to 10599 and at 10700, hidden at 10499 and from 10600 to 10650, and shown
    // for version 0.
    const Case cases[] = {
        {10499, false}, {10500, true},  {10550, true}, {10599, true}, {10600, false},
        {10601, false}, {10650, false}, {10700, true}, {0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InjectionTypeVisible(c.version), c.visible) << c.version;
}

TEST(InjectorPresets, CopyAllNineNodesAndLeaveTheGapsAndNeighboursAlone)
{
    CONTROLLER_BLOCK block{};
    // Filling every byte with 0xAA marks the whole block, so any write outside the nine injector
    // fields would show up in the gap and neighbour checks.
    std::memset(&block, 0xAA, sizeof block);
    block.INJECTOR = 1;
    ASSERT_TRUE(CopyInjectorPreset(block, 0));
    EXPECT_EQ(block.INJECTOR, 0);
    EXPECT_EQ(block.INJECTOR_Opening_Time, 1000);
    EXPECT_EQ(block.INJECTOR_Closing_Time, 500);
    EXPECT_EQ(block.INJECTOR_Gas_Delay, 3000);
    EXPECT_EQ(block.INJECTOR_Peak_Time, 3000);
    EXPECT_EQ(block.INJECTOR_Holding_Mode, 0);
    EXPECT_EQ(block.INJECTOR_Holding_Duty, 45);
    EXPECT_EQ(block.INJECTOR_Holding_Current, 1000);
    EXPECT_EQ(block.INJECTOR_Resistance, 100);
    EXPECT_EQ(block.gap25, 0xAA);
    EXPECT_EQ(block.gap41[1], 0xAA);
    EXPECT_EQ(block.CHANGE_OVER_RPM_ON, 0xAAAA);

    ASSERT_TRUE(CopyInjectorPreset(block, 1));
    EXPECT_EQ(block.INJECTOR, 1);
    EXPECT_EQ(block.INJECTOR_Opening_Time, 1200);
    EXPECT_EQ(block.INJECTOR_Closing_Time, 700);
    EXPECT_EQ(block.INJECTOR_Holding_Duty, 50);
    EXPECT_EQ(block.INJECTOR_Resistance, 80);

    CONTROLLER_BLOCK before = block;
    // Index 2 has no preset: the call returns false and the block stays byte-identical to the copy
    // taken just before.
    EXPECT_FALSE(CopyInjectorPreset(block, 2));
    EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
}

TEST(TpsBands, GreenBandRunsBetweenTheReadingsInEitherOrder)
{
    // Raw readings map at 51 counts per volt, so 51 gives 1.0 V and 153 gives 3.0 V. lo and hi
    // come out sorted whichever argument is larger, and equal readings give an empty band.
    TpsBands reversed = OrderedTpsBands(153, 51);
    EXPECT_DOUBLE_EQ(reversed.lo, 1.0);
    EXPECT_DOUBLE_EQ(reversed.hi, 3.0);
    TpsBands ordered = OrderedTpsBands(51, 153);
    EXPECT_DOUBLE_EQ(ordered.lo, 1.0);
    EXPECT_DOUBLE_EQ(ordered.hi, 3.0);
    TpsBands equal = OrderedTpsBands(102, 102);
    EXPECT_DOUBLE_EQ(equal.lo, 2.0);
    EXPECT_DOUBLE_EQ(equal.hi, 2.0);
}

TEST(DialZones, PercentOfEightThousandTruncated)
{
    // zone1 is the change-over speed as a truncated percent of 8000: 1800 is 22.5 %, giving 22.
    // zone2 is the maximum's percent minus zone1: 6000 is 75 %, giving 53.
    EXPECT_EQ(RpmDialZones(1800, 6000).zone1, 22);
    EXPECT_EQ(RpmDialZones(1800, 6000).zone2, 75 - 22);
    EXPECT_EQ(RpmDialZones(8000, 8000).zone1, 100);
    EXPECT_EQ(RpmDialZones(8000, 8000).zone2, 0);
    // A maximum below the change-over speed wraps as an 8-bit value.
    EXPECT_EQ(RpmDialZones(3000, 1000).zone2, 256 - 25);
}

// Builds a zeroed block with just the fields the engine base reads. ENGINE_Type differs only in
// bit 0 between the two cases, the bit the turbo setting toggles.
CONTROLLER_BLOCK engine(uint16_t displacement, uint8_t cylinders, uint8_t nozzle, uint8_t rail,
                        bool turbo = false)
{
    CONTROLLER_BLOCK b{};
    b.ENGINE_Dispacement = displacement;
    b.ENGINE_No_Cylinders = cylinders;
    b.ENGINE_Nozzle_Diameter = nozzle;
    b.INJECTOR = rail;
    b.ENGINE_Type = turbo ? 0xF1 : 0xF0;
    return b;
}

TEST(EngineBase, ReferenceEnginesGiveTheKnownValues)
{
    struct Case
    {
        CONTROLLER_BLOCK block;
        uint16_t value;
    };
    // Rails 0 and 1 give the same figure while 2 and 3 each differ, and a wider nozzle (40 against
    // 30, in tenths of a millimetre) lowers it.
    const Case cases[] = {
        {engine(1600, 4, 30, 0), 5213}, {engine(1600, 4, 30, 1), 5213},
        {engine(1600, 4, 30, 2), 7587}, {engine(1600, 4, 30, 3), 6669},
        {engine(1600, 4, 40, 0), 4573},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeEngineBase(c.block), c.value) << int(c.block.INJECTOR);
    // Turbo counts the cylinder as 1.4 times larger, so the value must grow.
    EXPECT_GT(*ComputeEngineBase(engine(1600, 4, 30, 0, true)), 5213);
}

TEST(EngineBase, NoCylindersGivesNothingAndOddInputsStayDefined)
{
    // With zero cylinders there is no figure at all rather than a number.
    EXPECT_FALSE(ComputeEngineBase(engine(1600, 0, 30, 0)).has_value());
    // Nozzles past 4.0 mm count as 4.0 mm.
    EXPECT_EQ(ComputeEngineBase(engine(1600, 4, 60, 0)), ComputeEngineBase(engine(1600, 4, 40, 0)));
    // Huge figures are kept to 16 bits without undefined conversions.
    EXPECT_TRUE(ComputeEngineBase(engine(9999, 1, 5, 2, true)).has_value());
}

// The throttle's travel runs from closed up to full open: a capture that would turn it round
// or leave none is refused, with both readings, and changes nothing.
TEST(CaptureTps, KeepsClosedBelowFullOpenWhicheverEndIsCaptured)
{
    struct Case
    {
        const char* name;
        TpsEnd end;
        uint8_t reading;
        bool accepted;
    };
    // The block holds closed 46 (0.90 V) and full open 200 (3.92 V).
    const Case cases[] = {
        {"full open above closed", TpsEnd::FullOpen, 220, true},
        {"full open below closed", TpsEnd::FullOpen, 40, false},
        {"full open equal to closed", TpsEnd::FullOpen, 46, false},
        {"closed below full open", TpsEnd::Closed, 30, true},
        {"closed above full open", TpsEnd::Closed, 210, false},
        {"closed equal to full open", TpsEnd::Closed, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh block holding closed 46 and full open 200, so the cases
        // cannot affect one another.
        CONTROLLER_BLOCK block{};
        block.TPS_SENSOR_Min = 46;
        block.TPS_SENSOR_Max = 200;
        const CONTROLLER_BLOCK before = block;
        const TpsCapture capture = CaptureTps(block, c.end, c.reading);
        EXPECT_EQ(capture.accepted, c.accepted);
        // A message comes exactly with a refusal, while both voltages are reported either way so a
        // refusal can quote the two readings.
        EXPECT_EQ(capture.message.empty(), c.accepted);
        const uint8_t closed = c.end == TpsEnd::Closed ? c.reading : 46;
        const uint8_t open = c.end == TpsEnd::FullOpen ? c.reading : 200;
        EXPECT_DOUBLE_EQ(capture.closedVolts, RawToVolts(closed));
        EXPECT_DOUBLE_EQ(capture.openVolts, RawToVolts(open));
        if (c.accepted) {
            EXPECT_EQ(block.TPS_SENSOR_Min, closed);
            EXPECT_EQ(block.TPS_SENSOR_Max, open);
        } else {
            // A refused capture must leave every byte of the block as it was.
            EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0)
                << "a refusal changed the block";
        }
    }
}

} // namespace
