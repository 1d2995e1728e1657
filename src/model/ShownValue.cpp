#include "model/ShownValue.h"

#include "model/Controller_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

uint32_t readUnsigned(const uint8_t* p, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Units stored in steps that the screens show converted: step unit, divisor, shown unit.
struct Scale
{
    std::string_view stored;
    double divisor;
    int decimals;
    std::string_view shown;
};
constexpr Scale Scales[] = {
    {"raw ÷ 51 V", 51.0, 2, "V"}, {"0.1 mm", 10.0, 1, "mm"}, {"0.01 bar", 100.0, 2, "bar"},
    {"0.1 Ω", 10.0, 1, "Ω"},      {"0.1 V", 10.0, 1, "V"},   {"1/1024", 1024.0, 2, ""},
};

} // namespace

ShownValue ShowNumber(const ParameterInfo& info, long long stored)
{
    if (info.offset == offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Overlapping_Time) && stored >= 0 &&
        stored <= 0xFF) {
        // As the calibration screen's two lists show it: to petrol / to gas.
        const auto [petrol, gas] = OverlapValues(uint8_t(stored));
        return {std::to_string(petrol) + " / " + std::to_string(gas), "cycles"};
    }
    if (info.offset == offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Petrol_to_gas_delay))
        return {fixed(double(stored) / 1000.0, 1), "s"};
    for (const Scale& s : Scales)
        if (info.unit == s.stored)
            return {fixed(double(stored) / s.divisor, s.decimals), std::string(s.shown)};
    std::string unit(info.unit);
    if (unit == "index" || unit == "code" || unit == "flag" || unit == "count" || unit == "bits")
        unit.clear();
    return {std::to_string(stored), unit};
}

ShownValue ShowValue(const ParameterInfo& info, const uint8_t* block)
{
    const uint8_t* at = block + info.offset;
    const int width = std::min<int>(info.width, 4);
    switch (info.type) {
    case ParameterType::Bits8:
    case ParameterType::Bits16: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%0*X", width * 2, unsigned(readUnsigned(at, width)));
        return {text, ""};
    }
    case ParameterType::S8:
        return {std::to_string(int8_t(at[0])), std::string(info.unit)};
    case ParameterType::S32:
        return {std::to_string(int32_t(readUnsigned(at, 4))), std::string(info.unit)};
    case ParameterType::Text: {
        const char* text = reinterpret_cast<const char*>(at);
        return {std::string(text, strnlen(text, info.width)), ""};
    }
    case ParameterType::U8:
    case ParameterType::U16:
    case ParameterType::U32:
        break;
    default:
        return {"", std::string(info.unit)};
    }
    const uint32_t raw = readUnsigned(at, width);
    if (const auto words = ValueWords(info); raw < words.size())
        return {std::string(words[raw]), "", true};
    // As the configuration screen says them: the filter is off at 3 only; no coil is the
    // rev-counter's signal.
    if (info.offset == offsetof(CONTROLLER_BLOCK, GAS_LEVEL_SENSOR_Display))
        return {raw == 3 ? "off" : "on", "", true};
    if (info.offset == offsetof(CONTROLLER_BLOCK, RPM_SENSOR_Source) && raw == 0)
        return {"0 - signal from rev-counter", "", true};
    return ShowNumber(info, raw);
}
