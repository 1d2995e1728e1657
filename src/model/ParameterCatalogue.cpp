/*
 * Describes every leaf of the ECU's parameter tree and how the screens show and check it. The
 * constexpr Catalogue gives each leaf its node path, field name, type, byte offset and width in
 * CONTROLLER_BLOCK, unit, meaning and settings-file place. Smaller constexpr tables, each keyed by
 * a field's byte offset and searched through entryFor, add what only some leaves have: a narrower
 * range, list words, named bits or codes, a shown scale, a list step, a fixed value list, an
 * ON/OFF order rule. The public functions read and write scalar leaves in a raw block, build and
 * index the screens' lists, format stored values as text and refuse values that break an order
 * rule. Nothing here changes after start-up.
 */
#include "model/ParameterCatalogue.h"

#include "model/Controller_data.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using T = ParameterType;

// The entry of a table kept by field offset for a leaf; unnamed leaves share offsets with no
// field of their own and have none.
template <typename Entry, size_t N>
const Entry* entryFor(const Entry (&table)[N], const ParameterInfo& info)
{
    // Only named leaves can match. An unnamed leaf never picks up an entry, even when its
    // hand-written offset equals an offset listed in the table. Among named leaves the first entry
    // in table order with the same offset wins.
    if (!info.name.empty())
        for (const Entry& entry : table)
            if (entry.offset == info.offset)
                return &entry;
    // A null result tells each caller to fall back to its default: an empty span, the type's
    // range, step 1 or no rule.
    return nullptr;
}

// Every leaf of the tree. Offsets and widths come from the typed view of the block; the few
// leaves that share one field of it (reserved bytes) are written out, and a test checks
// every entry against the walk.
// A leaf the settings files hold, at `oldOffset` of the old record (-1: not there).
constexpr InSettingsFile File(int16_t oldOffset = -1, std::string_view key = {})
{
    // Marks a leaf as held in settings files. A leaf with File() and no argument is in the file
    // but has no place in the old record. A non-empty key is stored as written, including any
    // trailing space, as the INJECTOR entry's key shows.
    return {true, oldOffset, key};
}
// Expands to two arguments, the member's byte offset and its size, so each catalogue entry's
// offset and width follow the struct layout. Reserved leaf 2.4.7 and the unnamed leaves 2.4.8 to
// 2.4.11 give offsets 255 to 259 and width 1 by hand instead.
#define OX_AT(member)                                                                              \
    uint16_t(offsetof(CONTROLLER_BLOCK, member)), uint16_t(sizeof(CONTROLLER_BLOCK::member))
// clang-format off
constexpr ParameterInfo Catalogue[] = {
    // Group 1: vehicle configuration.
    {{1, 1, 1}, "ENGINE_No_Cylinders", T::U8, OX_AT(ENGINE_No_Cylinders), "count", "number of cylinders, 1 to the ECU's channel count (5.1)", File(0)},
    {{1, 1, 2}, "ENGINE_Dispacement", T::U16, OX_AT(ENGINE_Dispacement), "cm³", "engine displacement, 0-9999", File(2)},
    {{1, 1, 3}, "ENGINE_Type", T::Bits8, OX_AT(ENGINE_Type), "bits", "bit 0: turbocharged; the other bits are kept as they are", File(4)},
    {{1, 1, 4}, "ENGINE_Nozzle_Diameter", T::U8, OX_AT(ENGINE_Nozzle_Diameter), "0.1 mm", "gas injector nozzle diameter, 5 to 40 in steps of 5", File(5)},
    {{1, 1, 5}, "ENGINE_Injection_Type", T::U8, OX_AT(ENGINE_Injection_Type), "index", "0 sequential, 1 grouped, 2 simultaneous", File()},
    {{1, 1, 6}, "ENGINE_Reserved_1_1_6", T::U32, OX_AT(ENGINE_Reserved_1_1_6), "", "carried for the ECU; unused by the PC"},
    {{1, 2, 1}, "RPM_SENSOR_Type", T::U8, OX_AT(RPM_SENSOR_Type), "index", "engine speed signal level: 0 standard, 1 weak", File(6)},
    {{1, 2, 2}, "RPM_SENSOR_Source", T::U8, OX_AT(RPM_SENSOR_Source), "count", "ignition coils the speed signal is taken from; 0 = rev-counter", File(7)},
    {{1, 3, 1}, "LAMBDA_SENSOR_Type", T::U8, OX_AT(LAMBDA_SENSOR_Type), "index", "lambda probe: 0-1V, 0-5V, 1-0V, 5-0V, 0,8-1,6V, wide-band, no sonde", File(8)},
    {{1, 4, 1}, "TPS_SENSOR_Min", T::U8, OX_AT(TPS_SENSOR_Min), "raw ÷ 51 V", "throttle sensor voltage with the throttle closed", File(9)},
    {{1, 4, 2}, "TPS_SENSOR_Max", T::U8, OX_AT(TPS_SENSOR_Max), "raw ÷ 51 V", "throttle sensor voltage with the throttle fully open", File(10)},
    {{1, 4, 3}, "TPS_SENSOR_Connected", T::U8, OX_AT(TPS_SENSOR_Connected), "flag", "0 throttle sensor not connected, 1 connected", File(11)},
    {{1, 5, 1}, "GAS_LEVEL_SENSOR_Type", T::U8, OX_AT(GAS_LEVEL_SENSOR_Type), "index", "gas level sensor: RX 11 segments, AEB, RX (Hallotron), Lovato, Lovato 90 ohm", File(12)},
    {{1, 5, 2}, "GAS_LEVEL_SENSOR_Min", T::U8, OX_AT(GAS_LEVEL_SENSOR_Min), "raw", "first calibration point of the gas level gauge", File(13)},
    {{1, 5, 3}, "GAS_LEVEL_SENSOR_Max", T::U8, OX_AT(GAS_LEVEL_SENSOR_Max), "raw", "second calibration point of the gas level gauge", File(14)},
    {{1, 5, 4}, "GAS_LEVEL_SENSOR_Display", T::U8, OX_AT(GAS_LEVEL_SENSOR_Display), "code", "gas level display: 0 filter on, 3 filter off"},
    {{1, 6, 1}, "PRESSURE_SENSOR_Type", T::U8, OX_AT(PRESSURE_SENSOR_Type), "code", "pressure sensor type, kept in settings files", File(16)},
    {{1, 7, 1}, "RED_TEMPERATURE_SENSOR", T::U8, OX_AT(RED_TEMPERATURE_SENSOR), "index", "reducer temperature sensor: 0 KTY83-110, 1 Thermistor 4K7", File(17)},
    {{1, 7, 2}, "RAIL_TEMPERATURE_SENSOR", T::U8, OX_AT(RAIL_TEMPERATURE_SENSOR), "index", "gas rail temperature sensor: 0 KTY83-110, 1 Thermistor 4K7", File(18)},
    {{1, 8, 1}, "INJECTOR", T::U8, OX_AT(INJECTOR), "index", "injection rail type: 0 Matrix, 1 Pegas", File(20, "INJECTOR ")},
    {{1, 8, 2}, "INJECTOR_Opening_Time", T::U16, OX_AT(INJECTOR_Opening_Time), "µs", "injector opening dead time"},
    {{1, 8, 3}, "INJECTOR_Closing_Time", T::U16, OX_AT(INJECTOR_Closing_Time), "µs", "injector closing dead time"},
    {{1, 8, 4}, "INJECTOR_Gas_Delay", T::U16, OX_AT(INJECTOR_Gas_Delay), "µs", "delay of gas injection after petrol injection"},
    {{1, 8, 5}, "INJECTOR_Peak_Time", T::U16, OX_AT(INJECTOR_Peak_Time), "µs", "peak current time"},
    {{1, 8, 6}, "INJECTOR_Holding_Mode", T::U8, OX_AT(INJECTOR_Holding_Mode), "code", "holding current: 0 by duty (1.8.7), 1 from resistance (1.8.9)"},
    {{1, 8, 7}, "INJECTOR_Holding_Duty", T::U8, OX_AT(INJECTOR_Holding_Duty), "%", "holding signal duty, 0-100"},
    {{1, 8, 8}, "INJECTOR_Holding_Current", T::U16, OX_AT(INJECTOR_Holding_Current), "mA", "holding current"},
    {{1, 8, 9}, "INJECTOR_Resistance", T::U8, OX_AT(INJECTOR_Resistance), "0.1 Ω", "injector resistance"},

    // Group 2: calibration.
    {{2, 1, 1}, "CHANGE_OVER_RPM_ON", T::U16, OX_AT(CHANGE_OVER_RPM_ON), "rpm", "engine speed for the change-over to gas", File(36)},
    {{2, 1, 2}, "CHANGE_OVER_RPM_OFF", T::U16, OX_AT(CHANGE_OVER_RPM_OFF), "rpm", "engine speed below which the system goes back to petrol", File(38)},
    {{2, 1, 3}, "CHANGE_OVER_RPM_Cut_Off", T::U16, OX_AT(CHANGE_OVER_RPM_Cut_Off), "rpm", "maximum engine speed on gas", File(40)},
    {{2, 1, 4}, "CHANGE_OVER_Rail_Temperature_ON", T::U8, OX_AT(CHANGE_OVER_Rail_Temperature_ON), "°C", "gas rail temperature for the change-over; above 2.1.5", File(42)},
    {{2, 1, 5}, "CHANGE_OVER_Rail_Temperature_OFF", T::U8, OX_AT(CHANGE_OVER_Rail_Temperature_OFF), "°C", "gas rail temperature for going back to petrol", File(43)},
    {{2, 1, 6}, "CHANGE_OVER_Reducer_Temperature_ON", T::U8, OX_AT(CHANGE_OVER_Reducer_Temperature_ON), "°C", "reducer temperature for the change-over; above 2.1.7", File(44)},
    {{2, 1, 7}, "CHANGE_OVER_Reducer_Temperature_OFF", T::U8, OX_AT(CHANGE_OVER_Reducer_Temperature_OFF), "°C", "reducer temperature for going back to petrol", File(45)},
    {{2, 1, 8}, "CHANGE_OVER_Pressure_OFF", T::U8, OX_AT(CHANGE_OVER_Pressure_OFF), "0.01 bar", "gas pressure for going back to petrol; below 2.1.9", File(46)},
    {{2, 1, 9}, "CHANGE_OVER_Pressure_ON", T::U8, OX_AT(CHANGE_OVER_Pressure_ON), "0.01 bar", "gas pressure for the change-over", File(47)},
    {{2, 1, 10}, "CHANGE_OVER_Petrol_to_gas_delay", T::U16, OX_AT(CHANGE_OVER_Petrol_to_gas_delay), "ms", "change-over delay (shown in seconds)", File(48)},
    {{2, 1, 11}, "CHANGE_OVER_Max_gas_Injection_Time", T::U16, OX_AT(CHANGE_OVER_Max_gas_Injection_Time), "µs", "maximum gas injection time, kept in settings files", File(50)},
    {{2, 1, 12}, "CHANGE_OVER_Type_of_ChangeOver", T::Bits8, OX_AT(CHANGE_OVER_Type_of_ChangeOver), "bits", "bit 0: back to petrol on low gas; bit 1: change over on falling speed", File()},
    {{2, 1, 13}, "CHANGE_OVER_Overlapping_Time", T::U8, OX_AT(CHANGE_OVER_Overlapping_Time), "cycles + 7 per nibble", "petrol/gas overlap: high nibble to petrol, low nibble to gas", File()},
    {{2, 2, 1}, "Map", T::U16Array, OX_AT(Map), "%", "correction map, 15 rows (1-15 ms) by 6 columns (1000-6000 rpm)", File(54)},
    {{2, 3, 0}, "Injection_Offset", T::U16, OX_AT(Injection_Offset), "", "injection offset, kept in settings files", File(234)},
    {{2, 4, 1}, "AUTOCALIBRATION_Mode", T::U8, OX_AT(AUTOCALIBRATION_Mode), "code", "autocalibration request: 0 off, 1 at idle, 2 calibration drive"},
    {{2, 4, 2}, "AUTOCALIBRATION_Petrol_Time", T::U16, OX_AT(AUTOCALIBRATION_Petrol_Time), "µs", "petrol injection time at the current calibration point"},
    {{2, 4, 3}, "AUTOCALIBRATION_Reserved_2_4_3", T::U16, OX_AT(AUTOCALIBRATION_Reserved_2_4_3), "", "carried for the ECU; unused by the PC"},
    {{2, 4, 4}, "AUTOCALIBRATION_Engine_Base", T::U16, OX_AT(AUTOCALIBRATION_Engine_Base), "", "engine base value computed from the engine configuration"},
    {{2, 4, 5}, "AUTOCALIBRATION_Reserved_2_4_5", T::U16, OX_AT(AUTOCALIBRATION_Reserved_2_4_5), "", "carried for the ECU; unused by the PC"},
    {{2, 4, 6}, "AUTOCALIBRATION_Phase", T::U8, OX_AT(AUTOCALIBRATION_Phase), "code", "autocalibration phase reported by the ECU, 0-7"},
    {{2, 4, 7}, "AUTOCALIBRATION_Reserved_2_4_7", T::U8, 255, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 8}, "", T::U8, 256, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 9}, "", T::U8, 257, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 10}, "", T::U8, 258, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 11}, "", T::U8, 259, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 12}, "AUTOCALIBRATION_Reserved_2_4_12", T::U16, OX_AT(AUTOCALIBRATION_Reserved_2_4_12), "", "carried for the ECU; unused by the PC"},
    {{2, 4, 13}, "AUTOCALIBRATION_k", T::U16, OX_AT(AUTOCALIBRATION_k), "1/1024", "global gas correction factor (1024 = 1.00)", File(254)},
    {{2, 4, 14}, "AUTOCALIBRATION_Reserved_2_4_14", T::U16, OX_AT(AUTOCALIBRATION_Reserved_2_4_14), "", "carried for the ECU; unused by the PC"},
    {{2, 4, 15}, "AUTOCALIBRATION_RPM", T::U16, OX_AT(AUTOCALIBRATION_RPM), "rpm", "engine speed of the current calibration point"},

    // Group 3: live values.
    {{3, 1, 0}, "Ster", T::U8, OX_AT(Ster), "code", "fuel state: 1 petrol waiting for change-over, 2 gas, 3 petrol"},
    {{3, 2, 0}, "RPM", T::U16, OX_AT(RPM), "rpm", "engine speed"},
    {{3, 3, 0}, "Gas_inj", T::U16, OX_AT(Gas_inj), "µs", "gas injection time"},
    {{3, 4, 0}, "Petrol_inj", T::U16, OX_AT(Petrol_inj), "µs", "petrol injection time"},
    {{3, 5, 0}, "T_gas", T::S8, OX_AT(T_gas), "°C", "gas rail temperature"},
    {{3, 6, 0}, "T_redukt", T::S8, OX_AT(T_redukt), "°C", "reducer temperature"},
    {{3, 7, 0}, "Press", T::U8, OX_AT(Press), "0.01 bar", "gas pressure"},
    {{3, 8, 0}, "Lambda1", T::U8, OX_AT(Lambda1), "raw ÷ 51 V", "lambda probe voltage"},
    {{3, 9, 0}, "TPS", T::U8, OX_AT(TPS), "raw ÷ 51 V", "throttle position sensor voltage"},
    {{3, 10, 0}, "Gas_Level", T::U8, OX_AT(Gas_Level), "LEDs", "gas level: 0 reserve, 1-4 that many LEDs, 5 or more all five"},
    {{3, 11, 0}, "Battery_Voltage", T::U8, OX_AT(Battery_Voltage), "0.1 V", "supply voltage"},
    {{3, 12, 0}, "V5_OUT_Voltage", T::U8, OX_AT(V5_OUT_Voltage), "0.1 V", "voltage of the ECU's 5 V output"},
    {{3, 13, 0}, "ECU_Temp", T::S8, OX_AT(ECU_Temp), "°C", "ECU temperature"},
    {{3, 14, 0}, "LIVE_Reserved_3_14", T::U8, OX_AT(LIVE_Reserved_3_14), "", "carried for the ECU; unused by the PC"},
    {{3, 15, 0}, "Injectors_Active", T::Bits8, OX_AT(Injectors_Active), "bits", "bit i set while gas injector i + 1 is working"},
    {{3, 16, 0}, "Status_Flags", T::Bits16, OX_AT(Status_Flags), "bits", "bit 0: ignition on (temperatures shown only then)"},
    {{3, 17, 0}, "LIVE_Reserved_3_17", T::U8, OX_AT(LIVE_Reserved_3_17), "", "carried for the ECU; unused by the PC"},

    // Group 4: diagnostics.
    {{4, 1, 0}, "ERROR_List", T::Bytes, OX_AT(ERROR_List), "codes", "error codes in reporting order, ended by the first 0"},
    {{4, 2, 0}, "ERROR_Delete", T::U8, OX_AT(ERROR_Delete), "flag", "1 written as 4.2.0 clears the ECU's error list"},
    {{4, 3, 0}, "TEST_Element", T::U8, OX_AT(TEST_Element), "code", "actuator under test; 255 no test"},

    // Group 5: identity and service.
    {{5, 1, 0}, "ECU_Channel_Count", T::U8, OX_AT(ECU_Channel_Count), "count", "injector channels: 4 for the four-channel model, else eight"},
    {{5, 2, 0}, "ECU_Version_Prefix", T::U8, OX_AT(ECU_Version_Prefix), "", "first number of the version label"},
    {{5, 3, 0}, "ECU_Firmware_Version", T::U32, OX_AT(ECU_Firmware_Version), "version", "firmware version number, 10600 = 1.06.00"},
    {{5, 4, 0}, "ECU_Reserved_5_4", T::U8, OX_AT(ECU_Reserved_5_4), "", "carried for the ECU; unused by the PC"},
    {{5, 5, 0}, "ECU_Version_Suffix", T::U8, OX_AT(ECU_Version_Suffix), "", "last number of the version label"},
    {{5, 6, 0}, "ECU_Date", T::Text, OX_AT(ECU_Date), "text", "production date and time, zero-terminated"},
    {{5, 7, 0}, "ECU_Serial_Number", T::S32, OX_AT(ECU_Serial_Number), "", "serial number, shown as a signed decimal"},
    {{5, 8, 0}, "ECU_Reserved_5_8", T::U32, OX_AT(ECU_Reserved_5_8), "", "carried for the ECU; unused by the PC"},
    {{5, 9, 0}, "ECU_Password", T::Bytes, OX_AT(ECU_Password), "8 characters", "controller password sent, or challenge received after a key request"},
    {{5, 10, 0}, "ECU_New_Password", T::Bytes, OX_AT(ECU_New_Password), "8 characters", "new controller password"},
    {{5, 11, 0}, "ECU_Key_Request", T::U8, OX_AT(ECU_Key_Request), "flag", "1 written as 5.11.0 asks the ECU for a password challenge"},
    {{5, 12, 0}, "ECU_Startup_Counter", T::U16, OX_AT(ECU_Startup_Counter), "count", "engine starts counted by the ECU"},
    {{5, 13, 0}, "ECU_Operating_Time", T::S32, OX_AT(ECU_Operating_Time), "minutes", "ECU operating time"},
    {{5, 14, 0}, "ECU_Store_Command", T::U8, OX_AT(ECU_Store_Command), "code", "1 store the settings in the ECU, 2 restore factory settings"},
    {{5, 15, 0}, "ECU_Reserved_5_15", T::U8, OX_AT(ECU_Reserved_5_15), "", "carried for the ECU; unused by the PC"},
    {{5, 16, 0}, "ECU_Switch_Request", T::Bits8, OX_AT(ECU_Switch_Request), "bits", "bit 0: the switch button was pressed on the screen"},
    {{5, 17, 0}, "ECU_Reserved_5_17", T::Bytes, OX_AT(ECU_Reserved_5_17), "", "carried for the ECU; unused by the PC"},
    {{5, 18, 0}, "ECU_Reserved_5_18", T::U32, OX_AT(ECU_Reserved_5_18), "", "carried for the ECU; unused by the PC"},

    // Group 6: simulation values, only given their defaults by the PC.
    {{6, 1, 0}, "SIM_1", T::U8, OX_AT(SIM_1), "", "simulation value"},
    {{6, 2, 0}, "SIM_2", T::U8, OX_AT(SIM_2), "", "simulation value"},
    {{6, 3, 0}, "SIM_3", T::U16, OX_AT(SIM_3), "", "simulation value"},
    {{6, 4, 0}, "SIM_4", T::U32, OX_AT(SIM_4), "", "simulation value"},
    {{6, 5, 0}, "SIM_5", T::U32, OX_AT(SIM_5), "", "simulation value"},
    {{6, 6, 0}, "SIM_6", T::U32, OX_AT(SIM_6), "", "simulation value"},

    // Group 7: debug values.
    {{7, 1, 0}, "vb", T::Bytes, OX_AT(vb), "4 × unsigned 8", "byte-sized debug variables vb0-vb3"},
    {{7, 2, 0}, "vi", T::U16Array, OX_AT(vi), "4 × unsigned 16", "word-sized debug variables vi0-vi3"},
    {{7, 3, 0}, "vl", T::Bytes, OX_AT(vl), "3 × signed 32", "long debug variables vl0, vl1, vbl"},

    // Groups 8 to 10.
    {{8, 0, 0}, "Table8", T::Bytes, OX_AT(Table8), "", "table carried for the ECU"},
    {{9, 0, 0}, "Table9", T::Bytes, OX_AT(Table9), "", "table carried for the ECU"},
    {{10, 0, 0}, "Table10", T::Bytes, OX_AT(Table10), "", "table carried for the ECU"},
};
// clang-format on

// Leaves whose meaning lists fewer values than their type holds. Only what the ECU can be
// given through the screens' lists and fields is named here; any other leaf takes its
// type's whole span.
struct NarrowRange
{
    // Byte offset of the field in CONTROLLER_BLOCK, compared with ParameterInfo::offset by
    // entryFor.
    uint16_t offset;
    // Both ends are allowed. ListValues counts (max - min) / step + 1 items, so {5, 40} with step
    // 5 gives 8 items.
    ValueRange range;
};
// Offset only, with no width. Only the side tables use it, and they need nothing more to find a
// field.
#define OX_FIELD(member) uint16_t(offsetof(CONTROLLER_BLOCK, member))
// The cylinder count and coil source get MaxInjectorChannels as their ceiling here.
// AllowedValues(info, channels) and ListValues lower that ceiling to the ECU's reported channel
// count.
constexpr NarrowRange NarrowRanges[] = {
    {OX_FIELD(ENGINE_No_Cylinders), {1, MaxInjectorChannels}},
    {OX_FIELD(ENGINE_Dispacement), {0, 9999}},
    {OX_FIELD(ENGINE_Nozzle_Diameter), {5, 40}},
    {OX_FIELD(ENGINE_Injection_Type), {0, 2}},
    {OX_FIELD(RPM_SENSOR_Type), {0, 1}},
    {OX_FIELD(RPM_SENSOR_Source), {0, MaxInjectorChannels}},
    {OX_FIELD(LAMBDA_SENSOR_Type), {0, 6}},
    {OX_FIELD(TPS_SENSOR_Connected), {0, 1}},
    {OX_FIELD(GAS_LEVEL_SENSOR_Type), {0, 4}},
    {OX_FIELD(GAS_LEVEL_SENSOR_Display), {0, 3}},
    {OX_FIELD(RED_TEMPERATURE_SENSOR), {0, 1}},
    {OX_FIELD(RAIL_TEMPERATURE_SENSOR), {0, 1}},
    {OX_FIELD(INJECTOR), {0, 1}},
    {OX_FIELD(INJECTOR_Holding_Mode), {0, 1}},
    {OX_FIELD(INJECTOR_Holding_Duty), {0, 100}},
    {OX_FIELD(AUTOCALIBRATION_Mode), {0, 2}},
    {OX_FIELD(AUTOCALIBRATION_Phase), {0, 7}},
};
#undef OX_FIELD

// Full span a field of this type can hold, used when no NarrowRanges entry exists. For example, an
// S8 leaf such as T_gas may hold -128 to 127.
ValueRange TypeRange(ParameterType type)
{
    switch (type) {
    case T::S8:
        return {-128, 127};
    case T::U16:
    case T::Bits16:
    case T::U16Array:
        return {0, 0xFFFF};
    // The LL suffixes keep the 32-bit bounds as long long. Without LL, 0x80000000 would be an
    // unsigned int, and negating it would wrap instead of giving -2147483648.
    case T::U32:
        return {0, 0xFFFFFFFFLL};
    case T::S32:
        return {-0x80000000LL, 0x7FFFFFFF};
    // 8-bit values, and the byte-wise Text and Bytes leaves, share the one-byte span 0 to 255
    // below the switch.
    case T::U8:
    case T::Bits8:
    case T::Text:
    case T::Bytes:
        break;
    }
    return {0, 0xFF};
}

// The settings an installer changes, named as short as the screens name them.
struct ShortName
{
    // Compared by string with ParameterInfo::name, not by offset.
    std::string_view field;
    std::string_view name;
};
// SettingName searches this by field name. A leaf not listed here falls back to its catalogue
// meaning.
constexpr ShortName ShortNames[] = {
    {"ENGINE_No_Cylinders", "number of cylinders"},
    {"ENGINE_Dispacement", "engine displacement"},
    {"ENGINE_Type", "engine type"},
    {"ENGINE_Nozzle_Diameter", "nozzle diameter"},
    {"ENGINE_Injection_Type", "injection type"},
    {"RPM_SENSOR_Type", "RPM signal level"},
    {"RPM_SENSOR_Source", "number of coils"},
    {"LAMBDA_SENSOR_Type", "lambda probe"},
    {"TPS_SENSOR_Min", "throttle closed"},
    {"TPS_SENSOR_Max", "throttle fully open"},
    {"TPS_SENSOR_Connected", "throttle sensor connected"},
    {"GAS_LEVEL_SENSOR_Type", "gas level sensor"},
    {"GAS_LEVEL_SENSOR_Min", "gas level gauge, first point"},
    {"GAS_LEVEL_SENSOR_Max", "gas level gauge, second point"},
    {"GAS_LEVEL_SENSOR_Display", "gas level display filter"},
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
    {"AUTOCALIBRATION_k", "gas correction factor"},
};

// The screens' lists, in value order.
constexpr std::string_view InjectionTypes[] = {"Sequential", "Grouped", "Simultaneous"};
// In each list, the item at index i is stored as value i, because ListValues gives word lists
// first 0 and step 1.
constexpr std::string_view SignalLevels[] = {"standard", "weak"};
constexpr std::string_view LambdaProbes[] = {"0 - 1V",     "0 - 5V",    "1 - 0V",  "5 - 0V",
                                             "0,8 - 1,6V", "wide-band", "no sonde"};
constexpr std::string_view Connected[] = {"not connected", "connected"};
// Shared by the reducer and gas rail sensor settings, which both store 0 or 1.
constexpr std::string_view TemperatureSensors[] = {"KTY83-110", "Thermistor 4K7"};
constexpr std::string_view InjectionRails[] = {"Matrix", "Pegas"};
// Firmware before 1.06.01 offers the first two only (ListValues).
constexpr std::string_view GasLevelSensors[] = {"RX 11 segments", "AEB", "RX (Hallotron)", "Lovato",
                                                "Lovato 90 ohm"};
constexpr std::string_view HoldingModes[] = {"by duty", "from injector resistance"};
// Ties a field, by offset, to the words its list shows. ValueWords returns the span, and an empty
// span means the field has no word list.
struct Words
{
    uint16_t offset;
    // Spans over the arrays above. Those arrays are constexpr at namespace scope, so the views
    // stay valid for the whole run.
    std::span<const std::string_view> words;
};
#define OX_FIELD(member) uint16_t(offsetof(CONTROLLER_BLOCK, member))
// Each field here becomes a word list in ListValues. Its item count is the word count, except for
// the gas level sensor on old firmware.
constexpr Words ListSettings[] = {
    {OX_FIELD(ENGINE_Injection_Type), InjectionTypes},
    {OX_FIELD(RPM_SENSOR_Type), SignalLevels},
    {OX_FIELD(LAMBDA_SENSOR_Type), LambdaProbes},
    {OX_FIELD(TPS_SENSOR_Connected), Connected},
    {OX_FIELD(RED_TEMPERATURE_SENSOR), TemperatureSensors},
    {OX_FIELD(RAIL_TEMPERATURE_SENSOR), TemperatureSensors},
    {OX_FIELD(INJECTOR), InjectionRails},
    {OX_FIELD(GAS_LEVEL_SENSOR_Type), GasLevelSensors},
    {OX_FIELD(INJECTOR_Holding_Mode), HoldingModes},
};

// Named as the screens name them; no screen shows the first bit of the change-over type.
constexpr NamedBit EngineTypeBits[] = {{0x01, "Turbocharged", "no", "yes"}};
// BitMask finds a mask by this text. Renaming a bit here changes the name that callers must pass.
constexpr NamedBit ChangeOverTypeBits[] = {
    {0x01, "Back to petrol on low gas level", "no", "yes"},
    {0x02, "Change over when the engine speed is", "Rising", "Falling"},
};
// The gas level display filter: the ECU filters unless the field holds 3.
constexpr NamedCode GasLevelDisplayCodes[] = {{0, "on"}, {3, "off"}};
// A code's value is an exact stored number, not an index. The gas level display stores 0 or 3, so
// a plain index list would not fit it.
struct Codes
{
    // Byte offset of the field, matched by entryFor.
    uint16_t offset;
    std::span<const NamedCode> codes;
};
struct Bits
{
    // Byte offset of the bit field, matched by entryFor.
    uint16_t offset;
    std::span<const NamedBit> bits;
};
// NamedBits returns these masks, and BitMask searches them by field name and bit name.
constexpr Bits BitSettings[] = {
    {OX_FIELD(ENGINE_Type), EngineTypeBits},
    {OX_FIELD(CHANGE_OVER_Type_of_ChangeOver), ChangeOverTypeBits},
};
// NamedCodes returns these pairs, and CodeValue searches them by field name and code name.
constexpr Codes CodeSettings[] = {
    {OX_FIELD(GAS_LEVEL_SENSOR_Display), GasLevelDisplayCodes},
};

// Units stored in steps that the screens show converted.
struct UnitScale
{
    // Compared exactly with the catalogue's unit text, so the spelling must match, including
    // symbols such as ÷ and Ω.
    std::string_view stored;
    // Divisor, number of decimals and shown unit, in the order ScaleOf's fallback builds them.
    ShownScale shown;
};
// For example, a lambda voltage stored as 255 under "raw ÷ 51 V" is shown by ListText as 255 / 51
// with two decimals, that is "5,00" V. A factor of 1024 under "1/1024" is shown as "1,00".
constexpr UnitScale UnitScales[] = {
    {"raw ÷ 51 V", {51.0, 2, "V"}}, {"0.1 mm", {10.0, 1, "mm"}}, {"0.01 bar", {100.0, 2, "bar"}},
    {"0.1 Ω", {10.0, 1, "Ω"}},      {"0.1 V", {10.0, 1, "V"}},   {"1/1024", {1024.0, 2, ""}},
};
// Fields shown in another unit than their stored steps say.
struct FieldScale
{
    // Byte offset of the field. A FieldScales entry wins over UnitScales in ScaleOf.
    uint16_t offset;
    ShownScale shown;
};
// The change-over delay is stored in ms and shown in seconds with one decimal: 1500 is shown as
// "1,5".
constexpr FieldScale FieldScales[] = {
    {OX_FIELD(CHANGE_OVER_Petrol_to_gas_delay), {1000.0, 1, "s"}},
};

// Lists whose items step by more than one stored step.
struct ListStep
{
    uint16_t offset;
    // Distance between neighbouring items in stored units.
    int step;
};
// The nozzle diameter from 5 to 40 in steps of 5 gives 8 items, and item i stores 5 + 5·i.
constexpr ListStep ListSteps[] = {{OX_FIELD(ENGINE_Nozzle_Diameter), 5}};

// The change-over thresholds' lists, as the calibration screen offers them. A value the
// ECU or a file holds beyond them is kept as an item of its own.
template <long long From, long long To, long long Step> constexpr auto Steps()
{
    // (To - From) / Step + 1 items, filled in at compile time. For example, Steps<1000, 3000, 100>
    // holds the 21 values 1000, 1100, …, 3000.
    std::array<long long, size_t((To - From) / Step + 1)> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = From + (long long)i * Step;
    return values;
}
// The evenly spaced lists have these sizes: 21 engine speeds on, 5 off (200-600), 7 cut-off speeds
// (5000-8000), 5 pressures off (20-60) and 7 on (50-110), all in stored units.
constexpr auto RpmOnValues = Steps<1000, 3000, 100>();
constexpr auto RpmOffValues = Steps<200, 600, 100>();
constexpr auto MaxRpmValues = Steps<5000, 8000, 500>();
// Uneven steps, so these values are written out rather than built by Steps.
constexpr long long TemperatureOnValues[] = {5, 10, 15, 20, 25, 30, 40, 50, 60, 70};
constexpr long long TemperatureOffValues[] = {1, 5, 10, 15};
constexpr auto PressureOffValues = Steps<20, 60, 10>();
constexpr auto PressureOnValues = Steps<50, 110, 10>();
// Stored in ms. FieldScales shows them in seconds: 0,0 s to 60,0 s.
constexpr long long DelayValues[] = {0,    500,   1000,  2000,  3000,  4000,
                                     5000, 10000, 15000, 20000, 30000, 60000};
struct NamedValues
{
    // Byte offset of the field, matched by entryFor.
    uint16_t offset;
    // The stored values in list order. ListIndex compares against these.
    std::span<const long long> values;
};
// A field here gets a list of exactly these values from ListValues, ahead of any range-based list.
constexpr NamedValues ValueLists[] = {
    {OX_FIELD(CHANGE_OVER_RPM_ON), RpmOnValues},
    {OX_FIELD(CHANGE_OVER_RPM_OFF), RpmOffValues},
    {OX_FIELD(CHANGE_OVER_RPM_Cut_Off), MaxRpmValues},
    {OX_FIELD(CHANGE_OVER_Rail_Temperature_ON), TemperatureOnValues},
    {OX_FIELD(CHANGE_OVER_Rail_Temperature_OFF), TemperatureOffValues},
    {OX_FIELD(CHANGE_OVER_Reducer_Temperature_ON), TemperatureOnValues},
    {OX_FIELD(CHANGE_OVER_Reducer_Temperature_OFF), TemperatureOffValues},
    {OX_FIELD(CHANGE_OVER_Pressure_OFF), PressureOffValues},
    {OX_FIELD(CHANGE_OVER_Pressure_ON), PressureOnValues},
    {OX_FIELD(CHANGE_OVER_Petrol_to_gas_delay), DelayValues},
};

// The ON and OFF thresholds of one signal keep their order: ON above OFF.
constexpr std::string_view MustBeAbove = "Value must be greater than ";
constexpr std::string_view MustBeBelow = "Value must be less than ";
// One side of an ON/OFF pair. RefuseValue checks a new value against the partner's value as it
// stands in the block.
struct OrderRule
{
    uint16_t offset;
    // Catalogue name of the partner field, looked up with FindParameter by name each time a rule
    // applies.
    std::string_view partner;
    // True: the new value must be strictly greater than the partner's. False: strictly less. An
    // equal value is refused either way.
    bool above;
};
// Each pair is listed from both sides, so editing either threshold checks it against the other.
constexpr OrderRule OrderRules[] = {
    {OX_FIELD(CHANGE_OVER_Rail_Temperature_ON), "CHANGE_OVER_Rail_Temperature_OFF", true},
    {OX_FIELD(CHANGE_OVER_Rail_Temperature_OFF), "CHANGE_OVER_Rail_Temperature_ON", false},
    {OX_FIELD(CHANGE_OVER_Reducer_Temperature_ON), "CHANGE_OVER_Reducer_Temperature_OFF", true},
    {OX_FIELD(CHANGE_OVER_Reducer_Temperature_OFF), "CHANGE_OVER_Reducer_Temperature_ON", false},
    {OX_FIELD(CHANGE_OVER_Pressure_ON), "CHANGE_OVER_Pressure_OFF", true},
    {OX_FIELD(CHANGE_OVER_Pressure_OFF), "CHANGE_OVER_Pressure_ON", false},
};

// The overlap byte's two numbers, to petrol and to gas, each from -5 to 5 cycles.
constexpr NumberPair OverlapPair{&OverlapValues, &OverlapByte, {-5, 1, 11}};
// PairOf compares a leaf's offset with this to hand out OverlapPair. The {-5, 1, 11} there covers
// -5 to 5 in 11 items.
constexpr uint16_t OverlapOffset = OX_FIELD(CHANGE_OVER_Overlapping_Time);

// Picking the item a list already shows sends nothing for these; the displacement's edit
// sends nothing for an unchanged number.
constexpr uint16_t OnlyWhenChanged[] = {
    OX_FIELD(ENGINE_Dispacement),
    OX_FIELD(ENGINE_Injection_Type),
    OX_FIELD(RPM_SENSOR_Type),
    OX_FIELD(GAS_LEVEL_SENSOR_Type),
    OX_FIELD(RED_TEMPERATURE_SENSOR),
    OX_FIELD(RAIL_TEMPERATURE_SENSOR),
    OX_FIELD(INJECTOR),
};
#undef OX_FIELD

// Firmware before 1.06.01 offers the first two gas level sensors only.
constexpr uint32_t AllGasLevelSensorsFrom = 10601;
// Item count offered when the reported firmware number is below AllGasLevelSensorsFrom, which in
// the 10600 = 1.06.00 numbering is 1.06.01.
constexpr int OldFirmwareGasLevelSensors = 2;

} // namespace

// Looks up the field by name, then its named bit by the exact text. For example,
// ("CHANGE_OVER_Type_of_ChangeOver", "Back to petrol on low gas level") gives 0x01. An unknown
// field or bit name throws std::logic_error rather than returning 0.
uint8_t BitMask(std::string_view field, std::string_view bitName)
{
    if (const ParameterInfo* info = FindParameter(field))
        for (const NamedBit& bit : NamedBits(*info))
            if (bit.name == bitName)
                return bit.mask;
    throw std::logic_error("no such bit in the catalogue: " + std::string(field) + " " +
                           std::string(bitName));
}

// An empty span means the leaf has no named codes, which is also true for every unnamed leaf.
std::span<const NamedCode> NamedCodes(const ParameterInfo& info)
{
    const Codes* setting = entryFor(CodeSettings, info);
    return setting ? setting->codes : std::span<const NamedCode>{};
}

// Same lookup as BitMask, over codes. ("GAS_LEVEL_SENSOR_Display", "off") gives 3. An unknown name
// throws std::logic_error.
long long CodeValue(std::string_view field, std::string_view codeName)
{
    if (const ParameterInfo* info = FindParameter(field))
        for (const NamedCode& code : NamedCodes(*info))
            if (code.name == codeName)
                return code.value;
    throw std::logic_error("no such code in the catalogue: " + std::string(field) + " " +
                           std::string(codeName));
}

// Checks in order: a per-field override, then the stored unit's conversion, then a plain number in
// its own unit. Unit kinds that carry no shown unit (index, code, flag, count, bits) get a default
// ShownScale instead.
ShownScale ScaleOf(const ParameterInfo& info)
{
    if (const FieldScale* field = entryFor(FieldScales, info))
        return field->shown;
    for (const UnitScale& s : UnitScales)
        if (info.unit == s.stored)
            return s.shown;
    const std::string_view unit = info.unit;
    // These unit words describe the kind of value, not a unit to print after it.
    if (unit == "index" || unit == "code" || unit == "flag" || unit == "count" || unit == "bits")
        return {};
    return {1.0, 0, unit};
}

// Builds the list a screen offers for a leaf in one of three forms. A word list gives indexes from
// 0. A fixed value list gives the values themselves. Otherwise the list steps through the allowed
// range, with the top lowered to the channel count for the channel-bound fields.
ListedValues ListValues(const ParameterInfo& info, int channels, uint32_t firmware)
{
    if (const auto words = ValueWords(info); !words.empty()) {
        int count = int(words.size());
        // Only firmware that is known (non-zero) and older than 1.06.01 gets the short list.
        // Firmware 10600 offers 2 sensors, while 0 or 10601 offers all 5.
        if (info.name == "GAS_LEVEL_SENSOR_Type" && firmware != 0 &&
            firmware < AllGasLevelSensorsFrom)
            count = std::min(count, OldFirmwareGasLevelSensors);
        return {0, 1, count};
    }
    // shownStep is one unit of the last decimal the list prints, in stored units. The delay
    // (divisor 1000, 1 decimal) gives 1000 / 10 = 100 ms. Engine speeds and temperatures (divisor
    // 1, 0 decimals) give 1, and pressures (divisor 100, 2 decimals) give 1.
    if (const NamedValues* named = entryFor(ValueLists, info)) {
        // Matched at the precision the list writes: the delay's tenths of a second.
        const ShownScale scale = ScaleOf(info);
        long long shownStep = 1;
        for (int d = scale.decimals; d > 0; --d)
            shownStep *= 10;
        shownStep = std::max(1LL, (long long)scale.divisor / shownStep);
        return {0, 1, int(named->values.size()), named->values, true, shownStep};
    }
    // Unlike AllowedValues(info, channels), this clamps any channel count. A count of 0 makes the
    // cylinder list's max 0, below its min of 1, so the list gets 0 items. The coil source list
    // keeps the single item 0.
    ValueRange range = AllowedValues(info);
    if (BoundedByChannels(info))
        range.max = std::clamp(channels, 0, MaxInjectorChannels);
    const ListStep* listStep = entryFor(ListSteps, info);
    const long long step = listStep ? listStep->step : 1;
    // An empty range gives 0 items. The count is capped at 0x10000, so a U16 leaf gets exactly
    // 65536 items, and a 32-bit leaf is cut to that many.
    const long long count = range.max < range.min ? 0 : (range.max - range.min) / step + 1;
    return {range.min, step, int(std::min<long long>(count, 0x10000))};
}

// Maps a stored value to its item index, or to -1 when no item matches. A fixed value list matches
// by exact equality with list.AsShown(value).
int ListIndex(const ListedValues& list, long long value)
{
    if (!list.values.empty()) {
        const auto it = std::find(list.values.begin(), list.values.end(), list.AsShown(value));
        return it == list.values.end() ? -1 : int(it - list.values.begin());
    }
    // Toward zero, as the nozzle list always did: 0,4 mm still shows the first item.
    const long long index = (value - list.first) / list.step;
    // Example with the nozzle list (first 5, step 5, 8 items): 4 gives (4 - 5) / 5 = 0, and -1 >
    // -5 holds, so the index is 0. 7 also gives 0, 40 gives 7, and 45 gives 8, which is out of
    // range, so -1. 0 gives -1.
    return value - list.first > -list.step && index >= 0 && index < list.count ? int(index) : -1;
}

// Unnamed leaves never match, even at a listed offset.
bool SentOnlyWhenChanged(const ParameterInfo& info)
{
    return !info.name.empty() && std::find(std::begin(OnlyWhenChanged), std::end(OnlyWhenChanged),
                                           info.offset) != std::end(OnlyWhenChanged);
}

// Assembles up to the first four bytes at the leaf's offset, the byte at the offset being the
// least significant. Bytes 0x34 0x12 read as 0x1234. Only scalar types return a value. Text, Bytes
// and U16Array leaves return nullopt, though their first bytes are still read, so the block must
// cover offset + min(width, 4).
std::optional<long long> ReadValue(const ParameterInfo& info, const uint8_t* block)
{
    const uint8_t* at = block + info.offset;
    uint32_t raw = 0;
    for (int i = std::min<int>(info.width, 4) - 1; i >= 0; --i)
        raw = (raw << 8) | at[i];
    switch (info.type) {
    case T::S8:
        // Sign-extends the single byte: raw 0xFF reads as -1 and 0x80 as -128.
        return int8_t(raw);
    case T::S32:
        return int32_t(raw);
    case T::U8:
    case T::U16:
    case T::U32:
    case T::Bits8:
    case T::Bits16:
        return raw;
    case T::Text:
    case T::Bytes:
    case T::U16Array:
        break;
    }
    return std::nullopt;
}

// ReadValue serves as the type check here, so a non-scalar leaf returns false and the block stays
// unchanged. Nothing here checks the range or order rules; AllowedValues and RefuseValue hold
// those.
bool WriteValue(const ParameterInfo& info, uint8_t* block, long long value)
{
    if (!ReadValue(info, block))
        return false;
    // Keeps the low 32 bits of value, and the loop writes only the low `width` bytes, least
    // significant first. -1 written to an S8 leaf stores 0xFF, and 300 written to a U8 leaf stores
    // 44.
    auto raw = uint32_t(value);
    for (int i = 0; i < info.width; ++i, raw >>= 8)
        block[info.offset + i] = uint8_t(raw & 0xFF);
    return true;
}

// Returns the short screen name when the field has one, otherwise the catalogue meaning. Unnamed
// leaves always get their meaning.
std::string_view SettingName(const ParameterInfo& info)
{
    for (const ShortName& n : ShortNames)
        if (n.field == info.name)
            return n.name;
    return info.meaning;
}

std::span<const std::string_view> ValueWords(const ParameterInfo& info)
{
    const Words* list = entryFor(ListSettings, info);
    return list ? list->words : std::span<const std::string_view>{};
}

std::span<const NamedBit> NamedBits(const ParameterInfo& info)
{
    const Bits* setting = entryFor(BitSettings, info);
    return setting ? setting->bits : std::span<const NamedBit>{};
}

// A narrower range from NarrowRanges when the field has one, otherwise its type's full span.
ValueRange AllowedValues(const ParameterInfo& info)
{
    const NarrowRange* narrow = entryFor(NarrowRanges, info);
    return narrow ? narrow->range : TypeRange(info.type);
}

// The cylinder count and the coil source are the two fields whose top is set by the ECU's injector
// channel count.
bool BoundedByChannels(const ParameterInfo& info)
{
    return !info.name.empty() && (info.offset == offsetof(CONTROLLER_BLOCK, ENGINE_No_Cylinders) ||
                                  info.offset == offsetof(CONTROLLER_BLOCK, RPM_SENSOR_Source));
}

// Narrows only when the channel count is a plausible 1 to MaxInjectorChannels. Any other count,
// such as 0 before identity is read, keeps the catalogue maximum.
ValueRange AllowedValues(const ParameterInfo& info, int channels)
{
    ValueRange range = AllowedValues(info);
    if (BoundedByChannels(info) && channels >= 1 && channels <= MaxInjectorChannels)
        range.max = channels;
    return range;
}

// A view of the constexpr table, valid for the whole run and in path order as written.
std::span<const ParameterInfo> ParameterCatalogue()
{
    return Catalogue;
}

// An empty name finds nothing, so unnamed leaves can only be reached by path. Otherwise a linear
// search returns the first leaf with that name.
const ParameterInfo* FindParameter(std::string_view name)
{
    if (name.empty())
        return nullptr;
    auto it = std::find_if(std::begin(Catalogue), std::end(Catalogue),
                           [name](const ParameterInfo& p) { return p.name == name; });
    return it == std::end(Catalogue) ? nullptr : &*it;
}

// Turns a field name into its node path. A name missing from the catalogue throws
// std::logic_error.
NodePath FieldNode(std::string_view name)
{
    const ParameterInfo* info = FindParameter(name);
    if (!info)
        throw std::logic_error("no such field in the catalogue: " + std::string(name));
    return info->path;
}

// Normalises the path before an exact search. 3.2.7 finds RPM at 3.2.0, 2.3.5 finds
// Injection_Offset, and 8.0.4 finds Table8. Group 1 and group 2 paths other than 2.3.x are
// searched as given, so a whole-node path such as 1.8.0 finds nothing.
const ParameterInfo* FindParameter(NodePath path)
{
    // Leaves that ignore bytes of their path are listed with those bytes as 0.
    const bool singleLeafNode = (path.a >= 3 && path.a <= 7) || (path.a == 2 && path.b == 3);
    // Groups 8 to 10 are whole tables, normalised only when the middle byte is 0. 8.1.0 stays as
    // it is and finds no leaf.
    const bool table = path.a >= 8 && path.a <= 10 && path.b == 0;
    if (singleLeafNode || table)
        path.c = 0;
    auto it = std::find_if(std::begin(Catalogue), std::end(Catalogue),
                           [path](const ParameterInfo& p) { return p.path == path; });
    return it == std::end(Catalogue) ? nullptr : &*it;
}

// Formats a stored value as the screens show it. Plain units print the integer. Scaled units print
// the converted number with a fixed number of decimals and a decimal comma, so a delay of 1500 ms
// gives "1,5" and a pressure of 40 gives "0,40".
std::string ListText(const ParameterInfo& info, long long stored)
{
    const ShownScale scale = ScaleOf(info);
    if (scale.decimals == 0 && scale.divisor == 1.0)
        return std::to_string(stored);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", scale.decimals, double(stored) / scale.divisor);
    std::string out = text;
    // snprintf writes a point whatever the value, and the point becomes a comma, as in the lambda
    // probe words such as "0,8 - 1,6V".
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// Only the named overlap leaf has a number pair. Every other leaf, and any unnamed leaf at that
// offset, gets null.
const NumberPair* PairOf(const ParameterInfo& info)
{
    return !info.name.empty() && info.offset == OverlapOffset ? &OverlapPair : nullptr;
}

// Checks a proposed value against the partner threshold currently in the block. Example: the rail
// temperature ON proposed at 10 while OFF holds 15 fails 10 > 15, so the result names MustBeAbove,
// the OFF leaf and the limit 15. With no rule for the leaf, every value passes.
std::optional<Refusal> RefuseValue(const ParameterInfo& info, const uint8_t* block, long long value)
{
    const OrderRule* rule = entryFor(OrderRules, info);
    if (!rule)
        return std::nullopt;
    const ParameterInfo* partner = FindParameter(rule->partner);
    // Every partner is a U8 leaf, so ReadValue gives a value here. The 0 only guards the optional.
    const long long limit = ReadValue(*partner, block).value_or(0);
    if (rule->above ? value > limit : value < limit)
        return std::nullopt;
    return Refusal{rule->above ? MustBeAbove : MustBeBelow, partner, limit};
}

// The partner's limit in its shown unit. 15 on a temperature gives "15 °C", and 40 on a pressure
// gives "0,40 bar", ready to follow the MustBeAbove or MustBeBelow text.
std::string LimitText(const Refusal& refusal)
{
    return ListText(*refusal.partner, refusal.limit) + ' ' +
           std::string(ScaleOf(*refusal.partner).unit);
}
