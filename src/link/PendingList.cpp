/*
 * Turns the installer's changes that the ECU has not acknowledged into text for the screens.
 * `DescribePending` walks the parameter catalogue in block order and splits each correction map
 * into two-byte cells, taking every other leaf whole. A leaf or cell is listed when any of its
 * bytes is dirty in the outbox, unless every one of its bytes has a known ECU value and the block
 * bytes match it. Each listed value is worded through `ShowValue` when that gives text; otherwise
 * `format` renders its raw bytes by type.
 */
#include "link/PendingList.h"

#include "model/ParameterCatalogue.h"
#include "model/ShownValue.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies through `memcpy` rather than casting the pointer, so an offset that is not aligned for
// `T` still reads correctly; the bytes are taken in the host's order.
template <class T> T loadAs(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Only Text and Bytes use `width`. The number types read just their own size from `bytes`.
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
        // Stops at the first zero byte, or after `width` bytes when the field has no zero.
        return std::string(reinterpret_cast<const char*>(bytes),
                           strnlen(reinterpret_cast<const char*>(bytes), width));
    case ParameterType::Bytes:
        break;
    }
    // Bytes, and any type no case returns for, come here. At most 8 bytes are shown as hex: a
    // width of 10 gives 16 hex digits followed by an ellipsis.
    std::string hex;
    for (size_t i = 0; i < width && i < 8; ++i) {
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        hex += text;
    }
    return width > 8 ? hex + "…" : hex;
}

} // namespace

std::vector<PendingValue> DescribePending(const Outbox& outbox, const CONTROLLER_DATA& data)
{
    std::vector<PendingValue> values;
    const Outbox::ByteMask& dirty = outbox.Dirty();
    // With no dirty byte at all, the catalogue is not walked.
    if (dirty.none())
        return values;
    const uint8_t* block = data.Bytes();
    const uint8_t* ecu = outbox.EcuBytes().data();
    for (const ParameterInfo& p : ParameterCatalogue()) {
        // The map is listed cell by cell; every other leaf whole.
        const size_t step = p.type == ParameterType::U16Array ? 2 : p.width;
        // For a map with offset 100 and width 6, `at` takes 100, 102 and 104. Any other leaf has a
        // step equal to its width, so it runs once.
        for (size_t at = p.offset; at + step <= size_t(p.offset) + p.width; at += step) {
            bool changed = false;
            bool known = true;
            // The value counts as changed if any of its bytes is dirty. It counts as known only if
            // all of its bytes are.
            for (size_t b = at; b < at + step; ++b) {
                changed = changed || dirty.test(b);
                known = known && outbox.Known().test(b);
            }
            if (!changed || (known && std::memcmp(block + at, ecu + at, step) == 0))
                continue;
            PendingValue v;
            v.meaning = SettingName(p);
            const ShownValue shown = ShowValue(p, block);
            if (!shown.value.empty()) {
                // In the screens' units; a list word on one side and a number on the other
                // (a value the list lacks) still read alike.
                v.unit = shown.unit;
                v.newValue = shown.value;
                v.words = shown.word;
                // The ECU side is filled only when every byte is known; otherwise `ecuValue` stays
                // empty. If either side is a list word, `words` is set.
                if (known) {
                    const ShownValue old = ShowValue(p, ecu);
                    v.ecuValue = old.value;
                    v.words = v.words || old.word;
                    if (v.unit.empty())
                        v.unit = old.unit;
                }
            } else {
                v.unit = p.unit;
                // The cell index is the byte distance from the map's start divided by two, so `at`
                // equal to offset + 6 gives cell 3.
                if (p.type == ParameterType::U16Array)
                    v.cell = int((at - p.offset) / 2);
                v.newValue = format(p.type, block + at, step);
                if (known)
                    v.ecuValue = format(p.type, ecu + at, step);
            }
            values.push_back(std::move(v));
        }
    }
    return values;
}
