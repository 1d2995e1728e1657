/*
 * Turns a catalogue leaf into the text the screens show for it. ShowValue reads the leaf's bytes
 * at its offset and picks a form by type: hex for bit fields, a bounded string for text, signed
 * numbers direct. Unsigned leaves go through ShowStored, which tries list words and named codes
 * first and leaves the rest to ShowNumber's scaling.
 */
#include "model/ShownValue.h"

#include "model/Controller_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Little-endian: p[width-1] is the most significant byte, so bytes {0x34, 0x12} at width 2 give
// 0x1234.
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

} // namespace

ShownValue ShowNumber(const ParameterInfo& info, long long stored)
{
    // Only stored values 0 to 255 split as a pair, since split takes one byte.
    if (const NumberPair* pair = PairOf(info); pair && stored >= 0 && stored <= 0xFF) {
        // As the calibration screen's two lists show it: to petrol / to gas.
        const auto [petrol, gas] = pair->split(uint8_t(stored));
        return {std::to_string(petrol) + " / " + std::to_string(gas), "cycles"};
    }
    const ShownScale scale = ScaleOf(info);
    if (scale.divisor == 1.0 && scale.decimals == 0)
        return {std::to_string(stored), std::string(scale.unit)};
    // For example, stored 125 with divisor 10 and 1 decimal gives "12.5".
    return {fixed(double(stored) / scale.divisor, scale.decimals), std::string(scale.unit)};
}

ShownValue ShowValue(const ParameterInfo& info, const uint8_t* block)
{
    const uint8_t* at = block + info.offset;
    // Wider leaves are read as their first four bytes only.
    const int width = std::min<int>(info.width, 4);
    switch (info.type) {
    case ParameterType::Bits8:
    case ParameterType::Bits16: {
        char text[16];
        // Two hex digits per byte, so a 2-byte field prints as 0x%04X.
        std::snprintf(text, sizeof text, "0x%0*X", width * 2, unsigned(readUnsigned(at, width)));
        return {text, ""};
    }
    case ParameterType::S8:
        return {std::to_string(int8_t(at[0])), std::string(info.unit)};
    case ParameterType::S32:
        return {std::to_string(int32_t(readUnsigned(at, 4))), std::string(info.unit)};
    case ParameterType::Text: {
        const char* text = reinterpret_cast<const char*>(at);
        // strnlen stops at the field's end when the string fills it without a terminating zero.
        return {std::string(text, strnlen(text, info.width)), ""};
    }
    case ParameterType::U8:
    case ParameterType::U16:
    case ParameterType::U32:
        break;
    // The map, byte strings and any other type get an empty value with the leaf's unit.
    default:
        return {"", std::string(info.unit)};
    }
    return ShowStored(info, readUnsigned(at, width));
}

ShownValue ShowStored(const ParameterInfo& info, long long raw)
{
    if (const auto words = ValueWords(info); raw >= 0 && raw < (long long)words.size())
        return {std::string(words[size_t(raw)]), "", true};
    // As the configuration screen says them: a named code by its name; no coil is the
    // rev-counter's signal.
    if (const auto codes = NamedCodes(info); !codes.empty()) {
        // The first code stands for every value the others do not name.
        std::string_view name = codes.front().name;
        // The loop does not stop at a match, so a later code with the same value wins.
        for (const NamedCode& code : codes)
            if (code.value == raw)
                name = code.name;
        return {std::string(name), "", true};
    }
    if (info.offset == offsetof(CONTROLLER_BLOCK, RPM_SENSOR_Source) && raw == 0)
        return {"0 - signal from rev-counter", "", true};
    return ShowNumber(info, raw);
}
