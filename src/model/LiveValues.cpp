/*
 * Turns raw live values of the controller block into display texts and panel states. Each text
 * helper scales its raw field with the header's inline converters and hands the result to
 * FormatFixed, which rounds it to whole units and then adds padding, separator and sign.
 * InjectionFrameFor and FuelLeds map the fuel state to the framed box and the LED colours.
 * FuelLeds keeps its blink counter between calls, so it expects one call per refresh.
 * PressSwitchButton edits the block and returns the node the caller must send.
 */
#include "model/LiveValues.h"

#include "model/Nodes.h"

#include <charconv>
#include <cmath>

namespace Live {

std::string FormatFixed(double value, int intDigits, int decimals, char separator)
{
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    // Products such as 3255 x 0.001 land a hair below the half; the nudge rounds them the
    // way the decimal value reads.
    double scaled = value * scale;
    long long units = std::llround(scaled + (scaled >= 0 ? 1e-7 : -1e-7));
    bool negative = units < 0;
    // Subtracting from 0ULL negates in unsigned arithmetic, so even the most negative long long
    // gets a magnitude.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(units)
                                            : static_cast<unsigned long long>(units);
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    std::string text(digits, end);
    size_t minimum = static_cast<size_t>(intDigits) + static_cast<size_t>(decimals);
    // Padding counts all digits before the separator goes in: 0.05 with (1, 2) gives units 5, so
    // "5" becomes "005" and then "0.05".
    if (text.size() < minimum)
        text.insert(0, minimum - text.size(), '0');
    if (decimals > 0)
        text.insert(text.size() - static_cast<size_t>(decimals), 1, separator);
    if (negative)
        text.insert(0, 1, '-');
    return text;
}

std::string RpmText(const CONTROLLER_BLOCK& block)
{
    return FormatFixed(block.RPM, 3, 0, '.');
}

std::string VoltsText(uint8_t raw, char separator)
{
    return FormatFixed(static_cast<double>(Volts(raw)), 1, 2, separator);
}

std::string InjectionText(uint16_t microseconds, char separator)
{
    return FormatFixed(Milliseconds(microseconds), 1, 2, separator);
}

std::string PressureText(uint8_t hundredths, char separator)
{
    return FormatFixed(Bar(hundredths), 1, 2, separator);
}

std::string BatteryText(uint8_t tenths, char separator)
{
    return FormatFixed(BatteryVolts(tenths), 2, 1, separator) + "V";
}

std::string TemperatureText(int8_t celsius)
{
    // The literal is split so the 'C' is not read as a further hex digit of the UTF-8 degree sign.
    return std::to_string(celsius) + "\xC2\xB0"
                                     "C";
}

InjectionFrame InjectionFrameFor(uint8_t ster)
{
    switch (ster) {
    case PetrolWaiting:
    case PetrolOnly:
        return InjectionFrame::Petrol;
    case OnGas:
        return InjectionFrame::Gas;
    default:
        return InjectionFrame::Other;
    }
}

void FuelLeds::Update(uint8_t ster)
{
    switch (ster) {
    case PetrolWaiting:
        petrol = LedColour::DarkRed;
        // The counter goes 1, 2, 3 over the first three calls; the fourth call toggles the gas LED
        // and restarts the count, so it toggles every third refresh from then on.
        if (blinkCounter > 2) {
            blinkCounter = 0;
            gas = gas == LedColour::BrightGreen ? LedColour::DarkGreen : LedColour::BrightGreen;
        }
        ++blinkCounter;
        break;
    case PetrolOnly:
        petrol = LedColour::Red;
        gas = LedColour::DarkGreen;
        break;
    default:
        petrol = LedColour::DarkRed;
        gas = LedColour::BrightGreen;
        break;
    }
}

NodePath PressSwitchButton(CONTROLLER_BLOCK& block)
{
    // Newer firmware only sets bit 0 of the request and leaves Ster alone. Older firmware cycles
    // Ster through waiting, gas and petrol only; any other Ster value is left as it is, and
    // FuelState is still returned.
    if (block.ECU_Firmware_Version >= SwitchRequestFirmware) {
        block.ECU_Switch_Request |= 1;
        return Nodes::SwitchRequest;
    }
    switch (block.Ster) {
    case PetrolWaiting:
        block.Ster = OnGas;
        break;
    case OnGas:
        block.Ster = PetrolOnly;
        break;
    case PetrolOnly:
        block.Ster = PetrolWaiting;
        break;
    default:
        break;
    }
    return Nodes::FuelState;
}

DialZones RpmDialZones(uint16_t changeOverRpm, uint16_t maxRpmOnGas)
{
    // value x 100 / 8000, truncated: integer arithmetic gives the exact quotient.
    const int zone1 = changeOverRpm / 80;
    // Example: change-over at 2000 rpm gives 25, and a maximum of 6000 rpm gives 75 - 25 = 50.
    const int zone2 = static_cast<uint8_t>(maxRpmOnGas / 80 - zone1);
    return {zone1, zone2};
}

std::optional<VoltRange> LambdaRange(uint8_t probeType)
{
    switch (probeType) {
    case 0: // 0-1 V
    case 2: // 1-0 V
        return VoltRange{0, 1};
    case 1: // 0-5 V
    case 3: // 5-0 V
    case 5: // wide-band
    case 6: // no probe
        return VoltRange{0, 5};
    case 4: // 0.8-1.6 V
        return VoltRange{0.8, 1.6};
    default:
        return std::nullopt;
    }
}

} // namespace Live
