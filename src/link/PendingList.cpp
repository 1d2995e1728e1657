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

// The settings an installer changes, named as short as the screens name them; every other leaf
// is named by its catalogue line.
struct ShortName
{
    std::string_view field;
    std::string_view name;
};
constexpr ShortName ShortNames[] = {
    {"ENGINE_No_Cylinders", "number of cylinders"},
    {"ENGINE_Dispacement", "engine displacement"},
    {"ENGINE_Type", "engine type"},
    {"ENGINE_Nozzle_Diameter", "nozzle diameter"},
    {"ENGINE_Injection_Type", "injection type"},
    {"RPM_SENSOR_Type", "RPM signal level"},
    {"RPM_SENSOR_Source", "RPM signal source"},
    {"LAMBDA_SENSOR_Type", "lambda probe"},
    {"TPS_SENSOR_Min", "throttle closed"},
    {"TPS_SENSOR_Max", "throttle fully open"},
    {"TPS_SENSOR_Connected", "throttle sensor connected"},
    {"GAS_LEVEL_SENSOR_Type", "gas level sensor"},
    {"GAS_LEVEL_SENSOR_Min", "gas level gauge, first point"},
    {"GAS_LEVEL_SENSOR_Max", "gas level gauge, second point"},
    {"GAS_LEVEL_SENSOR_Display", "gas level display"},
    {"PRESSURE_SENSOR_Type", "pressure sensor"},
    {"RED_TEMPERATURE_SENSOR", "reducer temperature sensor"},
    {"RAIL_TEMPERATURE_SENSOR", "gas rail temperature sensor"},
    {"INJECTOR", "injection rail"},
    {"INJECTOR_Opening_Time", "injector opening time"},
    {"INJECTOR_Closing_Time", "injector closing time"},
    {"INJECTOR_Gas_Delay", "gas injection delay"},
    {"INJECTOR_Peak_Time", "peak current time"},
    {"INJECTOR_Holding_Mode", "holding current mode"},
    {"INJECTOR_Holding_Duty", "holding duty"},
    {"INJECTOR_Holding_Current", "holding current"},
    {"INJECTOR_Resistance", "injector resistance"},
    {"CHANGE_OVER_RPM_ON", "change-over engine speed"},
    {"CHANGE_OVER_RPM_OFF", "back to petrol engine speed"},
    {"CHANGE_OVER_RPM_Cut_Off", "maximum engine speed on gas"},
    {"CHANGE_OVER_Rail_Temperature_ON", "change-over gas rail temperature"},
    {"CHANGE_OVER_Rail_Temperature_OFF", "back to petrol gas rail temperature"},
    {"CHANGE_OVER_Reducer_Temperature_ON", "change-over reducer temperature"},
    {"CHANGE_OVER_Reducer_Temperature_OFF", "back to petrol reducer temperature"},
    {"CHANGE_OVER_Pressure_OFF", "back to petrol gas pressure"},
    {"CHANGE_OVER_Pressure_ON", "change-over gas pressure"},
    {"CHANGE_OVER_Petrol_to_gas_delay", "change-over delay"},
    {"CHANGE_OVER_Max_gas_Injection_Time", "maximum gas injection time"},
    {"CHANGE_OVER_Type_of_ChangeOver", "change-over type"},
    {"CHANGE_OVER_Overlapping_Time", "petrol/gas overlap"},
    {"Injection_Offset", "injection offset"},
};

std::string_view nameOf(const ParameterInfo& p)
{
    for (const ShortName& n : ShortNames)
        if (n.field == p.name)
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
