#include "transfer/SettingsFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kKey(SettingsFile::DefaultKey);

struct ToolRun
{
    int exitCode;
    std::string out; // stdout and stderr together
};

ToolRun md4(const std::string& args)
{
    const std::string command = std::string(MD4_PATH) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    ToolRun run{0, {}};
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Md4Tool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("md4_tool_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_block.ENGINE_No_Cylinders = 6;
        m_block.ENGINE_Dispacement = 2995;
        m_block.CHANGE_OVER_RPM_ON = 1800;
        m_block.CHANGE_OVER_Overlapping_Time = 40;
        for (int i = 0; i < 90; ++i)
            m_block.Map[i] = static_cast<uint16_t>(100 + i);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Paths are quoted for the shell; the folder names hold no quote.
    std::string path(const char* name) const { return "'" + (m_dir / name).string() + "'"; }
    std::string file(const char* name) const { return (m_dir / name).string(); }
    void write(const char* name, const std::string& bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    fs::path m_dir;
    CONTROLLER_BLOCK m_block{};
};

} // namespace

TEST_F(Md4Tool, ShowListsStoredValuesWithUnitsAndTheMapTable)
{
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());
    const ToolRun run = md4("show " + path("car.md4"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("ENGINE_Dispacement"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2995 cm³"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1800 rpm"), std::string::npos) << run.out;
    // Row 15 holds cells 84..89.
    EXPECT_NE(run.out.find("15:    184    185    186    187    188    189"), std::string::npos)
        << run.out;
}

TEST_F(Md4Tool, DecodeThenEncodeRoundTripsAnEditedIniText)
{
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());
    const ToolRun decoded = md4("decode " + path("car.md4"));
    ASSERT_EQ(decoded.exitCode, 0) << decoded.out;
    EXPECT_EQ(decoded.out, SettingsFile::iniText(m_block));

    std::string edited = decoded.out;
    const size_t at = edited.find("ENGINE_No_Cylinders=6");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 21, "ENGINE_No_Cylinders=8");
    write("edited.ini", edited);
    const ToolRun encoded =
        md4("--key " + kKey + " encode " + path("edited.ini") + " " + path("edited.md4"));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.out;
    CONTROLLER_BLOCK loaded{};
    ASSERT_TRUE(SettingsFile::load(file("edited.md4"), loaded, kKey).ok());
    EXPECT_EQ(loaded.ENGINE_No_Cylinders, 8);
    EXPECT_EQ(loaded.ENGINE_Dispacement, 2995);
}

TEST_F(Md4Tool, ConvertTurnsAnOldRecordIntoALoadableFileOnce)
{
    std::string record(260, '\0');
    record[0] = 4;
    record[54] = 120; // map cell 0
    write("old.md4", record);
    EXPECT_EQ(md4("show " + path("old.md4")).exitCode, 3);
    const ToolRun run = md4("convert " + path("old.md4"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    CONTROLLER_BLOCK loaded{};
    ASSERT_TRUE(SettingsFile::load(file("old.md4"), loaded, kKey).ok());
    EXPECT_EQ(loaded.ENGINE_No_Cylinders, 4);
    EXPECT_EQ(loaded.Map[0], 120);
    EXPECT_EQ(md4("convert " + path("old.md4")).exitCode, 3); // now current format
}

TEST_F(Md4Tool, EachKindOfFailureHasItsOwnExitCode)
{
    write("odd.md4", std::string(13, 'x'));
    write("badmap.ini", "[CALLIBRATION]\r\nMap=1,2,x,\r\n");
    ASSERT_EQ(md4("encode " + path("badmap.ini") + " " + path("badmap.md4")).exitCode, 0);
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());

    struct Case
    {
        std::string args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"--help", 0, "Usage: md4"},
        {"", 1, "Usage: md4"},
        {"frobnicate " + path("car.md4"), 1, "unknown command"},
        {"show " + path("absent.md4"), 2, "cannot open"},
        {"decode " + path("odd.md4"), 4, "damaged"},
        {"show " + path("badmap.md4"), 5, "'x' is not a valid integer value"},
        {"encode " + path("badmap.ini") + " " + path("no/folder/x.md4"), 6, "x.md4"},
        {"--key " + std::string(57, 'k') + " show " + path("car.md4"), 7, "between 1 and 56"},
    };
    for (const Case& c : cases) {
        const ToolRun run = md4(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
    }
}

TEST_F(Md4Tool, SetupFileKeyOpensFilesMadeWithThatKey)
{
    const std::string otherKey = "WORKSHOPKEY7";
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, otherKey).ok());
    write("Setup.ini", "[Security]\r\nSettingsFileKey=" + otherKey + "\r\n");

    EXPECT_EQ(md4("decode " + path("car.md4")).exitCode, 4) << "the default key cannot open it";
    const ToolRun run = md4("--setup " + path("Setup.ini") + " decode " + path("car.md4"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("ENGINE_Dispacement=2995"), std::string::npos) << run.out;
    EXPECT_EQ(md4("--setup " + path("absent.ini") + " decode " + path("car.md4")).exitCode, 2);
}
