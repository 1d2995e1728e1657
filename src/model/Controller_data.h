#pragma once

#include "model/MessageSink.h"
#include "model/NodePath.h"

#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <utility>

static_assert(std::endian::native == std::endian::little,
              "the block mirrors the ECU's little-endian layout byte for byte");

#pragma pack(push, 1)
// Typed view of the 1160-byte controller data block: one named field per leaf at its fixed
// offset. Unnamed leaves and the bytes between leaves keep their places as reserved arrays.
struct CONTROLLER_BLOCK
{
    // Group 1: vehicle configuration.
    uint8_t ENGINE_No_Cylinders;       // 1.1.1   offset 0
    uint8_t gap1;                      //         1
    uint16_t ENGINE_Dispacement;       // 1.1.2   2
    uint8_t ENGINE_Type;               // 1.1.3   4
    uint8_t ENGINE_Nozzle_Diameter;    // 1.1.4   5
    uint8_t ENGINE_Injection_Type;     // 1.1.5   6
    uint8_t gap7;                      //         7
    uint32_t ENGINE_Reserved_1_1_6;    // 1.1.6   8
    uint8_t RPM_SENSOR_Type;           // 1.2.1   12
    uint8_t RPM_SENSOR_Source;         // 1.2.2   13
    uint8_t LAMBDA_SENSOR_Type;        // 1.3.1   14
    uint8_t TPS_SENSOR_Min;            // 1.4.1   15
    uint8_t TPS_SENSOR_Max;            // 1.4.2   16
    uint8_t TPS_SENSOR_Connected;      // 1.4.3   17
    uint8_t GAS_LEVEL_SENSOR_Type;     // 1.5.1   18
    uint8_t GAS_LEVEL_SENSOR_Min;      // 1.5.2   19
    uint8_t GAS_LEVEL_SENSOR_Max;      // 1.5.3   20
    uint8_t GAS_LEVEL_SENSOR_Display;  // 1.5.4   21
    uint8_t PRESSURE_SENSOR_Type;      // 1.6.1   22
    uint8_t RED_TEMPERATURE_SENSOR;    // 1.7.1   23
    uint8_t RAIL_TEMPERATURE_SENSOR;   // 1.7.2   24
    uint8_t gap25;                     //         25
    uint8_t INJECTOR;                  // 1.8.1   26
    uint8_t gap27;                     //         27
    uint16_t INJECTOR_Opening_Time;    // 1.8.2   28
    uint16_t INJECTOR_Closing_Time;    // 1.8.3   30
    uint16_t INJECTOR_Gas_Delay;       // 1.8.4   32
    uint16_t INJECTOR_Peak_Time;       // 1.8.5   34
    uint8_t INJECTOR_Holding_Mode;     // 1.8.6   36
    uint8_t INJECTOR_Holding_Duty;     // 1.8.7   37
    uint16_t INJECTOR_Holding_Current; // 1.8.8   38
    uint8_t INJECTOR_Resistance;       // 1.8.9   40
    uint8_t gap41[3];                  //         41-43

    // Group 2: calibration.
    uint16_t CHANGE_OVER_RPM_ON;                 // 2.1.1   44
    uint16_t CHANGE_OVER_RPM_OFF;                // 2.1.2   46
    uint16_t CHANGE_OVER_RPM_Cut_Off;            // 2.1.3   48
    uint8_t CHANGE_OVER_Rail_Temperature_ON;     // 2.1.4   50
    uint8_t CHANGE_OVER_Rail_Temperature_OFF;    // 2.1.5   51
    uint8_t CHANGE_OVER_Reducer_Temperature_ON;  // 2.1.6   52
    uint8_t CHANGE_OVER_Reducer_Temperature_OFF; // 2.1.7   53
    uint8_t CHANGE_OVER_Pressure_OFF;            // 2.1.8   54
    uint8_t CHANGE_OVER_Pressure_ON;             // 2.1.9   55
    uint16_t CHANGE_OVER_Petrol_to_gas_delay;    // 2.1.10  56
    uint16_t CHANGE_OVER_Max_gas_Injection_Time; // 2.1.11  58
    uint8_t CHANGE_OVER_Type_of_ChangeOver;      // 2.1.12  60
    uint8_t CHANGE_OVER_Overlapping_Time;        // 2.1.13  61
    uint16_t Map[90];                            // 2.2.1   62, entry (r, c) = Map[6 r + c]
    uint16_t Injection_Offset;                   // 2.3     242
    uint8_t AUTOCALIBRATION_Mode;                // 2.4.1   244
    uint8_t gap245;                              //         245
    uint16_t AUTOCALIBRATION_Petrol_Time;        // 2.4.2   246
    uint16_t AUTOCALIBRATION_Reserved_2_4_3;     // 2.4.3   248
    uint16_t AUTOCALIBRATION_Engine_Base;        // 2.4.4   250
    uint16_t AUTOCALIBRATION_Reserved_2_4_5;     // 2.4.5   252
    uint8_t AUTOCALIBRATION_Phase;               // 2.4.6   254
    uint8_t AUTOCALIBRATION_Reserved_2_4_7[5];   // 2.4.7-2.4.11  255-259
    uint16_t AUTOCALIBRATION_Reserved_2_4_12;    // 2.4.12  260
    uint16_t AUTOCALIBRATION_k;                  // 2.4.13  262
    uint16_t AUTOCALIBRATION_Reserved_2_4_14;    // 2.4.14  264
    uint16_t AUTOCALIBRATION_RPM;                // 2.4.15  266

    // Group 3: live values.
    uint8_t Ster;               // 3.1   268
    uint8_t gap269;             //       269
    uint16_t RPM;               // 3.2   270
    uint16_t Gas_inj;           // 3.3   272
    uint16_t Petrol_inj;        // 3.4   274
    int8_t T_gas;               // 3.5   276
    int8_t T_redukt;            // 3.6   277
    uint8_t Press;              // 3.7   278
    uint8_t Lambda1;            // 3.8   279
    uint8_t TPS;                // 3.9   280
    uint8_t Gas_Level;          // 3.10  281
    uint8_t Battery_Voltage;    // 3.11  282
    uint8_t V5_OUT_Voltage;     // 3.12  283
    int8_t ECU_Temp;            // 3.13  284
    uint8_t LIVE_Reserved_3_14; // 3.14  285
    uint8_t Injectors_Active;   // 3.15  286
    uint8_t gap287;             //       287
    uint16_t Status_Flags;      // 3.16  288
    uint8_t LIVE_Reserved_3_17; // 3.17  290
    uint8_t gap291;             //       291

    // Group 4: diagnostics.
    uint8_t ERROR_List[200]; // 4.1   292
    uint8_t ERROR_Delete;    // 4.2   492
    uint8_t TEST_Element;    // 4.3   493
    uint8_t gap494[2];       //       494-495

    // Group 5: identity and service.
    uint8_t ECU_Channel_Count;      // 5.1   496
    uint8_t ECU_Version_Prefix;     // 5.2   497
    uint8_t gap498[2];              //       498-499
    uint32_t ECU_Firmware_Version;  // 5.3   500
    uint8_t ECU_Reserved_5_4;       // 5.4   504
    uint8_t ECU_Version_Suffix;     // 5.5   505
    char ECU_Date[22];              // 5.6   506
    int32_t ECU_Serial_Number;      // 5.7   528
    uint32_t ECU_Reserved_5_8;      // 5.8   532
    char ECU_Password[8];           // 5.9   536
    char ECU_New_Password[8];       // 5.10  544
    uint8_t ECU_Key_Request;        // 5.11  552
    uint8_t gap553;                 //       553
    uint16_t ECU_Startup_Counter;   // 5.12  554
    int32_t ECU_Operating_Time;     // 5.13  556
    uint8_t ECU_Store_Command;      // 5.14  560
    uint8_t ECU_Reserved_5_15;      // 5.15  561
    uint8_t ECU_Switch_Request;     // 5.16  562
    uint8_t ECU_Reserved_5_17[100]; // 5.17  563
    uint8_t gap663;                 //       663
    uint32_t ECU_Reserved_5_18;     // 5.18  664

    // Group 6: simulation values.
    uint8_t SIM_1;  // 6.1  668
    uint8_t SIM_2;  // 6.2  669
    uint16_t SIM_3; // 6.3  670
    uint32_t SIM_4; // 6.4  672
    uint32_t SIM_5; // 6.5  676
    uint32_t SIM_6; // 6.6  680

    // Group 7: debug values.
    uint8_t vb[4];  // 7.1  684  vb0..vb3
    uint16_t vi[4]; // 7.2  688  vi0..vi3
    int32_t vl[3];  // 7.3  696  vl0, vl1, vbl

    // Groups 8 to 10.
    uint8_t Table8[150];  // 8.0.0   708
    uint8_t Table9[150];  // 9.0.0   858
    uint8_t Table10[150]; // 10.0.0  1008
    uint8_t gap1158[2];   //         1158-1159
};
#pragma pack(pop)

static_assert(sizeof(CONTROLLER_BLOCK) == 1160);
static_assert(offsetof(CONTROLLER_BLOCK, CHANGE_OVER_RPM_ON) == 44);
static_assert(offsetof(CONTROLLER_BLOCK, Map) == 62);
static_assert(offsetof(CONTROLLER_BLOCK, Injection_Offset) == 242);
static_assert(offsetof(CONTROLLER_BLOCK, Ster) == 268);
static_assert(offsetof(CONTROLLER_BLOCK, ERROR_List) == 292);
static_assert(offsetof(CONTROLLER_BLOCK, ECU_Channel_Count) == 496);
static_assert(offsetof(CONTROLLER_BLOCK, ECU_Reserved_5_18) == 664);
static_assert(offsetof(CONTROLLER_BLOCK, vb) == 684);
static_assert(offsetof(CONTROLLER_BLOCK, Table8) == 708);
static_assert(offsetof(CONTROLLER_BLOCK, Table10) == 1008);

// The PC's mirror of every ECU parameter, and the walk that moves nodes between the block
// and the byte strings of the link.
class CONTROLLER_DATA
{
public:
    static constexpr int BlockSize = 1160;
    static constexpr int SerializeBufferSize = 256;
    static constexpr int ParseBufferSize = 512;
    // The correction map: 15 rows of injection time (1..15 ms) by 6 columns (1000..6000 rpm).
    static constexpr int MapRows = 15;
    static constexpr int MapColumns = 6;
    static_assert(MapRows * MapColumns == sizeof(CONTROLLER_BLOCK::Map) / sizeof(uint16_t));
    // A map cell of 100 leaves the injection time as it is (cells are percent).
    static constexpr uint16_t NeutralCell = 100;
    // AUTOCALIBRATION_k counts in 1/1024: 1024 is a factor of 1.00.
    static constexpr int CorrectionOne = 1024;
    // What an overlapping time of 0 stands for, and the block's default.
    static constexpr uint8_t DefaultOverlappingTime = 119;

    explicit CONTROLLER_DATA(MessageSink sink = {});

    // Copies the node's leaves from the block into the serialisation buffer; returns the
    // byte count. A path that names nothing reports through the sink and adds nothing.
    int32_t SerializeNode(NodePath path);
    // Copies `length` bytes of a read reply into the block along the node's walk. Leaves
    // beyond `length` keep their values. Path 0.x.x is refused.
    void ParseNode(NodePath path, const uint8_t* source, size_t length);

    // Size in bytes of a node's payload (0 if the path names nothing), without messages.
    static int NodeSize(NodePath path);
    // Sets the bits of the block bytes the node's leaves occupy, without messages.
    static void MarkNode(NodePath path, std::bitset<1160>& bytes);

    CONTROLLER_BLOCK& Block() { return m_block; }
    const CONTROLLER_BLOCK& Block() const { return m_block; }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(&m_block); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(&m_block); }
    const uint8_t* SerializeBuffer() const { return m_serialize.data(); }

    void SetMessageSink(MessageSink sink) { m_sink = std::move(sink); }

private:
    CONTROLLER_BLOCK m_block{};
    std::array<uint8_t, SerializeBufferSize> m_serialize{};
    std::array<uint8_t, ParseBufferSize> m_parse{};
    int32_t m_byteCount = 0;
    uint8_t m_direction = 0;
    MessageSink m_sink;
};

// The petrol/gas overlap byte (2.1.13): (petrol + 7) x 16 + (gas + 7), kept to 8 bits; and
// back.
inline uint8_t OverlapByte(int petrol, int gas)
{
    return static_cast<uint8_t>(petrol * 16 + gas + 119);
}
inline std::pair<int, int> OverlapValues(uint8_t byte)
{
    return {byte / 16 - 7, byte % 16 - 7};
}
