#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The calibration screen's change-over rules that need no widgets: the fixed list texts,
// the text a block value is shown as, the ON/OFF order checks, the overlap byte, the
// version rule and the map cell of the operating point. List texts carry a decimal comma
// whatever the system's separator is.
namespace ChangeOverRules {

enum class Setting
{
    RpmOn,          // 2.1.1
    RpmOff,         // 2.1.2
    MaxRpmOnGas,    // 2.1.3
    GasTempOn,      // 2.1.4
    GasTempOff,     // 2.1.5
    ReducerTempOn,  // 2.1.6
    ReducerTempOff, // 2.1.7
    PressureOn,     // 2.1.9
    PressureOff,    // 2.1.8
    Delay,          // 2.1.10
};
constexpr Setting AllSettings[] = {
    Setting::RpmOn,       Setting::RpmOff,        Setting::MaxRpmOnGas,    Setting::GasTempOn,
    Setting::GasTempOff,  Setting::ReducerTempOn, Setting::ReducerTempOff, Setting::PressureOn,
    Setting::PressureOff, Setting::Delay,
};

// The fixed items of a setting's list.
const std::vector<std::string>& Items(Setting setting);
// Items of both overlap lists: "-5" .. "5".
const std::vector<std::string>& OverlapItems();
// The block field a setting is stored in, by its catalogue name.
std::string_view Field(Setting setting);
// The node a setting is stored in and sent as: its field's, from the catalogue.
NodePath Node(Setting setting);

// "1,05" -> 1.05; a point is taken too. Nothing for a text that is not a number.
std::optional<double> ParseDecimal(const std::string& text);
// Integer texts only ("-5", "1750").
std::optional<int> ParseInteger(const std::string& text);
// Fixed-point text with a decimal comma: FormatFixed(105, 2, 2) = "1,05", FormatFixed(1500, 3, 1) =
// "1,5".
std::string FormatFixed(long long value, int scaleDigits, int decimals);

// The text the list shows for the block's value (rpm and degrees as whole numbers,
// pressures in bar with two decimals, the delay in seconds with one).
std::string ValueText(Setting setting, const CONTROLLER_BLOCK& block);

// Result of choosing a list text: stored and to be sent as `node`, or refused with a
// message made of the translated `message`, then `limit` shown with `decimals` decimals
// and `unit` (LimitText). A text that is no number is
// refused without a message.
struct Edit
{
    bool accepted = false;
    NodePath node;
    std::string message;
    double limit = 0;
    int decimals = 0;
    std::string unit;
};
// Stores the chosen text into the block when it passes the setting's order check.
Edit Choose(CONTROLLER_BLOCK& block, Setting setting, const std::string& text);
// Both overlap lists' texts together make node 2.1.13.
Edit ChooseOverlap(CONTROLLER_BLOCK& block, const std::string& offText, const std::string& onText);

using ::OverlapByte;
using ::OverlapValues;

// Firmware from 1.06.00 on (or unknown, 0) has the rising/falling and overlap settings.
inline bool HasDirectionAndOverlap(uint32_t firmwareVersion)
{
    return firmwareVersion == 0 || firmwareVersion >= 10600;
}

// Map cell (0-based row = petrol time band, column = engine speed band) of an operating
// point; beyond the map's last row or column it stays in the last one.
struct MapCell
{
    int row = 0;
    int column = 0;
    bool operator==(const MapCell&) const = default;
};
MapCell OperatingPointCell(uint16_t rpm, uint16_t petrolUs);

// The limit of a refused edit written as the list beside it writes values, then a space
// and the unit: "0,60 bar", "10 °C".
std::string LimitText(const Edit& edit);

} // namespace ChangeOverRules
