/*
 * Checks the widget-free helpers behind the live view: fixed-point formatting, the texts for raw
 * block fields, the fuel LEDs and their blink counter, the gas level lights, the switch button,
 * the framed injection box and the lambda scale per probe type. Each takes a CONTROLLER_BLOCK or
 * plain numbers, so each case is one call and its expected result.
 */
#include "model/LiveValues.h"

#include <gtest/gtest.h>

namespace {

struct FixedCase
{
    double value;
    // The least number of integer digits, padded with zeros; a wider value keeps all its digits,
    // as 12345 does with 3.
    int intDigits;
    int decimals;
    char separator;
    const char* text;
};

TEST(LiveFormat, PatternsPadRoundAndUseTheGivenSeparator)
{
    // Rounding goes to the nearest digit: 3.255 must read 3.26 while 3.254 reads 3.25, and 0.004
    // drops to 0.00.
    const FixedCase cases[] = {
        {850, 3, 0, '.', "850"},     {0, 3, 0, '.', "000"},        {7, 3, 0, '.', "007"},
        {12345, 3, 0, '.', "12345"}, {0.95, 1, 2, ',', "0,95"},    {13.8, 2, 1, ',', "13,8"},
        {9.0, 2, 1, '.', "09.0"},    {3.255, 1, 2, '.', "3.26"},   {3.254, 1, 2, '.', "3.25"},
        {0.004, 1, 2, '.', "0.00"},  {65.535, 1, 2, ',', "65,54"}, {-1.5, 1, 1, '.', "-1.5"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(Live::FormatFixed(c.value, c.intDigits, c.decimals, c.separator), c.text)
            << c.value;
}

TEST(LiveFormat, RawValuesBecomeTheirDisplayTexts)
{
    CONTROLLER_BLOCK b{};
    b.RPM = 0;
    EXPECT_EQ(Live::RpmText(b), "000");
    b.RPM = 850;
    EXPECT_EQ(Live::RpmText(b), "850");
    // Worked scales from these cases: 255 reads 5.00 and 30 reads 30 × 5 / 255 ≈ 0.588, shown as
    // 0.59. Injection 3255 reads 3.26 and 65535 reads 65.54, pressure 95 reads 0.95, and battery
    // 138 reads 13.8V while 95 is padded to 09.5V.
    EXPECT_EQ(Live::VoltsText(255, ','), "5,00");
    EXPECT_EQ(Live::VoltsText(30, '.'), "0.59");
    EXPECT_EQ(Live::InjectionText(3255, '.'), "3.26");
    EXPECT_EQ(Live::InjectionText(65535, ','), "65,54");
    EXPECT_EQ(Live::PressureText(95, ','), "0,95");
    EXPECT_EQ(Live::BatteryText(138, ','), "13,8V");
    EXPECT_EQ(Live::BatteryText(95, '.'), "09.5V");
    // The literal is split so that the hex escape does not take the following C as one more hex
    // digit.
    EXPECT_EQ(Live::TemperatureText(-5), "-5\xC2\xB0"
                                         "C");
    EXPECT_EQ(Live::TemperatureText(int8_t(-128)), "-128\xC2\xB0"
                                                   "C");
}

TEST(FuelLeds, WaitingForGasBlinksTheGasLedEveryThirdRefresh)
{
    Live::FuelLeds leds;
    std::string seen;
    for (int i = 0; i < 10; ++i) {
        leds.Update(Live::PetrolWaiting);
        EXPECT_EQ(leds.petrol, Live::LedColour::DarkRed);
        seen += leds.gas == Live::LedColour::BrightGreen ? 'G' : 'g';
    }
    // The counter starts at 0, so the first change comes at the fourth refresh.
    EXPECT_EQ(seen, "GGGgggGGGg");
}

TEST(FuelLeds, OtherStatesSetBothLeds)
{
    struct Case
    {
        uint8_t ster;
        Live::LedColour petrol;
        Live::LedColour gas;
    };
    const Case cases[] = {
        {3, Live::LedColour::Red, Live::LedColour::DarkGreen},
        {2, Live::LedColour::DarkRed, Live::LedColour::BrightGreen},
        {0, Live::LedColour::DarkRed, Live::LedColour::BrightGreen},
        {7, Live::LedColour::DarkRed, Live::LedColour::BrightGreen},
    };
    for (const Case& c : cases) {
        Live::FuelLeds leds;
        // The gas LED starts dark green so each case shows that Update overwrote it; the zero
        // counter shows that these states do not advance the blink.
        leds.gas = Live::LedColour::DarkGreen;
        leds.Update(c.ster);
        EXPECT_EQ(leds.petrol, c.petrol) << int(c.ster);
        EXPECT_EQ(leds.gas, c.gas) << int(c.ster);
        EXPECT_EQ(leds.blinkCounter, 0);
    }
}

TEST(FuelLeds, LevelLightsReserveOnlyAtZeroAndAtMostFiveBars)
{
    // Only level 0 lights the reserve; the bar count follows the level but stops at five, so 9 and
    // 255 both light five.
    EXPECT_TRUE(Live::ReserveLit(0));
    EXPECT_EQ(Live::LevelLedCount(0), 0);
    EXPECT_FALSE(Live::ReserveLit(4));
    EXPECT_EQ(Live::LevelLedCount(4), 4);
    EXPECT_EQ(Live::LevelLedCount(9), 5);
    EXPECT_EQ(Live::LevelLedCount(255), 5);
}

TEST(SwitchButton, OldFirmwareCyclesTheFuelStateNewFirmwareAsksTheEcu)
{
    CONTROLLER_BLOCK b{};
    b.ECU_Firmware_Version = 10599;
    // Below firmware 10600 the button steps Ster 1→2→3→1 and leaves any other value as it is,
    // returning the same node path each time.
    const uint8_t next[][2] = {{1, 2}, {2, 3}, {3, 1}, {0, 0}, {9, 9}};
    for (auto [from, to] : next) {
        b.Ster = from;
        EXPECT_EQ(Live::PressSwitchButton(b), (NodePath{3, 1, 0}));
        EXPECT_EQ(b.Ster, to);
        EXPECT_EQ(b.ECU_Switch_Request, 0);
    }
    // From 10600 the button sets the low bit of ECU_Switch_Request and keeps the bits already set
    // (0x80 becomes 0x81). It leaves Ster alone and returns another node path.
    b.ECU_Firmware_Version = 10600;
    b.Ster = 1;
    b.ECU_Switch_Request = 0x80;
    EXPECT_EQ(Live::PressSwitchButton(b), (NodePath{5, 16, 0}));
    EXPECT_EQ(b.ECU_Switch_Request, 0x81);
    EXPECT_EQ(b.Ster, 1);
}

TEST(InjectionFrames, FuelStateChoosesTheFramedBox)
{
    // States 1 and 3 frame the petrol box, 2 the gas box, and any other value neither.
    EXPECT_EQ(Live::InjectionFrameFor(1), Live::InjectionFrame::Petrol);
    EXPECT_EQ(Live::InjectionFrameFor(3), Live::InjectionFrame::Petrol);
    EXPECT_EQ(Live::InjectionFrameFor(2), Live::InjectionFrame::Gas);
    EXPECT_EQ(Live::InjectionFrameFor(0), Live::InjectionFrame::Other);
    EXPECT_EQ(Live::InjectionFrameFor(4), Live::InjectionFrame::Other);
}

} // namespace

// The lambda trace's scale follows the probe type; a type without a scale keeps the last.
TEST(LambdaScale, EachProbeTypeHasItsSpan)
{
    const struct
    {
        uint8_t type;
        double lo;
        double hi;
    } cases[] = {{0, 0, 1}, {2, 0, 1}, {1, 0, 5}, {3, 0, 5}, {5, 0, 5}, {6, 0, 5}, {4, 0.8, 1.6}};
    for (const auto& c : cases) {
        const std::optional<Live::VoltRange> range = Live::LambdaRange(c.type);
        ASSERT_TRUE(range) << int(c.type);
        EXPECT_DOUBLE_EQ(range->lo, c.lo) << int(c.type);
        EXPECT_DOUBLE_EQ(range->hi, c.hi) << int(c.type);
    }
    EXPECT_FALSE(Live::LambdaRange(7));
}
