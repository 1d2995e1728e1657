#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"

#include <cstdint>
#include <optional>
#include <string>

// How the live values of node 3 are scaled, formatted and turned into the states of the
// switch panel and the injection boxes. Shared by every window that shows live values.
namespace Live {

// Fuel states of node 3.1.
constexpr uint8_t PetrolWaiting = 1;
constexpr uint8_t OnGas = 2;
constexpr uint8_t PetrolOnly = 3;

// Raw 8-bit input to volts: raw / 51, computed in extended precision.
inline long double Volts(uint8_t raw)
{
    return raw * (1.0L / 51.0L);
}
inline double Milliseconds(uint16_t microseconds)
{
    return microseconds * 0.001;
}
inline double Bar(uint8_t hundredths)
{
    return hundredths * 0.01;
}
inline double BatteryVolts(uint8_t tenths)
{
    return tenths * 0.1;
}
inline bool IgnitionOn(const CONTROLLER_BLOCK& block)
{
    return (block.Status_Flags & 1) != 0;
}

// Fixed-point text with at least `intDigits` integer digits and exactly `decimals` decimals,
// rounded to nearest (half away from zero): "0.00" is (v, 1, 2), "00.0" is (v, 2, 1), "000"
// is (v, 3, 0). `separator` is the decimal separator of the screen's locale.
std::string FormatFixed(double value, int intDigits, int decimals, char separator);

// The live strip's six texts and the others the windows share.
std::string RpmText(const CONTROLLER_BLOCK& block);               // "000"
std::string VoltsText(uint8_t raw, char separator);               // "0.00"
std::string InjectionText(uint16_t microseconds, char separator); // "0.00"
std::string PressureText(uint8_t hundredths, char separator);     // "0.00"
std::string BatteryText(uint8_t tenths, char separator);          // "00.0" + "V"
// Signed degrees followed by "°C" (UTF-8).
std::string TemperatureText(int8_t celsius);

// Which injection box is framed in red by the fuel state.
enum class InjectionFrame
{
    Petrol, // 1 or 3
    Gas,    // 2
    Other,  // no fuel state: kept by the live window, plain in the others
};
InjectionFrame InjectionFrameFor(uint8_t ster);

enum class LedColour : uint8_t
{
    Red,
    DarkRed,
    BrightGreen,
    DarkGreen,
};

// The petrol and gas LEDs of a switch panel, with the panel's own blink counter.
struct FuelLeds
{
    LedColour petrol = LedColour::DarkRed;
    LedColour gas = LedColour::BrightGreen;
    int32_t blinkCounter = 0;

    // One refresh by node 3.1: waiting for gas blinks the gas LED every third refresh.
    void Update(uint8_t ster);
};

// Gas level LEDs: the reserve LED is red at level 0; this many of the five are lit.
inline bool ReserveLit(uint8_t level)
{
    return level == 0;
}
inline int LevelLedCount(uint8_t level)
{
    return level > 5 ? 5 : level;
}

// Firmware from which the switch button is a request to the ECU rather than a new fuel state.
constexpr uint32_t SwitchRequestFirmware = 10600;

// The switch button: changes the block and returns the node to send.
NodePath PressSwitchButton(CONTROLLER_BLOCK& block);

// Engine speed dial zones in percent of its 8000 rpm: zone 1 up to the change-over speed,
// zone 2 from there to the maximum speed on gas (kept to 8 bits, as the dial takes it).
struct DialZones
{
    int zone1 = 0;
    int zone2 = 0;
};
DialZones RpmDialZones(uint16_t changeOverRpm, uint16_t maxRpmOnGas);

// The span of the lambda probe's signal in volts, by probe type (1.3.1); nothing for a type
// without a scale of its own (the trace keeps the one it has).
struct VoltRange
{
    double lo = 0;
    double hi = 0;
};
std::optional<VoltRange> LambdaRange(uint8_t probeType);

} // namespace Live
