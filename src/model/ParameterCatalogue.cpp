#include "model/ParameterCatalogue.h"

#include <algorithm>

namespace {

using T = ParameterType;

// Every leaf of the tree; offsets and widths mirror the walk and the typed view of the block.
// clang-format off
constexpr ParameterInfo Catalogue[] = {
    // Group 1: vehicle configuration.
    {{1, 1, 1}, "ENGINE_No_Cylinders", T::U8, 0, 1, "count", "number of cylinders, 1 to the ECU's channel count (5.1)"},
    {{1, 1, 2}, "ENGINE_Dispacement", T::U16, 2, 2, "cm³", "engine displacement, 0-9999"},
    {{1, 1, 3}, "ENGINE_Type", T::Bits8, 4, 1, "bits", "bit 0: turbocharged; the other bits are kept as they are"},
    {{1, 1, 4}, "ENGINE_Nozzle_Diameter", T::U8, 5, 1, "0.1 mm", "gas injector nozzle diameter, 5 to 40 in steps of 5"},
    {{1, 1, 5}, "ENGINE_Injection_Type", T::U8, 6, 1, "index", "0 sequential, 1 grouped, 2 simultaneous"},
    {{1, 1, 6}, "ENGINE_Reserved_1_1_6", T::U32, 8, 4, "", "carried for the ECU; unused by the PC"},
    {{1, 2, 1}, "RPM_SENSOR_Type", T::U8, 12, 1, "index", "engine speed signal level: 0 standard, 1 weak"},
    {{1, 2, 2}, "RPM_SENSOR_Source", T::U8, 13, 1, "count", "ignition coils the speed signal is taken from; 0 = rev-counter"},
    {{1, 3, 1}, "LAMBDA_SENSOR_Type", T::U8, 14, 1, "index", "lambda probe: 0-1V, 0-5V, 1-0V, 5-0V, 0,8-1,6V, wide-band, no sonde"},
    {{1, 4, 1}, "TPS_SENSOR_Min", T::U8, 15, 1, "raw ÷ 51 V", "throttle sensor voltage with the throttle closed"},
    {{1, 4, 2}, "TPS_SENSOR_Max", T::U8, 16, 1, "raw ÷ 51 V", "throttle sensor voltage with the throttle fully open"},
    {{1, 4, 3}, "TPS_SENSOR_Connected", T::U8, 17, 1, "flag", "0 throttle sensor not connected, 1 connected"},
    {{1, 5, 1}, "GAS_LEVEL_SENSOR_Type", T::U8, 18, 1, "index", "gas level sensor: RX 11 segments, AEB, RX (Hallotron), Lovato, Lovato 90 ohm"},
    {{1, 5, 2}, "GAS_LEVEL_SENSOR_Min", T::U8, 19, 1, "raw", "first calibration point of the gas level gauge"},
    {{1, 5, 3}, "GAS_LEVEL_SENSOR_Max", T::U8, 20, 1, "raw", "second calibration point of the gas level gauge"},
    {{1, 5, 4}, "GAS_LEVEL_SENSOR_Display", T::U8, 21, 1, "code", "gas level display: 0 filter on, 3 filter off"},
    {{1, 6, 1}, "PRESSURE_SENSOR_Type", T::U8, 22, 1, "code", "pressure sensor type, kept in settings files"},
    {{1, 7, 1}, "RED_TEMPERATURE_SENSOR", T::U8, 23, 1, "index", "reducer temperature sensor: 0 KTY83-110, 1 Thermistor 4K7"},
    {{1, 7, 2}, "RAIL_TEMPERATURE_SENSOR", T::U8, 24, 1, "index", "gas rail temperature sensor: 0 KTY83-110, 1 Thermistor 4K7"},
    {{1, 8, 1}, "INJECTOR", T::U8, 26, 1, "index", "injection rail type: 0 Matrix, 1 Pegas"},
    {{1, 8, 2}, "INJECTOR_Opening_Time", T::U16, 28, 2, "µs", "injector opening dead time"},
    {{1, 8, 3}, "INJECTOR_Closing_Time", T::U16, 30, 2, "µs", "injector closing dead time"},
    {{1, 8, 4}, "INJECTOR_Gas_Delay", T::U16, 32, 2, "µs", "delay of gas injection after petrol injection"},
    {{1, 8, 5}, "INJECTOR_Peak_Time", T::U16, 34, 2, "µs", "peak current time"},
    {{1, 8, 6}, "INJECTOR_Holding_Mode", T::U8, 36, 1, "code", "holding current: 0 by duty (1.8.7), 1 from resistance (1.8.9)"},
    {{1, 8, 7}, "INJECTOR_Holding_Duty", T::U8, 37, 1, "%", "holding signal duty, 0-100"},
    {{1, 8, 8}, "INJECTOR_Holding_Current", T::U16, 38, 2, "mA", "holding current"},
    {{1, 8, 9}, "INJECTOR_Resistance", T::U8, 40, 1, "0.1 Ω", "injector resistance"},

    // Group 2: calibration.
    {{2, 1, 1}, "CHANGE_OVER_RPM_ON", T::U16, 44, 2, "rpm", "engine speed for the change-over to gas"},
    {{2, 1, 2}, "CHANGE_OVER_RPM_OFF", T::U16, 46, 2, "rpm", "engine speed below which the system goes back to petrol"},
    {{2, 1, 3}, "CHANGE_OVER_RPM_Cut_Off", T::U16, 48, 2, "rpm", "maximum engine speed on gas"},
    {{2, 1, 4}, "CHANGE_OVER_Rail_Temperature_ON", T::U8, 50, 1, "°C", "gas rail temperature for the change-over; above 2.1.5"},
    {{2, 1, 5}, "CHANGE_OVER_Rail_Temperature_OFF", T::U8, 51, 1, "°C", "gas rail temperature for going back to petrol"},
    {{2, 1, 6}, "CHANGE_OVER_Reducer_Temperature_ON", T::U8, 52, 1, "°C", "reducer temperature for the change-over; above 2.1.7"},
    {{2, 1, 7}, "CHANGE_OVER_Reducer_Temperature_OFF", T::U8, 53, 1, "°C", "reducer temperature for going back to petrol"},
    {{2, 1, 8}, "CHANGE_OVER_Pressure_OFF", T::U8, 54, 1, "0.01 bar", "gas pressure for going back to petrol; below 2.1.9"},
    {{2, 1, 9}, "CHANGE_OVER_Pressure_ON", T::U8, 55, 1, "0.01 bar", "gas pressure for the change-over"},
    {{2, 1, 10}, "CHANGE_OVER_Petrol_to_gas_delay", T::U16, 56, 2, "ms", "change-over delay (shown in seconds)"},
    {{2, 1, 11}, "CHANGE_OVER_Max_gas_Injection_Time", T::U16, 58, 2, "µs", "maximum gas injection time, kept in settings files"},
    {{2, 1, 12}, "CHANGE_OVER_Type_of_ChangeOver", T::Bits8, 60, 1, "bits", "bit 0: back to petrol on low gas; bit 1: change over on falling speed"},
    {{2, 1, 13}, "CHANGE_OVER_Overlapping_Time", T::U8, 61, 1, "cycles + 7 per nibble", "petrol/gas overlap: high nibble to petrol, low nibble to gas"},
    {{2, 2, 1}, "Map", T::U16Array, 62, 180, "%", "correction map, 15 rows (1-15 ms) by 6 columns (1000-6000 rpm)"},
    {{2, 3, 0}, "Injection_Offset", T::U16, 242, 2, "", "injection offset, kept in settings files"},
    {{2, 4, 1}, "AUTOCALIBRATION_Mode", T::U8, 244, 1, "code", "autocalibration request: 0 off, 1 at idle, 2 calibration drive"},
    {{2, 4, 2}, "AUTOCALIBRATION_Petrol_Time", T::U16, 246, 2, "µs", "petrol injection time at the current calibration point"},
    {{2, 4, 3}, "AUTOCALIBRATION_Reserved_2_4_3", T::U16, 248, 2, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 4}, "AUTOCALIBRATION_Engine_Base", T::U16, 250, 2, "", "engine base value computed from the engine configuration"},
    {{2, 4, 5}, "AUTOCALIBRATION_Reserved_2_4_5", T::U16, 252, 2, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 6}, "AUTOCALIBRATION_Phase", T::U8, 254, 1, "code", "autocalibration phase reported by the ECU, 0-7"},
    {{2, 4, 7}, "AUTOCALIBRATION_Reserved_2_4_7", T::U8, 255, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 8}, "", T::U8, 256, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 9}, "", T::U8, 257, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 10}, "", T::U8, 258, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 11}, "", T::U8, 259, 1, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 12}, "AUTOCALIBRATION_Reserved_2_4_12", T::U16, 260, 2, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 13}, "AUTOCALIBRATION_k", T::U16, 262, 2, "1/1024", "global gas correction factor (1024 = 1.00)"},
    {{2, 4, 14}, "AUTOCALIBRATION_Reserved_2_4_14", T::U16, 264, 2, "", "carried for the ECU; unused by the PC"},
    {{2, 4, 15}, "AUTOCALIBRATION_RPM", T::U16, 266, 2, "rpm", "engine speed of the current calibration point"},

    // Group 3: live values.
    {{3, 1, 0}, "Ster", T::U8, 268, 1, "code", "fuel state: 1 petrol waiting for change-over, 2 gas, 3 petrol"},
    {{3, 2, 0}, "RPM", T::U16, 270, 2, "rpm", "engine speed"},
    {{3, 3, 0}, "Gas_inj", T::U16, 272, 2, "µs", "gas injection time"},
    {{3, 4, 0}, "Petrol_inj", T::U16, 274, 2, "µs", "petrol injection time"},
    {{3, 5, 0}, "T_gas", T::S8, 276, 1, "°C", "gas rail temperature"},
    {{3, 6, 0}, "T_redukt", T::S8, 277, 1, "°C", "reducer temperature"},
    {{3, 7, 0}, "Press", T::U8, 278, 1, "0.01 bar", "gas pressure"},
    {{3, 8, 0}, "Lambda1", T::U8, 279, 1, "raw ÷ 51 V", "lambda probe voltage"},
    {{3, 9, 0}, "TPS", T::U8, 280, 1, "raw ÷ 51 V", "throttle position sensor voltage"},
    {{3, 10, 0}, "Gas_Level", T::U8, 281, 1, "LEDs", "gas level: 0 reserve, 1-4 that many LEDs, 5 or more all five"},
    {{3, 11, 0}, "Battery_Voltage", T::U8, 282, 1, "0.1 V", "supply voltage"},
    {{3, 12, 0}, "V5_OUT_Voltage", T::U8, 283, 1, "0.1 V", "voltage of the ECU's 5 V output"},
    {{3, 13, 0}, "ECU_Temp", T::S8, 284, 1, "°C", "ECU temperature"},
    {{3, 14, 0}, "LIVE_Reserved_3_14", T::U8, 285, 1, "", "carried for the ECU; unused by the PC"},
    {{3, 15, 0}, "Injectors_Active", T::Bits8, 286, 1, "bits", "bit i set while gas injector i + 1 is working"},
    {{3, 16, 0}, "Status_Flags", T::Bits16, 288, 2, "bits", "bit 0: ignition on (temperatures shown only then)"},
    {{3, 17, 0}, "LIVE_Reserved_3_17", T::U8, 290, 1, "", "carried for the ECU; unused by the PC"},

    // Group 4: diagnostics.
    {{4, 1, 0}, "ERROR_List", T::Bytes, 292, 200, "codes", "error codes in reporting order, ended by the first 0"},
    {{4, 2, 0}, "ERROR_Delete", T::U8, 492, 1, "flag", "1 written as 4.2.0 clears the ECU's error list"},
    {{4, 3, 0}, "TEST_Element", T::U8, 493, 1, "code", "actuator under test; 255 no test"},

    // Group 5: identity and service.
    {{5, 1, 0}, "ECU_Channel_Count", T::U8, 496, 1, "count", "injector channels: 4 for the four-channel model, else eight"},
    {{5, 2, 0}, "ECU_Version_Prefix", T::U8, 497, 1, "", "first number of the version label"},
    {{5, 3, 0}, "ECU_Firmware_Version", T::U32, 500, 4, "version", "firmware version number, 10600 = 1.06.00"},
    {{5, 4, 0}, "ECU_Reserved_5_4", T::U8, 504, 1, "", "carried for the ECU; unused by the PC"},
    {{5, 5, 0}, "ECU_Version_Suffix", T::U8, 505, 1, "", "last number of the version label"},
    {{5, 6, 0}, "ECU_Date", T::Text, 506, 22, "text", "production date and time, zero-terminated"},
    {{5, 7, 0}, "ECU_Serial_Number", T::S32, 528, 4, "", "serial number, shown as a signed decimal"},
    {{5, 8, 0}, "ECU_Reserved_5_8", T::U32, 532, 4, "", "carried for the ECU; unused by the PC"},
    {{5, 9, 0}, "ECU_Password", T::Bytes, 536, 8, "8 characters", "controller password sent, or challenge received after a key request"},
    {{5, 10, 0}, "ECU_New_Password", T::Bytes, 544, 8, "8 characters", "new controller password"},
    {{5, 11, 0}, "ECU_Key_Request", T::U8, 552, 1, "flag", "1 written as 5.11.0 asks the ECU for a password challenge"},
    {{5, 12, 0}, "ECU_Startup_Counter", T::U16, 554, 2, "count", "engine starts counted by the ECU"},
    {{5, 13, 0}, "ECU_Operating_Time", T::S32, 556, 4, "minutes", "ECU operating time"},
    {{5, 14, 0}, "ECU_Store_Command", T::U8, 560, 1, "code", "1 store the settings in the ECU, 2 restore factory settings"},
    {{5, 15, 0}, "ECU_Reserved_5_15", T::U8, 561, 1, "", "carried for the ECU; unused by the PC"},
    {{5, 16, 0}, "ECU_Switch_Request", T::Bits8, 562, 1, "bits", "bit 0: the switch button was pressed on the screen"},
    {{5, 17, 0}, "ECU_Reserved_5_17", T::Bytes, 563, 100, "", "carried for the ECU; unused by the PC"},
    {{5, 18, 0}, "ECU_Reserved_5_18", T::U32, 664, 4, "", "carried for the ECU; unused by the PC"},

    // Group 6: simulation values, only given their defaults by the PC.
    {{6, 1, 0}, "SIM_1", T::U8, 668, 1, "", "simulation value"},
    {{6, 2, 0}, "SIM_2", T::U8, 669, 1, "", "simulation value"},
    {{6, 3, 0}, "SIM_3", T::U16, 670, 2, "", "simulation value"},
    {{6, 4, 0}, "SIM_4", T::U32, 672, 4, "", "simulation value"},
    {{6, 5, 0}, "SIM_5", T::U32, 676, 4, "", "simulation value"},
    {{6, 6, 0}, "SIM_6", T::U32, 680, 4, "", "simulation value"},

    // Group 7: debug values.
    {{7, 1, 0}, "vb", T::Bytes, 684, 4, "4 × unsigned 8", "byte-sized debug variables vb0-vb3"},
    {{7, 2, 0}, "vi", T::U16Array, 688, 8, "4 × unsigned 16", "word-sized debug variables vi0-vi3"},
    {{7, 3, 0}, "vl", T::Bytes, 696, 12, "3 × signed 32", "long debug variables vl0, vl1, vbl"},

    // Groups 8 to 10.
    {{8, 0, 0}, "Table8", T::Bytes, 708, 150, "", "table carried for the ECU"},
    {{9, 0, 0}, "Table9", T::Bytes, 858, 150, "", "table carried for the ECU"},
    {{10, 0, 0}, "Table10", T::Bytes, 1008, 150, "", "table carried for the ECU"},
};
// clang-format on

} // namespace

std::span<const ParameterInfo> ParameterCatalogue()
{
    return Catalogue;
}

const ParameterInfo* FindParameter(std::string_view name)
{
    if (name.empty())
        return nullptr;
    auto it = std::find_if(std::begin(Catalogue), std::end(Catalogue),
                           [name](const ParameterInfo& p) { return p.name == name; });
    return it == std::end(Catalogue) ? nullptr : &*it;
}

const ParameterInfo* FindParameter(NodePath path)
{
    // Leaves that ignore bytes of their path are listed with those bytes as 0.
    const bool singleLeafNode = (path.a >= 3 && path.a <= 7) || (path.a == 2 && path.b == 3);
    const bool table = path.a >= 8 && path.a <= 10 && path.b == 0;
    if (singleLeafNode || table)
        path.c = 0;
    auto it = std::find_if(std::begin(Catalogue), std::end(Catalogue),
                           [path](const ParameterInfo& p) { return p.path == path; });
    return it == std::end(Catalogue) ? nullptr : &*it;
}
