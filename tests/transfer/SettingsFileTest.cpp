#include "transfer/SettingsFile.h"

#include "cipher/BlowCore.h"
#include "cipher/Blowfish.h"
#include "i18n/IniFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kKey = "MERIDIANWOLF";

struct TempDir
{
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() /
               ("md4_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
};

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::string plainText(const std::string& path)
{
    TBlowfish bf;
    bf.InitialiseString(kKey);
    TMemoryStream plain;
    bf.DecStream(readBytes(path), plain);
    return std::string(plain.begin(), plain.end());
}

CONTROLLER_BLOCK filledBlock(uint8_t seed)
{
    CONTROLLER_BLOCK block;
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    for (size_t i = 0; i < sizeof block; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return block;
}

CONTROLLER_BLOCK withIni(const std::string& ini, const CONTROLLER_BLOCK& start,
                         SettingsFileResult* result = nullptr)
{
    CONTROLLER_BLOCK block = start;
    const SettingsFileResult r = SettingsFile::applyIniText(ini, block);
    if (result)
        *result = r;
    return block;
}

// Byte ranges of the block that travel in the file, from the block's own field names.
std::vector<bool> storedBytes()
{
    std::vector<bool> stored(sizeof(CONTROLLER_BLOCK), false);
    auto mark = [&](size_t offset, size_t width) {
        for (size_t i = 0; i < width; ++i)
            stored[offset + i] = true;
    };
#define STORED(field) mark(offsetof(CONTROLLER_BLOCK, field), sizeof(CONTROLLER_BLOCK::field))
    STORED(ENGINE_No_Cylinders);
    STORED(ENGINE_Dispacement);
    STORED(ENGINE_Type);
    STORED(ENGINE_Nozzle_Diameter);
    STORED(ENGINE_Injection_Type);
    STORED(RPM_SENSOR_Type);
    STORED(RPM_SENSOR_Source);
    STORED(LAMBDA_SENSOR_Type);
    STORED(TPS_SENSOR_Min);
    STORED(TPS_SENSOR_Max);
    STORED(TPS_SENSOR_Connected);
    STORED(GAS_LEVEL_SENSOR_Type);
    STORED(GAS_LEVEL_SENSOR_Min);
    STORED(GAS_LEVEL_SENSOR_Max);
    STORED(PRESSURE_SENSOR_Type);
    STORED(RED_TEMPERATURE_SENSOR);
    STORED(RAIL_TEMPERATURE_SENSOR);
    STORED(INJECTOR);
    STORED(CHANGE_OVER_RPM_ON);
    STORED(CHANGE_OVER_RPM_OFF);
    STORED(CHANGE_OVER_RPM_Cut_Off);
    STORED(CHANGE_OVER_Rail_Temperature_ON);
    STORED(CHANGE_OVER_Rail_Temperature_OFF);
    STORED(CHANGE_OVER_Reducer_Temperature_ON);
    STORED(CHANGE_OVER_Reducer_Temperature_OFF);
    STORED(CHANGE_OVER_Pressure_OFF);
    STORED(CHANGE_OVER_Pressure_ON);
    STORED(CHANGE_OVER_Petrol_to_gas_delay);
    STORED(CHANGE_OVER_Max_gas_Injection_Time);
    STORED(CHANGE_OVER_Type_of_ChangeOver);
    STORED(CHANGE_OVER_Overlapping_Time);
    STORED(Map);
    STORED(Injection_Offset);
    STORED(AUTOCALIBRATION_k);
#undef STORED
    return stored;
}

} // namespace

TEST(SettingsFile, SaveThenLoadReproducesEveryStoredFieldAndNoOther)
{
    TempDir dir;
    const std::string path = dir.file("car.md4");
    CONTROLLER_BLOCK saved = filledBlock(1);
    saved.CHANGE_OVER_Overlapping_Time = 5;
    saved.Map[0] = 65535;
    ASSERT_TRUE(SettingsFile::save(path, saved, kKey).ok());
    EXPECT_EQ(SettingsFile::classify(path), 1);
    EXPECT_EQ(readBytes(path).size() % 8, 0u);

    const CONTROLLER_BLOCK before = filledBlock(77);
    CONTROLLER_BLOCK loaded = before;
    ASSERT_TRUE(SettingsFile::load(path, loaded, kKey).ok());

    const auto stored = storedBytes();
    const auto* s = reinterpret_cast<const uint8_t*>(&saved);
    const auto* b = reinterpret_cast<const uint8_t*>(&before);
    const auto* l = reinterpret_cast<const uint8_t*>(&loaded);
    for (size_t i = 0; i < sizeof loaded; ++i)
        ASSERT_EQ(l[i], stored[i] ? s[i] : b[i]) << "byte " << i << (stored[i] ? " stored" : "");
}

TEST(SettingsFile, WritesTheExactIniTextInTableOrder)
{
    CONTROLLER_BLOCK block{};
    block.ENGINE_No_Cylinders = 4;
    block.ENGINE_Dispacement = 1598;
    block.INJECTOR = 3;
    block.CHANGE_OVER_RPM_ON = 65535;
    block.CHANGE_OVER_Overlapping_Time = 119;
    block.Injection_Offset = 250;
    block.AUTOCALIBRATION_k = 1000;
    for (auto& cell : block.Map)
        cell = 100;
    block.Map[89] = 7;
    std::string map;
    for (int i = 0; i < 89; ++i)
        map += "100,";
    map += "7,";
    const std::string expected = "[CONFIGURATION]\r\n"
                                 "ENGINE_No_Cylinders=4\r\n"
                                 "ENGINE_Dispacement=1598\r\n"
                                 "ENGINE_Type=0\r\n"
                                 "ENGINE_Nozzle_Diameter=0\r\n"
                                 "ENGINE_Injection_Type=0\r\n"
                                 "RPM_SENSOR_Type=0\r\n"
                                 "RPM_SENSOR_Source=0\r\n"
                                 "LAMBDA_SENSOR_Type=0\r\n"
                                 "TPS_SENSOR_Min=0\r\n"
                                 "TPS_SENSOR_Max=0\r\n"
                                 "TPS_SENSOR_Connected=0\r\n"
                                 "GAS_LEVEL_SENSOR_Type=0\r\n"
                                 "GAS_LEVEL_SENSOR_Min=0\r\n"
                                 "GAS_LEVEL_SENSOR_Max=0\r\n"
                                 "PRESSURE_SENSOR_Type=0\r\n"
                                 "RED_TEMPERATURE_SENSOR=0\r\n"
                                 "RAIL_TEMPERATURE_SENSOR=0\r\n"
                                 "INJECTOR =3\r\n"
                                 "\r\n"
                                 "[CALLIBRATION]\r\n"
                                 "CHANGE_OVER_RPM_ON=65535\r\n"
                                 "CHANGE_OVER_RPM_OFF=0\r\n"
                                 "CHANGE_OVER_RPM_Cut_Off=0\r\n"
                                 "CHANGE_OVER_Rail_Temperature_ON=0\r\n"
                                 "CHANGE_OVER_Rail_Temperature_OFF=0\r\n"
                                 "CHANGE_OVER_Reducer_Temperature_ON=0\r\n"
                                 "CHANGE_OVER_Reducer_Temperature_OFF=0\r\n"
                                 "CHANGE_OVER_Pressure_OFF=0\r\n"
                                 "CHANGE_OVER_Pressure_ON=0\r\n"
                                 "CHANGE_OVER_Petrol_to_gas_delay=0\r\n"
                                 "CHANGE_OVER_Max_gas_Injection_Time=0\r\n"
                                 "CHANGE_OVER_Type_of_ChangeOver=0\r\n"
                                 "CHANGE_OVER_Overlapping_Time=119\r\n"
                                 "Injection_Offset=250\r\n"
                                 "AUTOCALIBRATION_k=1000\r\n"
                                 "Map=" +
                                 map + "\r\n";
    TempDir dir;
    const std::string path = dir.file("car.md4");
    ASSERT_TRUE(SettingsFile::save(path, block, kKey).ok());
    EXPECT_EQ(plainText(path), expected);
}

TEST(SettingsFile, ValuesAreReadWithLowBitsKeptAndOverlappingTimeZeroBecomes119)
{
    const CONTROLLER_BLOCK start = filledBlock(3);
    const CONTROLLER_BLOCK b = withIni("[configuration]\n"
                                       "ENGINE_No_Cylinders=300\n"
                                       "ENGINE_Dispacement=70000\n"
                                       "ENGINE_Type=$0A\n"
                                       "ENGINE_Nozzle_Diameter=0x1f\n"
                                       "RPM_SENSOR_Type=-1\n"
                                       "RPM_SENSOR_Source=two\n"
                                       "injector=9\n"
                                       "[CALLIBRATION]\n"
                                       "CHANGE_OVER_Overlapping_Time=0\n",
                                       start);
    EXPECT_EQ(b.ENGINE_No_Cylinders, 44);
    EXPECT_EQ(b.ENGINE_Dispacement, 4464);
    EXPECT_EQ(b.ENGINE_Type, 10);
    EXPECT_EQ(b.ENGINE_Nozzle_Diameter, 31);
    EXPECT_EQ(b.RPM_SENSOR_Type, 255);
    EXPECT_EQ(b.RPM_SENSOR_Source, start.RPM_SENSOR_Source);   // not an integer: kept
    EXPECT_EQ(b.INJECTOR, 9);                                  // names compare without case
    EXPECT_EQ(b.LAMBDA_SENSOR_Type, start.LAMBDA_SENSOR_Type); // missing: kept
    EXPECT_EQ(b.CHANGE_OVER_Overlapping_Time, 119);

    CONTROLLER_BLOCK zero = start;
    zero.CHANGE_OVER_Overlapping_Time = 0;
    EXPECT_EQ(withIni("[CALLIBRATION]\nCHANGE_OVER_Overlapping_Time=7\n", zero)
                  .CHANGE_OVER_Overlapping_Time,
              7);
    // A stored 0 that the file does not mention still becomes 119.
    EXPECT_EQ(withIni("", zero).CHANGE_OVER_Overlapping_Time, 119);
}

TEST(SettingsFile, MapParsingRules)
{
    std::string ninetyOne;
    for (int i = 0; i < 91; ++i)
        ninetyOne += std::to_string(i + 1) + ",";
    struct Case
    {
        const char* name;
        std::string map; // "<none>" leaves the key out
        int changed;     // leading cells expected to change
        std::vector<uint16_t> first;
        const char* error; // conversion error text, or nullptr
    } cases[] = {
        {"ten numbers change ten cells", "1,2,3,4,5,6,7,8,9,10,", 10, {1, 2, 3}, nullptr},
        {"last number without comma is ignored", "5,6,7", 2, {5, 6}, nullptr},
        {"low 16 bits, sign and hex", "70000,-1,0x10,$ff,", 4, {4464, 65535, 16, 255}, nullptr},
        {"numbers after the 90th are ignored", ninetyOne, 90, {1, 2}, nullptr},
        {"missing map sets all cells to 100", "<none>", 90, {100, 100}, nullptr},
        {"empty piece stops the load", "1,,3,", 1, {1}, "'' is not a valid integer value"},
        {"text piece stops the load", "1,2,x,4,", 2, {1, 2}, "'x' is not a valid integer value"},
    };
    const CONTROLLER_BLOCK start = filledBlock(9);
    for (const Case& c : cases) {
        std::string ini = "[CALLIBRATION]\r\nAUTOCALIBRATION_k=12\r\n";
        if (c.map != "<none>")
            ini += "Map=" + c.map + "\r\n";
        SettingsFileResult result;
        const CONTROLLER_BLOCK b = withIni(ini, start, &result);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.AUTOCALIBRATION_k, 12); // read before the map either way
        if (c.error) {
            EXPECT_EQ(result.status, SettingsFileResult::ConversionError);
            EXPECT_EQ(result.message, c.error);
        } else {
            EXPECT_TRUE(result.ok()) << result.message;
        }
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(b.Map[i], c.first[i]) << "cell " << i;
        for (int i = c.changed; i < 90; ++i)
            EXPECT_EQ(b.Map[i], start.Map[i]) << "cell " << i << " should keep its value";
    }
}

TEST(SettingsFile, ClassifiesByOpenabilityAndTheOldFormatSize)
{
    TempDir dir;
    writeBytes(dir.file("old.md4"), Bytes(260, 1));
    writeBytes(dir.file("short.md4"), Bytes(259, 1));
    writeBytes(dir.file("empty.md4"), {});
    EXPECT_EQ(SettingsFile::classify(dir.file("absent.md4")), 0);
    EXPECT_EQ(SettingsFile::classify(dir.path.string()), 0);
    EXPECT_EQ(SettingsFile::classify(dir.file("old.md4")), 2);
    EXPECT_EQ(SettingsFile::classify(dir.file("short.md4")), 1);
    EXPECT_EQ(SettingsFile::classify(dir.file("empty.md4")), 1);
}

TEST(SettingsFile, DamagedOrMissingFilesChangeNothingInTheBlock)
{
    TempDir dir;
    // Length not a multiple of 8, and whole blocks whose padding byte deciphers to 0.
    writeBytes(dir.file("odd.md4"), Bytes(13, 0x55));
    Bytes badPadding(16, 0);
    TBlowCore core;
    core.SetKey(reinterpret_cast<const uint8_t*>(kKey.data()), kKey.size());
    core.EncryptBlocks(badPadding.data(), 2);
    writeBytes(dir.file("padding.md4"), badPadding);

    struct Case
    {
        const char* file;
        SettingsFileResult::Status status;
    } cases[] = {{"odd.md4", SettingsFileResult::Damaged},
                 {"padding.md4", SettingsFileResult::Damaged},
                 {"absent.md4", SettingsFileResult::CannotOpen}};
    const CONTROLLER_BLOCK start = filledBlock(4);
    for (const Case& c : cases) {
        CONTROLLER_BLOCK block = start;
        EXPECT_EQ(SettingsFile::load(dir.file(c.file), block, kKey).status, c.status) << c.file;
        EXPECT_EQ(std::memcmp(&block, &start, sizeof block), 0) << c.file;
    }
}

TEST(SettingsFile, FilesLargerThanTheLimitAreRefusedAndNeverWritten)
{
    TempDir dir;
    writeBytes(dir.file("huge.md4"), Bytes(IniFile::MaxFileSize + 8, 0x55));
    const CONTROLLER_BLOCK start = filledBlock(6);
    for (const std::string& path : {dir.file("huge.md4"), std::string("/dev/zero")}) {
        CONTROLLER_BLOCK block = start;
        const SettingsFileResult r = SettingsFile::load(path, block, kKey);
        EXPECT_EQ(r.status, SettingsFileResult::TooLarge) << path;
        EXPECT_NE(r.message.find("256 KiB"), std::string::npos) << r.message;
        EXPECT_EQ(std::memcmp(&block, &start, sizeof block), 0) << path;
    }
    const SettingsFileResult w =
        SettingsFile::writeFile(dir.file("out.md4"), Bytes(IniFile::MaxFileSize + 1, 1));
    EXPECT_EQ(w.status, SettingsFileResult::TooLarge);
    EXPECT_FALSE(fs::exists(dir.file("out.md4")));
    EXPECT_TRUE(SettingsFile::writeFile(dir.file("out.md4"), Bytes(IniFile::MaxFileSize, 1)).ok());
}

TEST(SettingsFile, EmptyFileLoadsAsDefaultsMap100AndOverlapping119)
{
    TempDir dir;
    writeBytes(dir.file("empty.md4"), {});
    CONTROLLER_BLOCK block = filledBlock(5);
    block.CHANGE_OVER_Overlapping_Time = 0;
    CONTROLLER_BLOCK expected = block;
    for (auto& cell : expected.Map)
        cell = 100;
    expected.CHANGE_OVER_Overlapping_Time = 119;
    EXPECT_TRUE(SettingsFile::load(dir.file("empty.md4"), block, kKey).ok());
    EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0);
}

TEST(SettingsFile, OldFormatIsConvertedInPlaceWithAutomaticGasBack)
{
    TempDir dir;
    const std::string path = dir.file("old.md4");
    Bytes record(260, 0);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i + 1);
    // Map cell (r, c) at 54 + 12 r + 2 c, little-endian.
    record[54] = 0x10;
    record[55] = 0x27; // cell 0 = 10000
    writeBytes(path, record);
    ASSERT_TRUE(SettingsFile::convert(path, kKey).ok());
    EXPECT_EQ(SettingsFile::classify(path), 1);

    const IniFile ini = IniFile::Parse(plainText(path));
    struct Expect
    {
        const char* section;
        const char* key;
        long long value;
    } expects[] = {
        {"CONFIGURATION", "ENGINE_No_Cylinders", 1},
        {"CONFIGURATION", "ENGINE_Dispacement", 3 | 4 << 8},
        {"CONFIGURATION", "ENGINE_Nozzle_Diameter", 6},
        {"CONFIGURATION", "RPM_SENSOR_Type", 7},
        {"CONFIGURATION", "GAS_LEVEL_SENSOR_Max", 15},
        {"CONFIGURATION", "PRESSURE_SENSOR_Type", 17},
        {"CONFIGURATION", "INJECTOR ", 21},
        {"CALLIBRATION", "CHANGE_OVER_RPM_ON", 37 | 38 << 8},
        {"CALLIBRATION", "CHANGE_OVER_Max_gas_Injection_Time", 51 | 52 << 8},
        {"CALLIBRATION", "CHANGE_OVER_Automatic_Gas_Back", 53},
        {"CALLIBRATION", "Injection_Offset", 235 | 236 << 8},
        {"CALLIBRATION", "AUTOCALIBRATION_k", 255 | 0 << 8},
    };
    for (const Expect& e : expects)
        EXPECT_EQ(ini.ReadInteger(e.section, e.key, -1), e.value) << e.key;
    for (const char* absent : {"ENGINE_Injection_Type", "CHANGE_OVER_Type_of_ChangeOver",
                               "CHANGE_OVER_Overlapping_Time"})
        EXPECT_FALSE(ini.ReadString("CALLIBRATION", absent) ||
                     ini.ReadString("CONFIGURATION", absent))
            << absent;
    const std::string map = ini.ReadString("CALLIBRATION", "Map", "");
    EXPECT_EQ(map.substr(0, 6), "10000,");
    EXPECT_EQ(std::count(map.begin(), map.end(), ','), 90);
    const std::string text = plainText(path);
    EXPECT_LT(text.find("CHANGE_OVER_Max_gas_Injection_Time="),
              text.find("CHANGE_OVER_Automatic_Gas_Back="));
    EXPECT_LT(text.find("CHANGE_OVER_Automatic_Gas_Back="), text.find("Injection_Offset="));

    // The converted file loads; fields the old record lacks keep their values.
    CONTROLLER_BLOCK block = filledBlock(6);
    block.CHANGE_OVER_Overlapping_Time = 33;
    const uint8_t injectionType = block.ENGINE_Injection_Type;
    ASSERT_TRUE(SettingsFile::load(path, block, kKey).ok());
    EXPECT_EQ(block.ENGINE_Dispacement, 3 | 4 << 8);
    EXPECT_EQ(block.Map[0], 10000);
    EXPECT_EQ(block.ENGINE_Injection_Type, injectionType);
    EXPECT_EQ(block.CHANGE_OVER_Overlapping_Time, 33);

    // Converting a file that is not an old record is refused and leaves it alone.
    const Bytes current = readBytes(path);
    EXPECT_EQ(SettingsFile::convert(path, kKey).status, SettingsFileResult::Damaged);
    EXPECT_EQ(readBytes(path), current);
}

TEST(SettingsFile, FailedSaveKeepsTheOldFileAndReportsTheError)
{
    TempDir dir;
    // A non-empty folder where the file should go: writing succeeds, replacing fails.
    const fs::path target = dir.path / "car.md4";
    fs::create_directories(target);
    writeBytes((target / "keep").string(), {1, 2, 3});
    const SettingsFileResult r = SettingsFile::save(target.string(), filledBlock(1), kKey);
    EXPECT_EQ(r.status, SettingsFileResult::WriteError);
    EXPECT_NE(r.message.find("car.md4"), std::string::npos) << r.message;
    EXPECT_EQ(readBytes((target / "keep").string()), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    EXPECT_EQ(SettingsFile::save(dir.file("no/such/folder.md4"), filledBlock(1), kKey).status,
              SettingsFileResult::WriteError);

    if (::geteuid() != 0) {
        const std::string path = dir.file("old.md4");
        writeBytes(path, {9});
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(SettingsFile::save(path, filledBlock(1), kKey).status,
                  SettingsFileResult::WriteError);
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(readBytes(path), Bytes{9});
    }
}

TEST(SettingsFile, KeyComesFromSetupIniWithTheDefaultWhenAbsent)
{
    EXPECT_EQ(SettingsFile::keyFromSetup(IniFile()), "MERIDIANWOLF");
    EXPECT_EQ(SettingsFile::keyFromSetup(IniFile::Parse("[Security]\nSettingsFileKey=\n")),
              "MERIDIANWOLF");
    const std::string key =
        SettingsFile::keyFromSetup(IniFile::Parse("[security]\r\nsettingsfilekey=Workshop 7\r\n"));
    EXPECT_EQ(key, "Workshop 7");

    TempDir dir;
    const std::string path = dir.file("car.md4");
    CONTROLLER_BLOCK saved = filledBlock(2), loaded = filledBlock(8);
    saved.CHANGE_OVER_Overlapping_Time = 1;
    ASSERT_TRUE(SettingsFile::save(path, saved, key).ok());
    ASSERT_TRUE(SettingsFile::load(path, loaded, key).ok());
    EXPECT_EQ(loaded.CHANGE_OVER_RPM_ON, saved.CHANGE_OVER_RPM_ON);
    ASSERT_TRUE(SettingsFile::save(dir.file("default.md4"), saved, kKey).ok());
    EXPECT_NE(readBytes(path), readBytes(dir.file("default.md4")));

    CONTROLLER_BLOCK untouched = filledBlock(8);
    EXPECT_EQ(SettingsFile::load(path, untouched, std::string(57, 'k')).status,
              SettingsFileResult::InvalidKey);
}
