#include "link/PendingList.h"

#include "model/ParameterCatalogue.h"

#include <cstdio>
#include <cstring>

namespace {

template <class T> T read(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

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
        return std::to_string(read<uint16_t>(bytes));
    case ParameterType::U32:
        return std::to_string(read<uint32_t>(bytes));
    case ParameterType::S32:
        return std::to_string(read<int32_t>(bytes));
    case ParameterType::Bits8:
        std::snprintf(text, sizeof text, "0x%02X", bytes[0]);
        return text;
    case ParameterType::Bits16:
        std::snprintf(text, sizeof text, "0x%04X", read<uint16_t>(bytes));
        return text;
    case ParameterType::Text:
        return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), width));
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

// The settings an installer changes, named as short as the screens name them; every other leaf
// is named by its catalogue line.
struct ShortName
{
    NodePath path;
    std::string_view name;
};
constexpr ShortName ShortNames[] = {
    {{1, 1, 1}, "number of cylinders"},
    {{1, 1, 2}, "engine displacement"},
    {{1, 1, 3}, "engine type"},
    {{1, 1, 4}, "nozzle diameter"},
    {{1, 1, 5}, "injection type"},
    {{1, 2, 1}, "RPM signal level"},
    {{1, 2, 2}, "RPM signal source"},
    {{1, 3, 1}, "lambda probe"},
    {{1, 4, 1}, "throttle closed"},
    {{1, 4, 2}, "throttle fully open"},
    {{1, 4, 3}, "throttle sensor connected"},
    {{1, 5, 1}, "gas level sensor"},
    {{1, 5, 2}, "gas level gauge, first point"},
    {{1, 5, 3}, "gas level gauge, second point"},
    {{1, 5, 4}, "gas level display"},
    {{1, 6, 1}, "pressure sensor"},
    {{1, 7, 1}, "reducer temperature sensor"},
    {{1, 7, 2}, "gas rail temperature sensor"},
    {{1, 8, 1}, "injection rail"},
    {{1, 8, 2}, "injector opening time"},
    {{1, 8, 3}, "injector closing time"},
    {{1, 8, 4}, "gas injection delay"},
    {{1, 8, 5}, "peak current time"},
    {{1, 8, 6}, "holding current mode"},
    {{1, 8, 7}, "holding duty"},
    {{1, 8, 8}, "holding current"},
    {{1, 8, 9}, "injector resistance"},
    {{2, 1, 1}, "change-over engine speed"},
    {{2, 1, 2}, "back to petrol engine speed"},
    {{2, 1, 3}, "maximum engine speed on gas"},
    {{2, 1, 4}, "change-over gas rail temperature"},
    {{2, 1, 5}, "back to petrol gas rail temperature"},
    {{2, 1, 6}, "change-over reducer temperature"},
    {{2, 1, 7}, "back to petrol reducer temperature"},
    {{2, 1, 8}, "back to petrol gas pressure"},
    {{2, 1, 9}, "change-over gas pressure"},
    {{2, 1, 10}, "change-over delay"},
    {{2, 1, 11}, "maximum gas injection time"},
    {{2, 1, 12}, "change-over type"},
    {{2, 1, 13}, "petrol/gas overlap"},
    {{2, 3, 0}, "injection offset"},
};

std::string_view nameOf(const ParameterInfo& p)
{
    for (const ShortName& n : ShortNames)
        if (n.path == p.path)
            return n.name;
    return p.meaning;
}

} // namespace

std::vector<PendingValue> DescribePending(const Outbox& outbox, const CONTROLLER_DATA& data)
{
    std::vector<PendingValue> values;
    const Outbox::ByteMask& dirty = outbox.Dirty();
    if (dirty.none())
        return values;
    const uint8_t* block = data.Bytes();
    const uint8_t* ecu = outbox.EcuBytes().data();
    for (const ParameterInfo& p : ParameterCatalogue()) {
        // The map is listed cell by cell; every other leaf whole.
        const size_t step = p.type == ParameterType::U16Array ? 2 : p.width;
        for (size_t at = p.offset; at + step <= size_t(p.offset) + p.width; at += step) {
            bool changed = false;
            bool known = true;
            for (size_t b = at; b < at + step; ++b) {
                changed = changed || dirty.test(b);
                known = known && outbox.Known().test(b);
            }
            if (!changed)
                continue;
            PendingValue v;
            v.meaning = nameOf(p);
            v.unit = p.unit;
            if (p.type == ParameterType::U16Array)
                v.cell = int((at - p.offset) / 2);
            v.newValue = format(p.type, block + at, step);
            if (known)
                v.ecuValue = format(p.type, ecu + at, step);
            values.push_back(std::move(v));
        }
    }
    return values;
}
