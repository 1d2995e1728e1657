/*
 * Turns a CONTROLLER_BLOCK into INI text and back, enciphers the text with Blowfish in ECB mode,
 * and moves it to and from whole files. The kFields table drives both directions, with the Map key
 * after it as comma-terminated cells. save runs iniText, encipher and writeFile. load runs
 * readFile, decipher and applyIniText, so the block changes only after the file has been read and
 * deciphered. convert turns a 260-byte record into current-format text at the same path.
 */
#include "transfer/SettingsFile.h"

#include "cipher/Blowfish.h"
#include "i18n/IniFile.h"
#include "model/Controller_data.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kConfiguration = "CONFIGURATION";
// Writing and reading both use this constant; a different name would leave earlier files'
// calibration keys unmatched, and applyIniText would then keep the block's values for them.
constexpr const char* kCalibration = "CALLIBRATION";
constexpr int kMapCells = SettingsFile::MapRows * SettingsFile::MapColumns;
constexpr size_t kMapOffset = SettingsFile::MapOffset;
constexpr size_t kOverlappingTimeOffset = offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Overlapping_Time);

// Offset and width of a block field, from the block's own layout.
#define OX_LEAF(member) \
    uint16_t(offsetof(CONTROLLER_BLOCK, member)), uint8_t(sizeof(CONTROLLER_BLOCK::member))

using SettingsFile::Field;

// The single-value keys in the order they are written and read.
constexpr Field kFields[] = {
    {kConfiguration, "ENGINE_No_Cylinders", OX_LEAF(ENGINE_No_Cylinders), 0},
    {kConfiguration, "ENGINE_Dispacement", OX_LEAF(ENGINE_Dispacement), 2},
    {kConfiguration, "ENGINE_Type", OX_LEAF(ENGINE_Type), 4},
    {kConfiguration, "ENGINE_Nozzle_Diameter", OX_LEAF(ENGINE_Nozzle_Diameter), 5},
    {kConfiguration, "ENGINE_Injection_Type", OX_LEAF(ENGINE_Injection_Type), -1},
    {kConfiguration, "RPM_SENSOR_Type", OX_LEAF(RPM_SENSOR_Type), 6},
    {kConfiguration, "RPM_SENSOR_Source", OX_LEAF(RPM_SENSOR_Source), 7},
    {kConfiguration, "LAMBDA_SENSOR_Type", OX_LEAF(LAMBDA_SENSOR_Type), 8},
    {kConfiguration, "TPS_SENSOR_Min", OX_LEAF(TPS_SENSOR_Min), 9},
    {kConfiguration, "TPS_SENSOR_Max", OX_LEAF(TPS_SENSOR_Max), 10},
    {kConfiguration, "TPS_SENSOR_Connected", OX_LEAF(TPS_SENSOR_Connected), 11},
    {kConfiguration, "GAS_LEVEL_SENSOR_Type", OX_LEAF(GAS_LEVEL_SENSOR_Type), 12},
    {kConfiguration, "GAS_LEVEL_SENSOR_Min", OX_LEAF(GAS_LEVEL_SENSOR_Min), 13},
    {kConfiguration, "GAS_LEVEL_SENSOR_Max", OX_LEAF(GAS_LEVEL_SENSOR_Max), 14},
    {kConfiguration, "PRESSURE_SENSOR_Type", OX_LEAF(PRESSURE_SENSOR_Type), 16},
    {kConfiguration, "RED_TEMPERATURE_SENSOR", OX_LEAF(RED_TEMPERATURE_SENSOR), 17},
    {kConfiguration, "RAIL_TEMPERATURE_SENSOR", OX_LEAF(RAIL_TEMPERATURE_SENSOR), 18},
    {kConfiguration, "INJECTOR ", OX_LEAF(INJECTOR), 20},
    {kCalibration, "CHANGE_OVER_RPM_ON", OX_LEAF(CHANGE_OVER_RPM_ON), 36},
    {kCalibration, "CHANGE_OVER_RPM_OFF", OX_LEAF(CHANGE_OVER_RPM_OFF), 38},
    {kCalibration, "CHANGE_OVER_RPM_Cut_Off", OX_LEAF(CHANGE_OVER_RPM_Cut_Off), 40},
    {kCalibration, "CHANGE_OVER_Rail_Temperature_ON", OX_LEAF(CHANGE_OVER_Rail_Temperature_ON), 42},
    {kCalibration, "CHANGE_OVER_Rail_Temperature_OFF", OX_LEAF(CHANGE_OVER_Rail_Temperature_OFF), 43},
    {kCalibration, "CHANGE_OVER_Reducer_Temperature_ON", OX_LEAF(CHANGE_OVER_Reducer_Temperature_ON), 44},
    {kCalibration, "CHANGE_OVER_Reducer_Temperature_OFF", OX_LEAF(CHANGE_OVER_Reducer_Temperature_OFF), 45},
    {kCalibration, "CHANGE_OVER_Pressure_OFF", OX_LEAF(CHANGE_OVER_Pressure_OFF), 46},
    {kCalibration, "CHANGE_OVER_Pressure_ON", OX_LEAF(CHANGE_OVER_Pressure_ON), 47},
    {kCalibration, "CHANGE_OVER_Petrol_to_gas_delay", OX_LEAF(CHANGE_OVER_Petrol_to_gas_delay), 48},
    {kCalibration, "CHANGE_OVER_Max_gas_Injection_Time", OX_LEAF(CHANGE_OVER_Max_gas_Injection_Time), 50},
    {kCalibration, "CHANGE_OVER_Type_of_ChangeOver", OX_LEAF(CHANGE_OVER_Type_of_ChangeOver), -1},
    {kCalibration, "CHANGE_OVER_Overlapping_Time", OX_LEAF(CHANGE_OVER_Overlapping_Time), -1},
    {kCalibration, "Injection_Offset", OX_LEAF(Injection_Offset), 234},
    {kCalibration, "AUTOCALIBRATION_k", OX_LEAF(AUTOCALIBRATION_k), 254},
};
// Used only by oldRecordIniText, which reads byte 52 of the record; the block offset 0 plays no
// part.
constexpr Field kAutomaticGasBack = {kCalibration, "CHANGE_OVER_Automatic_Gas_Back", 0, 1, 52};
// With 90 two-byte cells the old map runs from 54 to 54 + 180 = 234, which is where
// Injection_Offset starts.
constexpr int kOldMapOffset = 54;
#undef OX_LEAF

// Two-byte values are little-endian: bytes 0x34, 0x12 give 0x1234, that is 4660.
unsigned readUnsigned(const uint8_t* bytes, size_t offset, int width)
{
    return width == 1 ? bytes[offset] : unsigned(bytes[offset]) | unsigned(bytes[offset + 1]) << 8;
}

// Little-endian as in readUnsigned: with width 1 a value of 300 stores 44, and -1 with width 2
// stores 0xFF 0xFF, which reads back as 65535.
void writeUnsigned(uint8_t* bytes, size_t offset, int width, long long value)
{
    // Values that do not fit keep their low bits, as the file format always did.
    const auto v = static_cast<unsigned long long>(value);
    bytes[offset] = static_cast<uint8_t>(v);
    if (width == 2)
        bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// The last cell also gets its comma; applyIniText takes only comma-terminated pieces, so without
// it the last cell would be lost.
std::string mapText(const uint8_t* bytes, size_t offset)
{
    std::string text;
    for (int cell = 0; cell < kMapCells; ++cell) {
        text += std::to_string(readUnsigned(bytes, offset + 2 * cell, 2));
        text += ',';
    }
    return text;
}

// Read as the Map default, so a file without a Map key sets every cell to 100.
std::string defaultMapText()
{
    std::string text;
    for (int cell = 0; cell < kMapCells; ++cell)
        text += "100,";
    return text;
}

SettingsFileResult keyError(const EKeyError& e)
{
    return {SettingsFileResult::InvalidKey, e.what()};
}

} // namespace

namespace SettingsFile {

std::span<const Field> fields()
{
    return kFields;
}

std::string keyFromSetup(const IniFile& setup)
{
    std::string key = setup.ReadString("Security", "SettingsFileKey", DefaultKey);
    return key.empty() ? std::string(DefaultKey) : key;
}

// Directories are ruled out before opening, so they count as unreadable rather than being
// measured; the error_code overload does not throw.
int classify(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return 0;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return 0;
    // ios::ate opens at the end, so tellg gives the size; a failed tellg gives -1, which converts
    // to a size other than 260 and yields 1.
    return static_cast<size_t>(in.tellg()) == OldFormatSize ? 2 : 1;
}

std::string iniText(const CONTROLLER_BLOCK& block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    IniFile ini;
    for (const Field& f : kFields)
        ini.WriteInteger(f.section, f.key, readUnsigned(bytes, f.offset, f.width));
    ini.WriteString(kCalibration, "Map", mapText(bytes, kMapOffset));
    return ini.Text();
}

// A record shorter than 260 bytes gives an empty string. Fields the record lacks are left out, so
// applyIniText later keeps the block's values for them.
std::string oldRecordIniText(const std::vector<uint8_t>& record)
{
    if (record.size() < OldFormatSize)
        return {};
    const uint8_t* bytes = record.data();
    IniFile ini;
    for (const Field& f : kFields) {
        if (f.oldOffset < 0)
            continue;
        // Written here, the gas-back key follows CHANGE_OVER_Max_gas_Injection_Time in the text,
        // just as byte 52 follows byte 50 in the record.
        if (std::strcmp(f.key, "Injection_Offset") == 0)
            ini.WriteInteger(kAutomaticGasBack.section, kAutomaticGasBack.key,
                             readUnsigned(bytes, kAutomaticGasBack.oldOffset, 1));
        ini.WriteInteger(f.section, f.key, readUnsigned(bytes, f.oldOffset, f.width));
    }
    ini.WriteString(kCalibration, "Map", mapText(bytes, kOldMapOffset));
    return ini.Text();
}

// Each field's current value is its default, so a missing key leaves its bytes alone. Fields are
// written before the map is parsed, so a ConversionError returns with them and any earlier cells
// already changed.
SettingsFileResult applyIniText(std::string_view text, CONTROLLER_BLOCK& block)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    const IniFile ini = IniFile::Parse(text);
    for (const Field& f : kFields) {
        const long long current = readUnsigned(bytes, f.offset, f.width);
        writeUnsigned(bytes, f.offset, f.width, ini.ReadInteger(f.section, f.key, current));
        // Only the first byte is tested; a zero, whether from the text or kept from the block,
        // becomes DefaultOverlappingTime.
        if (f.offset == kOverlappingTimeOffset && bytes[f.offset] == 0)
            bytes[f.offset] = CONTROLLER_DATA::DefaultOverlappingTime;
    }
    // Cells are taken one comma-terminated piece at a time; a trailing piece without its
    // comma and pieces beyond the 90th are ignored.
    const std::string map = ini.ReadString(kCalibration, "Map", defaultMapText());
    size_t pos = 0;
    // For "120,abc," cell 0 becomes 120 and 'abc' returns a ConversionError; for "5,7" only cell 0
    // is set. Cells not reached keep their values.
    for (int cell = 0; cell < kMapCells; ++cell) {
        const size_t comma = map.find(',', pos);
        if (comma == std::string::npos)
            break;
        const std::string_view piece = std::string_view(map).substr(pos, comma - pos);
        const auto value = IniFile::ParseInteger(piece);
        if (!value)
            return {SettingsFileResult::ConversionError,
                    std::string(1, '\'').append(piece).append("' is not a valid integer value")};
        writeUnsigned(bytes, kMapOffset + 2 * cell, 2, *value);
        pos = comma + 1;
    }
    return {};
}

SettingsFileResult encipher(std::string_view text, std::string_view key, std::vector<uint8_t>& out)
{
    // An EKeyError from setting the key or from enciphering is reported as InvalidKey.
    TBlowfish cipher;
    cipher.CipherMode = ECB;
    try {
        cipher.InitialiseString(std::string(key));
        cipher.EncStream(TMemoryStream(text.begin(), text.end()), out);
    } catch (const EKeyError& e) {
        return keyError(e);
    }
    cipher.Burn();
    return {};
}

// A key that cannot be set gives InvalidKey, and a failure while deciphering gives Damaged; text
// is assigned only on success.
SettingsFileResult decipher(const std::vector<uint8_t>& data, std::string_view key,
                            std::string& text)
{
    TBlowfish cipher;
    cipher.CipherMode = ECB;
    try {
        cipher.InitialiseString(std::string(key));
    } catch (const EKeyError& e) {
        return keyError(e);
    }
    TMemoryStream plain;
    try {
        cipher.DecStream(data, plain);
    } catch (const EKeyError& e) {
        return {SettingsFileResult::Damaged, e.what()};
    }
    cipher.Burn();
    text.assign(plain.begin(), plain.end());
    // The plain buffer is zeroed once copied, so the deciphered text stays only in text.
    std::fill(plain.begin(), plain.end(), 0);
    return {};
}

// data is assigned only on Ok. Directories are refused before IniFile::ReadFile, so they report as
// CannotOpen; a ReadError leaves the switch for the "Cannot read" result.
SettingsFileResult readFile(const std::string& path, std::vector<uint8_t>& data)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return {SettingsFileResult::CannotOpen, std::string("Cannot open ").append(path)};
    std::string bytes;
    std::string error;
    switch (IniFile::ReadFile(path, bytes, &error)) {
    case IniFile::ReadStatus::Ok:
        data.assign(bytes.begin(), bytes.end());
        return {};
    case IniFile::ReadStatus::TooLarge:
        return {SettingsFileResult::TooLarge, error};
    case IniFile::ReadStatus::CannotOpen:
        return {SettingsFileResult::CannotOpen, std::string("Cannot open ").append(path)};
    case IniFile::ReadStatus::ReadError:
        break;
    }
    return {SettingsFileResult::CannotOpen, std::string("Cannot read ").append(path)};
}

SettingsFileResult writeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // What could not be read back is not written.
    if (data.size() > IniFile::MaxFileSize)
        return {SettingsFileResult::TooLarge,
                path + " would be larger than " + std::to_string(IniFile::MaxFileSize / 1024) +
                    " KiB, more than a settings file may hold; it was not written"};
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (!IniFile::WriteFileAtomically(path, bytes, &error))
        return {SettingsFileResult::WriteError, error};
    return {};
}

// Stops at the first failure: if enciphering fails, nothing is written.
SettingsFileResult save(const std::string& path, const CONTROLLER_BLOCK& block,
                        std::string_view key)
{
    std::vector<uint8_t> data;
    if (auto r = encipher(iniText(block), key, data); !r.ok())
        return r;
    return writeFile(path, data);
}

SettingsFileResult load(const std::string& path, CONTROLLER_BLOCK& block, std::string_view key)
{
    std::vector<uint8_t> data;
    if (auto r = readFile(path, data); !r.ok())
        return r;
    std::string text;
    if (auto r = decipher(data, key, text); !r.ok())
        return r;
    return applyIniText(text, block);
}

// Only a file of exactly 260 bytes is converted; on success it is replaced at the same path.
SettingsFileResult convert(const std::string& path, std::string_view key)
{
    std::vector<uint8_t> record;
    if (auto r = readFile(path, record); !r.ok())
        return r;
    if (record.size() != OldFormatSize)
        return {SettingsFileResult::Damaged,
                std::string("Not an old-format settings file: ").append(path)};
    std::vector<uint8_t> data;
    if (auto r = encipher(oldRecordIniText(record), key, data); !r.ok())
        return r;
    return writeFile(path, data);
}

} // namespace SettingsFile
