#include "calibration/ChangeOverRules.h"

#include "model/ParameterCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace ChangeOverRules {

namespace {

std::vector<std::string> steps(int from, int to, int step)
{
    std::vector<std::string> items;
    for (int v = from; v <= to; v += step)
        items.push_back(std::to_string(v));
    return items;
}

} // namespace

const std::vector<std::string>& Items(Setting setting)
{
    static const std::vector<std::string> rpmOn = steps(1000, 3000, 100);
    static const std::vector<std::string> rpmOff = steps(200, 600, 100);
    static const std::vector<std::string> maxRpm = steps(5000, 8000, 500);
    static const std::vector<std::string> tempOn{"5",  "10", "15", "20", "25",
                                                 "30", "40", "50", "60", "70"};
    static const std::vector<std::string> tempOff{"1", "5", "10", "15"};
    static const std::vector<std::string> pressureOff{"0,20", "0,30", "0,40", "0,50", "0,60"};
    static const std::vector<std::string> pressureOn{"0,50", "0,60", "0,70", "0,80",
                                                     "0,90", "1,00", "1,10"};
    static const std::vector<std::string> delay{"0,0", "0,5",  "1,0",  "2,0",  "3,0",  "4,0",
                                                "5,0", "10,0", "15,0", "20,0", "30,0", "60,0"};
    switch (setting) {
    case Setting::RpmOn:
        return rpmOn;
    case Setting::RpmOff:
        return rpmOff;
    case Setting::MaxRpmOnGas:
        return maxRpm;
    case Setting::GasTempOn:
    case Setting::ReducerTempOn:
        return tempOn;
    case Setting::GasTempOff:
    case Setting::ReducerTempOff:
        return tempOff;
    case Setting::PressureOn:
        return pressureOn;
    case Setting::PressureOff:
        return pressureOff;
    case Setting::Delay:
        return delay;
    }
    throw std::logic_error("unknown change-over setting");
}

const std::vector<std::string>& OverlapItems()
{
    static const std::vector<std::string> items = steps(-5, 5, 1);
    return items;
}

std::string_view Field(Setting setting)
{
    switch (setting) {
    case Setting::RpmOn:
        return "CHANGE_OVER_RPM_ON";
    case Setting::RpmOff:
        return "CHANGE_OVER_RPM_OFF";
    case Setting::MaxRpmOnGas:
        return "CHANGE_OVER_RPM_Cut_Off";
    case Setting::GasTempOn:
        return "CHANGE_OVER_Rail_Temperature_ON";
    case Setting::GasTempOff:
        return "CHANGE_OVER_Rail_Temperature_OFF";
    case Setting::ReducerTempOn:
        return "CHANGE_OVER_Reducer_Temperature_ON";
    case Setting::ReducerTempOff:
        return "CHANGE_OVER_Reducer_Temperature_OFF";
    case Setting::PressureOff:
        return "CHANGE_OVER_Pressure_OFF";
    case Setting::PressureOn:
        return "CHANGE_OVER_Pressure_ON";
    case Setting::Delay:
        return "CHANGE_OVER_Petrol_to_gas_delay";
    }
    throw std::logic_error("unknown change-over setting");
}

NodePath Node(Setting setting)
{
    return FieldNode(Field(setting));
}

std::optional<double> ParseDecimal(const std::string& text)
{
    std::string s = text;
    bool separator = false;
    bool digit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char& c = s[i];
        if (c == ',' || c == '.') {
            if (separator)
                return std::nullopt;
            separator = true;
            c = '.';
        } else if (c == '-' && i == 0) {
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    return std::strtod(s.c_str(), nullptr);
}

std::optional<int> ParseInteger(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= '0' && text[i] <= '9') && !(text[i] == '-' && i == 0 && text.size() > 1))
            return std::nullopt;
    return std::atoi(text.c_str());
}

std::string FormatFixed(long long value, int scaleDigits, int decimals)
{
    // value / 10^scaleDigits, rounded half up to `decimals` decimals.
    long long divisor = 1;
    for (int i = decimals; i < scaleDigits; ++i)
        divisor *= 10;
    const bool negative = value < 0;
    long long units = (std::llabs(value) + divisor / 2) / divisor;
    long long unitScale = 1;
    for (int i = 0; i < decimals; ++i)
        unitScale *= 10;
    std::string text = (negative && units != 0 ? "-" : "") + std::to_string(units / unitScale);
    if (decimals > 0) {
        std::string fraction = std::to_string(units % unitScale);
        text += ',' + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

std::string ValueText(Setting setting, const CONTROLLER_BLOCK& b)
{
    // Scaled as the catalogue says; the divisors of these settings are powers of ten.
    const ParameterInfo& info = *FindParameter(Field(setting));
    const long long value = ReadValue(info, reinterpret_cast<const uint8_t*>(&b)).value_or(0);
    const ShownScale scale = ScaleOf(info);
    int digits = 0;
    for (double d = scale.divisor; d >= 10; d /= 10)
        ++digits;
    return digits == 0 ? std::to_string(value) : FormatFixed(value, digits, scale.decimals);
}

namespace {

constexpr const char* GreaterThan = "Value must be greater than ";
constexpr const char* LessThan = "Value must be less than ";

// The ON and OFF settings of one signal keep their order: ON above OFF.
struct Order
{
    Setting setting;
    std::string_view partner; // the field the chosen value is held against
    bool above;
};
constexpr Order Orders[] = {
    {Setting::GasTempOn, "CHANGE_OVER_Rail_Temperature_OFF", true},
    {Setting::GasTempOff, "CHANGE_OVER_Rail_Temperature_ON", false},
    {Setting::ReducerTempOn, "CHANGE_OVER_Reducer_Temperature_OFF", true},
    {Setting::ReducerTempOff, "CHANGE_OVER_Reducer_Temperature_ON", false},
    {Setting::PressureOn, "CHANGE_OVER_Pressure_OFF", true},
    {Setting::PressureOff, "CHANGE_OVER_Pressure_ON", false},
};

} // namespace

Edit Choose(CONTROLLER_BLOCK& b, Setting setting, const std::string& text)
{
    const ParameterInfo& info = *FindParameter(Field(setting));
    const ShownScale scale = ScaleOf(info);
    // The texts are in the units the list shows: whole numbers where the field stores them
    // as they are, else scaled as the catalogue says.
    long long v = 0;
    if (scale.divisor != 1) {
        const std::optional<double> x = ParseDecimal(text);
        if (!x)
            return {};
        v = std::llround(*x * scale.divisor);
    } else {
        const std::optional<int> x = ParseInteger(text);
        if (!x)
            return {};
        v = *x;
    }
    // The lists only offer values the fields can hold; anything else is no choice at all.
    if (v < 0 || v > (info.width == 2 ? 0xFFFF : 0xFF))
        return {};

    auto* bytes = reinterpret_cast<uint8_t*>(&b);
    for (const Order& order : Orders) {
        if (order.setting != setting)
            continue;
        const ParameterInfo& partner = *FindParameter(order.partner);
        const long long limit = ReadValue(partner, bytes).value_or(0);
        if (order.above ? v > limit : v < limit)
            break;
        // The limit in the partner's units, as its list shows it.
        const ShownScale shown = ScaleOf(partner);
        return {false, {}, order.above ? GreaterThan : LessThan, double(limit) / shown.divisor,
                shown.decimals, std::string(shown.unit)};
    }
    WriteValue(info, bytes, v);
    Edit edit;
    edit.accepted = true;
    edit.node = Node(setting);
    return edit;
}

Edit ChooseOverlap(CONTROLLER_BLOCK& b, const std::string& offText, const std::string& onText)
{
    const std::optional<int> off = ParseInteger(offText);
    const std::optional<int> on = ParseInteger(onText);
    if (!off || !on)
        return {};
    b.CHANGE_OVER_Overlapping_Time = OverlapByte(*off, *on);
    Edit edit;
    edit.accepted = true;
    edit.node = FieldNode("CHANGE_OVER_Overlapping_Time");
    return edit;
}

MapCell OperatingPointCell(uint16_t rpm, uint16_t petrolUs)
{
    return {std::min(petrolUs / 1000, 14), std::min(rpm / 1000, 5)};
}

std::string LimitText(const Edit& edit)
{
    const long long scaled = std::llround(edit.limit * std::pow(10.0, edit.decimals));
    return FormatFixed(scaled, edit.decimals, edit.decimals) + ' ' + edit.unit;
}

} // namespace ChangeOverRules
