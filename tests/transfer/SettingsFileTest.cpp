/*
 * Tests SettingsFile, which saves a CONTROLLER_BLOCK as enciphered INI text, loads it back,
 * classifies files on disk, converts 260-byte old records in place, and refuses bad input without
 * touching the block. Helpers build blocks from a byte pattern (filledBlock) or with values their
 * fields allow (allowedCar), build old records (goodRecord) and map text, and decipher saved files
 * with TBlowfish so tests can compare the exact plain text. Each test works in its own TempDir
 * folder. Many tests memcmp the whole block against its starting copy to show that a refused or
 * failed load changed no byte.
 */
#include "model/SettingsFile.h"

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

// Key for every save and load here. The KeyComesFromSetupIni test expects keyFromSetup to return
// this same string as its default, so the two must change together.
const std::string kKey = "MERIDIANWOLF";

// A scratch folder for one test, created empty on construction and removed with everything in it
// on destruction.
struct TempDir
{
    fs::path path;
    TempDir()
    {
        // The process id plus the current test's name keeps concurrent test processes and separate
        // tests apart. current_test_info() is null outside a running test, so a TempDir may only
        // be built inside a test body.
        path = fs::temp_directory_path() /
               ("md4_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run that had the same pid and test name, so each test
        // starts from an empty folder.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        // Gives the owner full rights back first, because FailedSave makes the folder read-only
        // and remove_all could not delete inside it otherwise. The error_code overloads keep the
        // destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    // Full path of name inside the folder, as a string for the SettingsFile calls.
    std::string file(const char* name) const { return (path / name).string(); }
};

// The whole file as bytes. A missing file gives an empty vector, because the stream fails at once.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes data over path in binary and truncates the file. A failed write is not reported, so tests
// see it only through later reads.
void writeBytes(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Deciphers a saved file with kKey into its plain text, so a test can check exactly what save
// wrote.
std::string plainText(const std::string& path)
{
    TBlowfish bf;
    bf.InitialiseString(kKey);
    TMemoryStream plain;
    bf.DecStream(readBytes(path), plain);
    return std::string(plain.begin(), plain.end());
}

// Byte i holds i*31+seed mod 256, so seed 1 gives 1, 32, 63, 94 and so on. Two different seeds
// differ at every byte, which lets a test tell which block each loaded byte came from. The values
// can break field ranges, which is why allowedCar exists.
CONTROLLER_BLOCK filledBlock(uint8_t seed)
{
    CONTROLLER_BLOCK block;
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    for (size_t i = 0; i < sizeof block; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return block;
}

// A filled block whose listed and counted fields hold values their fields allow, so that
// what it saves loads back.
CONTROLLER_BLOCK allowedCar(uint8_t seed)
{
    // Starts from the pattern so that the fields it does not set still hold distinct bytes.
    CONTROLLER_BLOCK block = filledBlock(seed);
    block.ENGINE_No_Cylinders = 6;
    block.ENGINE_Dispacement = 2995;
    block.ENGINE_Nozzle_Diameter = 25;
    block.ENGINE_Injection_Type = 2;
    block.RPM_SENSOR_Type = 1;
    block.RPM_SENSOR_Source = 3;
    block.LAMBDA_SENSOR_Type = 5;
    block.TPS_SENSOR_Connected = 1;
    block.GAS_LEVEL_SENSOR_Type = 4;
    block.RED_TEMPERATURE_SENSOR = 1;
    block.RAIL_TEMPERATURE_SENSOR = 0;
    block.INJECTOR = 1;
    return block;
}

// An old record that holds settings: the listed fields at allowed values, the rest a
// pattern.
Bytes goodRecord()
{
    // OldFormatSize is 260 bytes, per the classify test. Byte i holds i+1 and wraps at 256, so the
    // conversion test can predict every converted value. For example, offsets 2 and 3 hold 3 and
    // 4, and offset 255 holds 0.
    Bytes record(SettingsFile::OldFormatSize, 0);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i + 1);
    record[0] = 4;  // cylinders
    record[7] = 2;  // speed signal from two coils
    record[8] = 3;  // lambda probe 5-0 V
    record[11] = 1; // TPS connected
    record[12] = 2; // gas level sensor
    record[17] = 1; // reducer temperature sensor
    record[18] = 0; // rail temperature sensor
    record[20] = 1; // injector rail
    // After conversion this byte reads back as RPM_SENSOR_Type 0, while byte 7 becomes
    // RPM_SENSOR_Source 2.
    record[6] = 0;  // standard speed signal
    return record;
}

// Puts a comma after every cell, including the last one, because that is the form the loader
// accepts: a map missing its final comma is refused as MapUnended. The count defaults to the 90
// cells a map must hold, and tests pass other counts to build wrong maps.
std::string mapText(const std::string& cell, int count = 90)
{
    std::string map;
    for (int i = 0; i < count; ++i)
        map += cell + ",";
    return map;
}

// Applies the text to a copy of start and can hand the result out, so a test can check both the
// result and whether any byte of the block moved.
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
    // One flag per block byte. A true flag marks a byte belonging to a field that the file
    // carries.
    std::vector<bool> stored(sizeof(CONTROLLER_BLOCK), false);
    auto mark = [&](size_t offset, size_t width) {
        for (size_t i = 0; i < width; ++i)
            stored[offset + i] = true;
    };
// offsetof and sizeof on the member give each field's byte range from the struct layout itself, so
// no offset is counted by hand. The Map entry covers its whole array.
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

// Saves one patterned block, then loads it over a block with another pattern. Every stored byte
// must come from the saved block and every other byte must keep its earlier value, which catches
// both dropped fields and loads that write past their field.
TEST(SettingsFile, SaveThenLoadReproducesEveryStoredFieldAndNoOther)
{
    TempDir dir;
    const std::string path = dir.file("car.md4");
    CONTROLLER_BLOCK saved = allowedCar(1);
    // A nonzero value stays clear of the load's rewrite of 0 to 119, so this field round-trips
    // unchanged. Map[0] at 65535 checks that the top of a cell's range survives.
    saved.CHANGE_OVER_Overlapping_Time = 5;
    saved.Map[0] = 65535;
    ASSERT_TRUE(SettingsFile::save(path, saved, kKey).ok());
    EXPECT_EQ(SettingsFile::classify(path).kind, SettingsFile::FileClass::CurrentFormat);
    // Blowfish enciphers 8-byte blocks, so the saved file's length is a multiple of 8.
    EXPECT_EQ(readBytes(path).size() % 8, 0u);

    // Seed 77 differs from seed 1 at every byte, so the comparison below cannot pass by
    // coincidence.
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
    // Starts zeroed so every key the test does not set shows as 0 in the expected text.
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
    // The exact expected output. Lines end in CRLF and the two sections are split by an empty
    // line. Keys follow table order, and INJECTOR carries a space before '='. Map comes last,
    // after AUTOCALIBRATION_k, as 90 values each followed by a comma.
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

TEST(SettingsFile, ValuesAreReadAsWrittenAndOverlappingTimeZeroBecomes119)
{
    // Exercises the reading rules. Names match regardless of case, values may be decimal, $-hex or
    // 0x-hex with blanks around them, and keys the text omits keep the block's value. For example,
    // $FA becomes 250, 0x1f becomes 31, and each 0x10 map cell becomes 16.
    const CONTROLLER_BLOCK start = allowedCar(3);
    SettingsFileResult result;
    const CONTROLLER_BLOCK b = withIni("[configuration]\n"
                                       "ENGINE_No_Cylinders=8\n"
                                       "ENGINE_Dispacement=9999\n"
                                       "ENGINE_Type=$FA\n"
                                       "ENGINE_Nozzle_Diameter=0x1f\n"
                                       "injector= 0 \n"
                                       "[CALLIBRATION]\n"
                                       "CHANGE_OVER_RPM_ON=65535\n"
                                       "CHANGE_OVER_Overlapping_Time=0\n"
                                       "Map=" +
                                           mapText("0x10") + "\n",
                                       start, &result);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(b.ENGINE_No_Cylinders, 8);
    EXPECT_EQ(b.ENGINE_Dispacement, 9999);
    EXPECT_EQ(b.ENGINE_Type, 0xFA);
    EXPECT_EQ(b.ENGINE_Nozzle_Diameter, 31);
    EXPECT_EQ(b.INJECTOR, 0); // names compare without case, values without blanks
    EXPECT_EQ(b.CHANGE_OVER_RPM_ON, 65535);
    EXPECT_EQ(b.LAMBDA_SENSOR_Type, start.LAMBDA_SENSOR_Type); // missing: kept
    EXPECT_EQ(b.CHANGE_OVER_Overlapping_Time, 119);
    EXPECT_EQ(b.Map[89], 16);

    // Starting from a stored 0, an Overlapping_Time of 7 in the text is taken as written.
    CONTROLLER_BLOCK zero = start;
    zero.CHANGE_OVER_Overlapping_Time = 0;
    const std::string map = "[CALLIBRATION]\nMap=" + mapText("100") + "\n";
    EXPECT_EQ(withIni(map + "CHANGE_OVER_Overlapping_Time=7\n", zero).CHANGE_OVER_Overlapping_Time,
              7);
    // A stored 0 that the file does not mention still becomes 119.
    EXPECT_EQ(withIni(map, zero).CHANGE_OVER_Overlapping_Time, 119);
}

// Every text here would once have changed the ECU in a way its writer did not mean: values
// wrapped into their field, keys skipped, a map of 100s. Now each is refused whole.
TEST(SettingsFile, TextsThatDoNotMeanOneValuePerFieldAreRefusedWhole)
{
    // The smallest text that is accepted: at least one settings key, plus a full 90-cell Map in
    // [CALLIBRATION].
    const std::string map = "Map=" + mapText("100") + "\r\n";
    const std::string good = "[CONFIGURATION]\r\nENGINE_No_Cylinders=4\r\n[CALLIBRATION]\r\n" +
                             std::string("AUTOCALIBRATION_k=1000\r\n") + map;
    // Replaces the first occurrence of from in good. Each case changes exactly one thing, so the
    // problem it expects has a single cause.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Map cells are numbered from 1 in messages. In "100,,x," the empty cell 2 is reported, not
    // the x after it. With Map given twice, the second line, with 91 cells, is the one reported.
    // Dropping the last ",\r\n" from the map line leaves it ending in "100".
    struct Case
    {
        std::string text;
        SettingsProblem::Kind kind;
        const char* key;  // of the first problem
        const char* says; // the first problem, as a tool prints it
    } cases[] = {
        {"", SettingsProblem::NoSettings, "", "the file holds none of the settings keys"},
        {"[CONFIGURATION]\r\nENGINE_No_Cylinders=4\r\n", SettingsProblem::NoMap, "Map",
         "the file holds no map (key Map in [CALLIBRATION])"},
        {replaced("ENGINE_No_Cylinders=4", "ENGINE_No_Cylinders=300"), SettingsProblem::OutOfRange,
         "ENGINE_No_Cylinders", "ENGINE_No_Cylinders (number of cylinders): 300 is outside 1 to 8"},
        {replaced("ENGINE_No_Cylinders=4", "ENGINE_No_Cylinders=0"), SettingsProblem::OutOfRange,
         "ENGINE_No_Cylinders", "ENGINE_No_Cylinders (number of cylinders): 0 is outside 1 to 8"},
        {replaced("ENGINE_No_Cylinders=4", "ENGINE_Dispacement=-1"), SettingsProblem::OutOfRange,
         "ENGINE_Dispacement",
         "ENGINE_Dispacement (engine displacement): -1 cm³ is outside 0 to 9999 cm³"},
        {replaced("AUTOCALIBRATION_k=1000", "AUTOCALIBRATION_k=65536"), SettingsProblem::OutOfRange,
         "AUTOCALIBRATION_k",
         "AUTOCALIBRATION_k (gas correction factor): 65536 is outside 0 to 65535"},
        {replaced("Map=100,", "Map=70000,"), SettingsProblem::OutOfRange, "Map",
         "Map cell 1 value 70000 is outside 0 to 65535"},
        {replaced("Map=100,100,", "Map=100,-5,"), SettingsProblem::OutOfRange, "Map",
         "Map cell 2 value -5 is outside 0 to 65535"},
        {replaced("Map=100,100,100,", "Map=100,,x,"), SettingsProblem::NotANumber, "Map",
         "Map cell 2 '' is not a number"},
        {"[CALLIBRATION]\r\nMap=1,2,3,4,5,6,7,8,9,10,\r\n", SettingsProblem::MapCellCount, "Map",
         "Map holds 10 cells, not 90"},
        {"[CALLIBRATION]\r\n" + map + "Map=" + mapText("1", 91) + "\r\n",
         SettingsProblem::MapCellCount, "Map", "Map holds 91 cells, not 90"},
        {"[CALLIBRATION]\r\n" + map.substr(0, map.size() - 3) + "\r\n", SettingsProblem::MapUnended,
         "Map", "Map ends in '100' without its comma"},
        {replaced("ENGINE_No_Cylinders=4", "ENGINE_No_Cylinders=four"), SettingsProblem::NotANumber,
         "ENGINE_No_Cylinders",
         "ENGINE_No_Cylinders (number of cylinders): 'four' is not a number"},
        {replaced("ENGINE_No_Cylinders", "ENGINE_Cylinders"), SettingsProblem::UnknownKey, "",
         "unknown key 'ENGINE_Cylinders' in [CONFIGURATION]"},
        {"RPM=1\r\n" + good, SettingsProblem::UnknownKey, "",
         "unknown key 'RPM' outside any section"},
        {replaced("ENGINE_No_Cylinders=4", "ENGINE_No_Cylinders 4"),
         SettingsProblem::UnreadableLine, "",
         "'ENGINE_No_Cylinders 4' is neither a [section] nor a KEY=VALUE line"},
        // What a damaged cipher block leaves, even inside a comment.
        {replaced("ENGINE_No_C", "EN\x93\x01\xfe\x7f_C"), SettingsProblem::NotText, "",
         "line 2 holds bytes that are not text: the file is damaged"},
        {"; \xc3\x28\r\n" + good, SettingsProblem::NotText, "",
         "line 1 holds bytes that are not text: the file is damaged"},
    };
    // Each case must come back Refused, with the expected first problem and message, and leave the
    // block byte for byte as it started. A refused text applies nothing, not even the keys that
    // come before the bad one.
    const CONTROLLER_BLOCK start = allowedCar(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsFileResult result;
        const CONTROLLER_BLOCK b = withIni(c.text, start, &result);
        ASSERT_EQ(result.status, SettingsFileResult::Refused);
        ASSERT_FALSE(result.problems.empty());
        EXPECT_EQ(result.problems[0].kind, c.kind);
        EXPECT_EQ(result.problems[0].key, c.key);
        EXPECT_EQ(result.problems[0].text(), c.says);
        EXPECT_EQ(std::memcmp(&b, &start, sizeof b), 0) << "a refused text changes nothing";
    }
    // The good text must pass, which shows that each refusal above comes from that case's single
    // change.
    SettingsFileResult result;
    withIni(good, start, &result);
    EXPECT_TRUE(result.ok()) << result.message;
    // Comments and text in other scripts are no damage.
    withIni("; zapisane przez warsztat \xc5\xbb\r\n" + good, start, &result);
    EXPECT_TRUE(result.ok()) << result.message;
}

// load puts the path and ": " before the first problem's text in message. Every refusal here,
// including a damaged cipher block and an empty file, must leave the block as it was.
TEST(SettingsFile, RefusedFilesNameTheFileAndTheKeyAndChangeNothing)
{
    TempDir dir;
    const std::string path = dir.file("Golf.md4");
    std::vector<uint8_t> enciphered;
    // encipher turns any text into file bytes, so a file whose text save would not write can still
    // be put on disk.
    ASSERT_TRUE(SettingsFile::encipher("[CALLIBRATION]\r\nMap=1,2,x,\r\n", kKey, enciphered).ok());
    writeBytes(path, enciphered);
    const CONTROLLER_BLOCK start = allowedCar(2);
    CONTROLLER_BLOCK block = start;
    const SettingsFileResult r = SettingsFile::load(path, block, kKey);
    EXPECT_EQ(r.status, SettingsFileResult::Refused);
    EXPECT_EQ(r.message, path + ": Map cell 3 'x' is not a number");
    EXPECT_EQ(std::memcmp(&block, &start, sizeof block), 0);

    // One cipher block damaged in the middle of a saved file.
    ASSERT_TRUE(SettingsFile::save(path, allowedCar(5), kKey).ok());
    Bytes bytes = readBytes(path);
    // Flips one bit in a byte near the middle, which changes the text deciphered from that part of
    // the file.
    bytes[bytes.size() / 2] ^= 0x10;
    writeBytes(path, bytes);
    const SettingsFileResult damaged = SettingsFile::load(path, block, kKey);
    EXPECT_EQ(damaged.status, SettingsFileResult::Refused) << damaged.message;
    EXPECT_EQ(std::memcmp(&block, &start, sizeof block), 0);

    // An empty file.
    writeBytes(path, {});
    // Zero bytes decipher to empty text, which holds no keys and is refused with the path in front
    // of the message.
    EXPECT_EQ(SettingsFile::load(path, block, kKey).message,
              path + ": the file holds none of the settings keys");
    EXPECT_EQ(std::memcmp(&block, &start, sizeof block), 0);
}

// Exactly 260 bytes classifies as OldFormat, with why naming the length. 259 bytes and 0 bytes
// count as the current format. A missing path or a folder is Unreadable, with why giving the
// reason. why is checked with find, so an empty expected why always matches.
TEST(SettingsFile, ClassifiesByOpenabilityAndTheOldFormatSize)
{
    TempDir dir;
    writeBytes(dir.file("old.md4"), Bytes(260, 1));
    writeBytes(dir.file("short.md4"), Bytes(259, 1));
    writeBytes(dir.file("empty.md4"), {});
    using Class = SettingsFile::FileClass;
    struct Case
    {
        std::string path;
        Class::Kind kind;
        const char* why;
    } cases[] = {
        {dir.file("absent.md4"), Class::Unreadable, "No such file or directory"},
        {dir.path.string(), Class::Unreadable, "it is a folder"},
        {dir.file("old.md4"), Class::OldFormat, "260 bytes long"},
        {dir.file("short.md4"), Class::CurrentFormat, ""},
        {dir.file("empty.md4"), Class::CurrentFormat, ""},
    };
    for (const Case& c : cases) {
        const SettingsFile::FileClass got = SettingsFile::classify(c.path);
        EXPECT_EQ(got.kind, c.kind) << c.path;
        EXPECT_NE(got.why.find(c.why), std::string::npos) << c.path << ": " << got.why;
    }
}

TEST(SettingsFile, DamagedOrMissingFilesChangeNothingInTheBlock)
{
    TempDir dir;
    // Length not a multiple of 8, and whole blocks whose padding byte deciphers to 0.
    writeBytes(dir.file("odd.md4"), Bytes(13, 0x55));
    Bytes badPadding(16, 0);
    // TBlowCore enciphers raw 8-byte blocks with the key and adds no padding, so this file has a
    // valid length and fails only at its padding. Two blocks make 16 bytes.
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
    // For each file, load must give the listed status and leave every byte of the patterned block
    // as it was.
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
    // 8 bytes over the limit keeps the length a multiple of 8, so only the size can be the reason
    // for refusal. The message is expected to state the limit as 256 KiB.
    writeBytes(dir.file("huge.md4"), Bytes(IniFile::MaxFileSize + 8, 0x55));
    const CONTROLLER_BLOCK start = filledBlock(6);
    // /dev/zero never ends, so load must stop reading once it reaches the limit.
    for (const std::string& path : {dir.file("huge.md4"), std::string("/dev/zero")}) {
        CONTROLLER_BLOCK block = start;
        const SettingsFileResult r = SettingsFile::load(path, block, kKey);
        EXPECT_EQ(r.status, SettingsFileResult::TooLarge) << path;
        EXPECT_NE(r.message.find("256 KiB"), std::string::npos) << r.message;
        EXPECT_EQ(std::memcmp(&block, &start, sizeof block), 0) << path;
    }
    // writeFile refuses MaxFileSize+1 bytes and creates no file, but accepts exactly MaxFileSize,
    // so the limit itself is allowed.
    const SettingsFileResult w =
        SettingsFile::writeFile(dir.file("out.md4"), Bytes(IniFile::MaxFileSize + 1, 1));
    EXPECT_EQ(w.status, SettingsFileResult::TooLarge);
    EXPECT_FALSE(fs::exists(dir.file("out.md4")));
    EXPECT_TRUE(SettingsFile::writeFile(dir.file("out.md4"), Bytes(IniFile::MaxFileSize, 1)).ok());
}

// convert rewrites the 260-byte record in place as enciphered text of the current format. With
// goodRecord's byte i = i+1, a two-byte field reads back little-endian from its old offset. For
// example, ENGINE_Dispacement comes from offsets 2 and 3 as 3 + 4*256 = 1027.
// CHANGE_OVER_Automatic_Gas_Back comes from byte 52, so it reads 53, and is written between
// Max_gas_Injection_Time and Injection_Offset.
TEST(SettingsFile, OldFormatIsConvertedInPlaceWithAutomaticGasBack)
{
    TempDir dir;
    const std::string path = dir.file("old.md4");
    Bytes record = goodRecord();
    // Map cell (r, c) at 54 + 12 r + 2 c, little-endian.
    record[54] = 0x10;
    record[55] = 0x27; // cell 0 = 10000
    writeBytes(path, record);
    ASSERT_TRUE(SettingsFile::convert(path, kKey).ok());
    EXPECT_EQ(SettingsFile::classify(path).kind, SettingsFile::FileClass::CurrentFormat);

    const IniFile ini = IniFile::Parse(plainText(path));
    struct Expect
    {
        const char* section;
        const char* key;
        long long value;
    } expects[] = {
        {"CONFIGURATION", "ENGINE_No_Cylinders", 4},
        {"CONFIGURATION", "ENGINE_Dispacement", 3 | 4 << 8},
        {"CONFIGURATION", "ENGINE_Nozzle_Diameter", 6},
        {"CONFIGURATION", "RPM_SENSOR_Type", 0},
        {"CONFIGURATION", "RPM_SENSOR_Source", 2},
        {"CONFIGURATION", "GAS_LEVEL_SENSOR_Max", 15},
        {"CONFIGURATION", "PRESSURE_SENSOR_Type", 17},
        {"CONFIGURATION", "INJECTOR ", 1},
        {"CALLIBRATION", "CHANGE_OVER_RPM_ON", 37 | 38 << 8},
        {"CALLIBRATION", "CHANGE_OVER_Max_gas_Injection_Time", 51 | 52 << 8},
        {"CALLIBRATION", "CHANGE_OVER_Automatic_Gas_Back", 53},
        {"CALLIBRATION", "Injection_Offset", 235 | 236 << 8},
        {"CALLIBRATION", "AUTOCALIBRATION_k", 255 | 0 << 8},
    };
    // A default of -1 makes a missing key fail here instead of matching a 0. The key "INJECTOR "
    // keeps its trailing space, because that is how the name is written.
    for (const Expect& e : expects)
        EXPECT_EQ(ini.ReadInteger(e.section, e.key, -1), e.value) << e.key;
    // These fields have no place in the old record, so the converted text must not name them in
    // either section.
    for (const char* absent : {"ENGINE_Injection_Type", "CHANGE_OVER_Type_of_ChangeOver",
                               "CHANGE_OVER_Overlapping_Time"})
        EXPECT_FALSE(ini.ReadString("CALLIBRATION", absent) ||
                     ini.ReadString("CONFIGURATION", absent))
            << absent;
    const std::string map = ini.ReadString("CALLIBRATION", "Map", "");
    EXPECT_EQ(map.substr(0, 6), "10000,");
    // 90 commas means 90 cells, each followed by its comma.
    EXPECT_EQ(std::count(map.begin(), map.end(), ','), 90);
    const std::string text = plainText(path);
    EXPECT_LT(text.find("CHANGE_OVER_Max_gas_Injection_Time="),
              text.find("CHANGE_OVER_Automatic_Gas_Back="));
    EXPECT_LT(text.find("CHANGE_OVER_Automatic_Gas_Back="), text.find("Injection_Offset="));

    // The converted file loads; fields the old record lacks keep their values.
    CONTROLLER_BLOCK block = allowedCar(6);
    // Nonzero, so this value can only survive if the key is absent and the 0-to-119 rule does not
    // apply.
    block.CHANGE_OVER_Overlapping_Time = 33;
    const uint8_t injectionType = block.ENGINE_Injection_Type;
    ASSERT_TRUE(SettingsFile::load(path, block, kKey).ok());
    EXPECT_EQ(block.ENGINE_Dispacement, 3 | 4 << 8);
    EXPECT_EQ(block.Map[0], 10000);
    EXPECT_EQ(block.ENGINE_Injection_Type, injectionType);
    EXPECT_EQ(block.CHANGE_OVER_Overlapping_Time, 33);

    // Converting a file that is not an old record is refused and leaves it alone.
    const Bytes current = readBytes(path);
    // After conversion the file is no longer an old record, so a second convert is refused as
    // Damaged and leaves the bytes alone.
    EXPECT_EQ(SettingsFile::convert(path, kKey).status, SettingsFileResult::Damaged);
    EXPECT_EQ(readBytes(path), current);
}

// The old record's offsets stand in the catalogue beside each setting: a new entry that
// lands on another's bytes or past the record would convert the wrong values.
TEST(SettingsFile, OldRecordOffsetsNeitherOverlapNorLeaveTheRecord)
{
    // For each byte of the old record, the index of the field that claims it, or -1 while the byte
    // is free.
    std::vector<int> owner(SettingsFile::OldFormatSize, -1);
    // Asserts the range lies inside the record and reports any byte that is claimed twice. An
    // ASSERT failure in the lambda returns only from the lambda, so the remaining fields are still
    // checked.
    auto claim = [&](int index, int offset, int width, const std::string& what) {
        ASSERT_GE(offset, 0) << what;
        ASSERT_LE(size_t(offset + width), SettingsFile::OldFormatSize) << what;
        for (int i = offset; i < offset + width; ++i) {
            EXPECT_EQ(owner[size_t(i)], -1) << what << " at " << i;
            owner[size_t(i)] = index;
        }
    };
    const auto fields = SettingsFile::fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].oldOffset >= 0)
            claim(int(i), fields[i].oldOffset, fields[i].width, fields[i].key);
    // The automatic gas back byte and the map do not come from fields(), so they are claimed by
    // hand under their own indices. The map takes two bytes for each of MapRows*MapColumns cells.
    claim(1000, 52, 1, "CHANGE_OVER_Automatic_Gas_Back");
    claim(1001, 54, 2 * SettingsFile::MapRows * SettingsFile::MapColumns, "Map");
}

// Any file of 260 bytes looks like an old record by its size; what it holds decides.
TEST(SettingsFile, OldRecordsHoldingNoSettingsAreNeitherConvertedNorLoaded)
{
    TempDir dir;
    const std::string path = dir.file("old.md4");
    Bytes random(SettingsFile::OldFormatSize);
    // An xorshift generator with a fixed seed gives the same 260 bytes on every run.
    uint32_t x = 2463534242u;
    for (uint8_t& byte : random) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        byte = static_cast<uint8_t>(x);
    }
    Bytes zeroCylinders = goodRecord();
    zeroCylinders[0] = 0;
    Bytes lambdaNine = goodRecord();
    lambdaNine[8] = 9;
    struct Case
    {
        const char* name;
        Bytes record;
        const char* says; // the first problem
        // Random bytes and all-zero bytes count as not being old records at all. A good record
        // with a single bad byte counts as an old record with a wrong value. The message prefix
        // depends on which of the two it is.
        bool oldFormat;   // an old record with one wrong value, not a file of another kind
    } cases[] = {
        {"random bytes", random, "is outside", false},
        {"no cylinders", zeroCylinders, "(number of cylinders): 0 is outside 1 to 8", true},
        {"lambda probe off the list", lambdaNine, "(lambda probe): 9 is outside 0 to 6", true},
        {"all zero", Bytes(SettingsFile::OldFormatSize, 0), "(number of cylinders): 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.record);
        // checkOldFile and convert must refuse in the same way, with the same first problem and
        // prefix.
        for (const SettingsFileResult& r :
             {SettingsFile::checkOldFile(path), SettingsFile::convert(path, kKey)}) {
            EXPECT_EQ(r.status, SettingsFileResult::Refused);
            ASSERT_FALSE(r.problems.empty());
            EXPECT_EQ(r.problems[0].line, 0) << "the converted text's lines mean nothing to anyone";
            EXPECT_NE(r.problems[0].text().find(c.says), std::string::npos) << r.message;
            EXPECT_EQ(r.oldRecordWithWrongValues, c.oldFormat);
            // rfind with position 0 returning 0 means message starts with the expected prefix.
            EXPECT_EQ(r.message.rfind(path + (c.oldFormat ? " is an old-format settings file with "
                                                            "a value out of range: "
                                                          : " is not an old-format settings "
                                                            "file: "),
                                      0),
                      0u)
                << r.message;
        }
        EXPECT_EQ(readBytes(path), c.record) << "a refused record stays as it was";
    }
    // The good record passes the check, so each refusal above comes from the one byte that case
    // changed.
    writeBytes(path, goodRecord());
    EXPECT_TRUE(SettingsFile::checkOldFile(path).ok());
}

TEST(SettingsFile, FailedSaveKeepsTheOldFileAndReportsTheError)
{
    TempDir dir;
    // A non-empty folder where the file should go: writing succeeds, replacing fails.
    const fs::path target = dir.path / "car.md4";
    fs::create_directories(target);
    writeBytes((target / "keep").string(), {1, 2, 3});
    // save must report WriteError with the file's name in the message and keep the folder's
    // contents.
    const SettingsFileResult r = SettingsFile::save(target.string(), filledBlock(1), kKey);
    EXPECT_EQ(r.status, SettingsFileResult::WriteError);
    EXPECT_NE(r.message.find("car.md4"), std::string::npos) << r.message;
    EXPECT_EQ(readBytes((target / "keep").string()), (Bytes{1, 2, 3}));
    // Only the target folder is left, so the temporary file written before the failed replace was
    // removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // A missing parent folder is also a WriteError rather than a crash or a silent success.
    EXPECT_EQ(SettingsFile::save(dir.file("no/such/folder.md4"), filledBlock(1), kKey).status,
              SettingsFileResult::WriteError);

#ifndef _WIN32 // folder permissions as tried here are POSIX's
    // Root ignores folder permission bits, so this check is skipped when running as root.
    if (::geteuid() != 0) {
        const std::string path = dir.file("old.md4");
        writeBytes(path, {9});
        // Read and execute but no write on the folder means no file can be created in it. The
        // existing one-byte file must stay untouched.
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(SettingsFile::save(path, filledBlock(1), kKey).status,
                  SettingsFileResult::WriteError);
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(readBytes(path), Bytes{9});
    }
#endif
}

// keyFromSetup falls back to the default key when [Security] has no SettingsFileKey or its value
// is empty. Section and key names match regardless of case, and the value keeps its inner space.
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
    CONTROLLER_BLOCK saved = allowedCar(2), loaded = filledBlock(8);
    // Nonzero, so the load below returns exactly what was saved for this field.
    saved.CHANGE_OVER_Overlapping_Time = 1;
    ASSERT_TRUE(SettingsFile::save(path, saved, key).ok());
    ASSERT_TRUE(SettingsFile::load(path, loaded, key).ok());
    EXPECT_EQ(loaded.CHANGE_OVER_RPM_ON, saved.CHANGE_OVER_RPM_ON);
    ASSERT_TRUE(SettingsFile::save(dir.file("default.md4"), saved, kKey).ok());
    // The same block saved under a different key must give different bytes.
    EXPECT_NE(readBytes(path), readBytes(dir.file("default.md4")));

    CONTROLLER_BLOCK untouched = filledBlock(8);
    // A key one byte longer than Blowfish's 56-byte maximum is refused as InvalidKey.
    EXPECT_EQ(SettingsFile::load(path, untouched, std::string(57, 'k')).status,
              SettingsFileResult::InvalidKey);
}
