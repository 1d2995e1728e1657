/*
 * Turns changed block bytes into the values the screens show. DescribeChange rebuilds whole before
 * and after blocks from a Change and a reference block. DescribeBytes then walks the parameter
 * catalogue and reports each value, or each map cell, that a listed offset touches and whose bytes
 * differ, through ShowValue or else as raw text by type. Change::Cells counts the distinct map
 * cells among a change's offsets.
 */
#include "model/Change.h"

#include "model/Controller_data.h"
#include "model/ParameterCatalogue.h"
#include "model/ShownValue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

template <class T> T loadAs(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Raw text when ShowValue gives none: numbers in decimal, bit fields in hex, text up to its first
// zero within width, and Bytes as hex of at most 8 bytes, so width 10 gives 16 hex digits and then
// '…'.
std::string format(ParameterType type, const uint8_t* bytes, size_t width)
{
    char text[32];
    switch (type) {
    case ParameterType::U8:
        return std::to_string(bytes[0]);
    case ParameterType::S8:
        return std::to_string(int8_t(bytes[0]));
    case ParameterType::U16:
    case ParameterType::U16Array:
        return std::to_string(loadAs<uint16_t>(bytes));
    case ParameterType::U32:
        return std::to_string(loadAs<uint32_t>(bytes));
    case ParameterType::S32:
        return std::to_string(loadAs<int32_t>(bytes));
    case ParameterType::Bits8:
        std::snprintf(text, sizeof text, "0x%02X", bytes[0]);
        return text;
    case ParameterType::Bits16:
        std::snprintf(text, sizeof text, "0x%04X", loadAs<uint16_t>(bytes));
        return text;
    case ParameterType::Text:
        return std::string(reinterpret_cast<const char*>(bytes),
                           strnlen(reinterpret_cast<const char*>(bytes), width));
    case ParameterType::Bytes:
        break;
    }
    std::string hex;
    for (size_t i = 0; i < width && i < 8; ++i) {
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        hex += text;
    }
    return width > 8 ? hex + "…" : hex;
}

} // namespace

int Change::Cells() const
{
    const auto map = size_t(offsetof(CONTROLLER_BLOCK, Map));
    int cells = 0;
    int last = -1;
    for (uint16_t at : offsets)
        if (at >= map && at < map + sizeof(CONTROLLER_BLOCK::Map)) {
            // Two bytes per cell, so offsets map+4 and map+5 both give cell 2 and count once; this
            // relies on the offsets being ascending.
            const int cell = int((at - map) / 2);
            cells += cell != last;
            last = cell;
        }
    return cells;
}

std::vector<ChangedValue> DescribeBytes(const uint8_t* before, const uint8_t* after,
                                        const std::vector<uint16_t>& offsets,
                                        const std::vector<bool>* known)
{
    std::vector<ChangedValue> values;
    if (offsets.empty())
        return values;
    // Per-offset flags let each catalogue value test its bytes directly, so every offset must be
    // below BlockSize; a byte outside offsets never makes a value unknown.
    std::array<bool, CONTROLLER_DATA::BlockSize> among{};
    std::array<bool, CONTROLLER_DATA::BlockSize> knownAt{};
    for (size_t i = 0; i < offsets.size(); ++i) {
        among[offsets[i]] = true;
        knownAt[offsets[i]] = !known || (*known)[i];
    }
    for (const ParameterInfo& p : ParameterCatalogue()) {
        // The map is listed cell by cell; every other leaf whole.
        const size_t step = p.type == ParameterType::U16Array ? 2 : p.width;
        // One step per value, or two bytes at a time for a U16Array: width 6 gives entries at
        // offset, offset+2 and offset+4.
        for (size_t at = p.offset; at + step <= size_t(p.offset) + p.width; at += step) {
            bool touched = false;
            bool isKnown = true;
            for (size_t b = at; b < at + step; ++b) {
                touched = touched || among[b];
                isKnown = isKnown && (!among[b] || knownAt[b]);
            }
            // A value with any unknown listed byte is reported even when its bytes compare equal.
            if (!touched || (isKnown && std::memcmp(before + at, after + at, step) == 0))
                continue;
            ChangedValue v;
            v.meaning = SettingName(p);
            const ShownValue shown = ShowValue(p, after);
            if (!shown.value.empty()) {
                // In the screens' units; a list word on one side and a number on the other
                // (a value the list lacks) still read alike.
                v.unit = shown.unit;
                v.after = shown.value;
                v.words = shown.word;
                if (isKnown) {
                    const ShownValue old = ShowValue(p, before);
                    v.before = old.value;
                    v.words = v.words || old.word;
                    if (v.unit.empty())
                        v.unit = old.unit;
                }
            } else {
                v.unit = p.unit;
                if (p.type == ParameterType::U16Array)
                    v.cell = int((at - p.offset) / 2);
                v.after = format(p.type, after + at, step);
                if (isKnown)
                    v.before = format(p.type, before + at, step);
            }
            values.push_back(std::move(v));
        }
    }
    return values;
}

std::vector<ChangedValue> DescribeChange(const Change& change, const uint8_t* rest)
{
    // Both copies start from rest, so the leaf bytes the change left alone compare equal. No known
    // vector is passed, so every value gets a before.
    std::array<uint8_t, CONTROLLER_DATA::BlockSize> before{};
    std::array<uint8_t, CONTROLLER_DATA::BlockSize> after{};
    std::memcpy(before.data(), rest, before.size());
    std::memcpy(after.data(), rest, after.size());
    for (size_t i = 0; i < change.offsets.size(); ++i) {
        before[change.offsets[i]] = change.before[i];
        after[change.offsets[i]] = change.after[i];
    }
    return DescribeBytes(before.data(), after.data(), change.offsets);
}
