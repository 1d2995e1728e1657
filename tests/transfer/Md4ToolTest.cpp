/*
 * Runs the md4 command-line tool through the shell and checks its exit codes and its combined
 * output against settings files that SettingsFile writes and loads in the same process. Each test
 * gets a fresh folder from the Md4Tool fixture and the six-cylinder block m_block. A test usually
 * saves that block with SettingsFile::save, runs md4() (which builds the command and hands it to
 * shell()), then loads what md4 wrote with SettingsFile::load or matches text it printed. Because
 * md4() clears OX700S_SETUP_INI on every run, only a test's own `environment` argument can bring a
 * Setup.ini in by that variable.
 */
#include "model/SettingsFile.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A std::string copy of the default key, so it can be joined into command lines as well as passed
// to save and load.
const std::string kKey(SettingsFile::DefaultKey);

// What one command gave back: how it ended and everything it printed.
struct ToolRun
{
    // The command's exit status, or -1 when popen failed or the command did not end by exiting,
    // for example when a signal stopped it.
    int exitCode;
    std::string out; // stdout and stderr together
};

// A shell command line; its standard output and error together.
ToolRun shell(const std::string& command)
{
    // popen runs the line through the shell and reads only its standard output, so callers fold
    // the messages in with 2>&1 themselves.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    // The exit code starts at 0 and is always replaced by what pclose reports.
    ToolRun run{0, {}};
    char buffer[4096];
    size_t n;
    // Reads until the command closes its output; append with an explicit count keeps any NUL bytes
    // the tool prints.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    // pclose waits for the command and returns a wait status, not an exit code, so it is decoded
    // before use.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// `stdoutTo` sends the standard output elsewhere; the messages are still captured. Without
// OX700S_SETUP_INI from the test's environment unless `environment` sets it.
ToolRun md4(const std::string& args, const std::string& stdoutTo = {},
            const std::string& environment = {}, const std::string& program = MD4_PATH)
{
    // env first unsets the variable and then applies the assignments in `environment`, so a test
    // can name a Setup.ini for this run alone. The order of redirections matters: 2>&1 points the
    // messages at the pipe before >stdoutTo moves the output. With stdoutTo "/dev/full" the line
    // ends "… decode 'x' 2>&1 >/dev/full", so the output fails to write while the error still
    // reaches run.out.
    std::string command =
        "env -u OX700S_SETUP_INI " + environment + " '" + program + "' " + args + " 2>&1";
    // Only when a target is given; otherwise the output is captured beside the messages.
    if (!stdoutTo.empty())
        command += " >" + stdoutTo;
    return shell(command);
}

// Gives each test its own folder and a block with known values to save.
class Md4Tool : public ::testing::Test
{
protected:
    // The folder name joins the process id and the test name, so two tests or two runs never share
    // files; it is emptied first in case an earlier run left it behind.
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("md4_tool_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_block.ENGINE_No_Cylinders = 6;
        m_block.ENGINE_Dispacement = 2995;
        m_block.ENGINE_Nozzle_Diameter = 20;
        m_block.CHANGE_OVER_RPM_ON = 1800;
        m_block.CHANGE_OVER_Overlapping_Time = 40;
        // Cell i holds 100 + i, so cell 13 shows as 113 in the diff test and cells 84 to 89 show
        // as 184 to 189 in the show test.
        for (int i = 0; i < 90; ++i)
            m_block.Map[i] = static_cast<uint16_t>(100 + i);
    }
    // Removes the whole folder, including files md4 made.
    void TearDown() override { fs::remove_all(m_dir); }

    // Paths are quoted for the shell; the folder names hold no quote.
    std::string path(const char* name) const { return "'" + (m_dir / name).string() + "'"; }
    // The same path unquoted, for C++ calls instead of the shell.
    std::string file(const char* name) const { return (m_dir / name).string(); }
    // Written in binary mode, so "\r\n" in a test's text reaches the file exactly as written.
    void write(const char* name, const std::string& bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    fs::path m_dir;
    // Value-initialised, so every field the setup does not set is zero; show prints
    // Injection_Offset as 0 for that reason.
    CONTROLLER_BLOCK m_block{};
};

} // namespace

TEST_F(Md4Tool, ShowListsStoredValuesWithUnitsAndTheMapTable)
{
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());
    // The combined output is searched, so each value may appear on either stream.
    const ToolRun run = md4("show " + path("car.md4"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("ENGINE_Dispacement"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2995 cm³"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1800 rpm"), std::string::npos) << run.out;
    // The one stored value no screen shows says so in place of a unit.
    const size_t offset = run.out.find("Injection_Offset");
    ASSERT_NE(offset, std::string::npos) << run.out;
    // Cuts out the one line holding Injection_Offset, so the check cannot match text on a later
    // line.
    const std::string line = run.out.substr(offset, run.out.find('\n', offset) - offset);
    EXPECT_NE(line.find(" 0 (raw value: no screen shows it)"), std::string::npos) << line;
    // Headed as the calibration screen: rows by petrol injection time, columns by rpm.
    EXPECT_NE(run.out.find("  1000 rpm  2000 rpm  3000 rpm  4000 rpm  5000 rpm  6000 rpm\n"),
              std::string::npos)
        << run.out;
    // Row 15 holds cells 84..89.
    EXPECT_NE(
        run.out.find("\n  15 ms:       184       185       186       187       188       189\n"),
        std::string::npos)
        << run.out;
}

// The decoded text is edited, encoded with an explicit key and loaded back by the program.
TEST_F(Md4Tool, DecodeThenEncodeRoundTripsAnEditedIniText)
{
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());
    const ToolRun decoded = md4("decode " + path("car.md4"));
    ASSERT_EQ(decoded.exitCode, 0) << decoded.out;
    // run.out also holds the messages, so an exact match means decode prints only the settings
    // text.
    EXPECT_EQ(decoded.out, SettingsFile::iniText(m_block));

    std::string edited = decoded.out;
    const size_t at = edited.find("ENGINE_No_Cylinders=6");
    ASSERT_NE(at, std::string::npos);
    // 21 is the length of "ENGINE_No_Cylinders=6": 19 for the name, 1 for '=', 1 for the digit.
    edited.replace(at, 21, "ENGINE_No_Cylinders=8");
    write("edited.ini", edited);
    const ToolRun encoded =
        md4("--key " + kKey + " encode " + path("edited.ini") + " " + path("edited.md4"));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.out;
    CONTROLLER_BLOCK loaded{};
    ASSERT_TRUE(SettingsFile::load(file("edited.md4"), loaded, kKey).ok());
    EXPECT_EQ(loaded.ENGINE_No_Cylinders, 8);
    // A setting the edit did not touch survives decode, edit and encode unchanged.
    EXPECT_EQ(loaded.ENGINE_Dispacement, 2995);
}

TEST_F(Md4Tool, ConvertTurnsAnOldRecordIntoALoadableFileOnce)
{
    // An old-format record of zero bytes apart from the cylinder count, nozzle and first map cell
    // set below.
    std::string record(260, '\0');
    record[0] = 4;
    record[5] = 20;   // nozzle
    record[54] = 120; // map cell 0
    write("old.md4", record);
    // Before conversion show refuses the old record with exit 3.
    EXPECT_EQ(md4("show " + path("old.md4")).exitCode, 3);
    const ToolRun run = md4("convert " + path("old.md4"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    CONTROLLER_BLOCK loaded{};
    ASSERT_TRUE(SettingsFile::load(file("old.md4"), loaded, kKey).ok());
    EXPECT_EQ(loaded.ENGINE_No_Cylinders, 4);
    EXPECT_EQ(loaded.Map[0], 120);
    // The converted file is in the current format, so a second convert is refused with the same
    // code.
    EXPECT_EQ(md4("convert " + path("old.md4")).exitCode, 3); // now current format
}

TEST_F(Md4Tool, EachKindOfFailureHasItsOwnExitCode)
{
    write("odd.md4", std::string(13, 'x'));
    write("random.md4", std::string(260, '\xA7'));
    write("badmap.ini", "[CALLIBRATION]\r\nMap=1,2,x,\r\n");
    // --force lets encode write the bad map, giving show a file whose Map error it reports with
    // the line it came from.
    ASSERT_EQ(md4("--force encode " + path("badmap.ini") + " " + path("badmap.md4")).exitCode, 0);
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());

    struct Case
    {
        std::string args;
        int exitCode;
        // A piece of text that must appear somewhere in the combined output.
        const char* says;
        // Empty leaves the standard output captured; "/dev/full" makes every write to it fail.
        const char* stdoutTo = "";
    } cases[] = {
        {"--help", 0, "Usage: md4"},
        {"", 1, "Usage: md4"},
        {"frobnicate " + path("car.md4"), 1, "unknown command"},
        {"show " + path("absent.md4"), 2, "cannot open"},
        {"decode " + path("odd.md4"), 4, "damaged"},
        {"show " + path("badmap.md4"), 5, "badmap.md4:2: Map cell 3 'x' is not a number"},
        {"convert " + path("random.md4"), 5, "is not an old-format settings file"},
        {"--force encode " + path("badmap.ini") + " " + path("no/folder/x.md4"), 6, "x.md4"},
        {"decode " + path("car.md4"), 6, "No space left on device", "/dev/full"},
        {"show " + path("car.md4"), 6, "cannot write the output", "/dev/full"},
        {"--key " + std::string(57, 'k') + " show " + path("car.md4"), 7, "between 1 and 56"},
        {"decode /dev/zero", 8, "larger than 256 KiB"},
        {"encode /dev/zero " + path("zero.md4"), 8, "larger than 256 KiB"},
        {"--setup /dev/zero show " + path("car.md4"), 8, "larger than 256 KiB"},
        {"encode " + path("badmap.ini") + " " + path("refused.md4"), 9, "--force"},
    };
    // Each case is checked for both its code and its message, so two failures that share a code
    // are still told apart.
    for (const Case& c : cases) {
        const ToolRun run = md4(c.args, c.stdoutTo);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
    }
}

TEST_F(Md4Tool, SetupFileKeyOpensFilesMadeWithThatKey)
{
    const std::string otherKey = "WORKSHOPKEY7";
    // The file is made with a key other than the default, so opening it needs the key from
    // Setup.ini.
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, otherKey).ok());
    write("Setup.ini", "[Security]\r\nSettingsFileKey=" + otherKey + "\r\n");

    EXPECT_EQ(md4("decode " + path("car.md4")).exitCode, 4) << "the default key cannot open it";
    const ToolRun run = md4("--setup " + path("Setup.ini") + " decode " + path("car.md4"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("ENGINE_Dispacement=2995"), std::string::npos) << run.out;
    // A --setup file that does not exist ends with 2 instead of falling back to the default key.
    EXPECT_EQ(md4("--setup " + path("absent.ini") + " decode " + path("car.md4")).exitCode, 2);
}

TEST_F(Md4Tool, EncodeRefusesUnknownKeysAndValuesNamingEachLineUnlessForced)
{
    write("typos.ini", "[CONFIGURATION]\r\n"
                       "ENGINE_No_Cylinders=4\r\n"
                       "ENGINE_Cylinders=6\r\n"
                       "ENGINE_Type=petrol\r\n"
                       "ENGINE_Dispacement: 1600\r\n"
                       "TPS_SENSOR_Min=300\r\n"
                       "[CALLIBRATION]\r\n"
                       "Map=1,2,x,\r\n");
    // Without --force, one problem is enough to refuse, and every problem is reported with its
    // file and line number.
    const ToolRun refused = md4("encode " + path("typos.ini") + " " + path("typos.md4"));
    EXPECT_EQ(refused.exitCode, 9) << refused.out;
    for (const char* says :
         {"typos.ini:3: unknown key 'ENGINE_Cylinders' in [CONFIGURATION]",
          "typos.ini:4: ENGINE_Type (engine type): 'petrol' is not a number",
          "typos.ini:5: 'ENGINE_Dispacement: 1600' is neither",
          "typos.ini:6: TPS_SENSOR_Min (throttle closed): 5.88 V is outside 0.00 to 5.00 V",
          "typos.ini:8: Map cell 3 'x' is not a number", "typos.ini:8: Map holds 3 cells, not 90",
          "6 problems"})
        EXPECT_NE(refused.out.find(says), std::string::npos) << says << "\n" << refused.out;
    EXPECT_EQ(refused.out.find("typos.ini:2:"), std::string::npos) << refused.out;
    // A refused encode leaves no output file behind.
    EXPECT_FALSE(fs::exists(file("typos.md4")));

    const ToolRun forced = md4("--force encode " + path("typos.ini") + " " + path("typos.md4"));
    EXPECT_EQ(forced.exitCode, 0) << forced.out;
    EXPECT_NE(forced.out.find("warning: " + file("typos.ini") + ":3:"), std::string::npos)
        << forced.out;
    CONTROLLER_BLOCK loaded{};
    EXPECT_EQ(SettingsFile::load(file("typos.md4"), loaded, kKey).status,
              SettingsFileResult::Refused);
    // loaded started zeroed, so 0 here shows a refused load leaves the block untouched.
    EXPECT_EQ(loaded.ENGINE_No_Cylinders, 0) << "the program refuses what encode was forced to";

    // What saving and converting write is accepted as it stands, hexadecimal values too.
    std::string record(260, '\0');
    record[0] = 4;
    record[5] = 20;
    write("old.md4", record);
    ASSERT_EQ(md4("convert " + path("old.md4")).exitCode, 0);
    // For car.md4 the save runs inside the assertion; for old.md4 the || short-circuits and the
    // converted file is decoded as it stands.
    for (const char* name : {"old.md4", "car.md4"}) {
        ASSERT_TRUE(name != std::string("car.md4") ||
                    SettingsFile::save(file("car.md4"), m_block, kKey).ok());
        // The appended section repeats the configuration section in lower case with a $-prefixed
        // value, and encode must still take the whole text.
        write("decoded.ini", md4("decode " + path(name)).out + "[configuration]\nengine_type=$3\n");
        const ToolRun run = md4("encode " + path("decoded.ini") + " " + path("again.md4"));
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.out;
    }
}

TEST_F(Md4Tool, EmptyInputsAreNamedAsEmpty)
{
    write("empty.ini", "");
    // An empty text holds no settings at all, which encode refuses with 9 unless forced.
    const ToolRun refused = md4("encode " + path("empty.ini") + " " + path("empty.md4"));
    EXPECT_EQ(refused.exitCode, 9) << refused.out;
    EXPECT_NE(refused.out.find("holds none of the settings keys"), std::string::npos)
        << refused.out;
    // Forced, it makes the empty settings file, which show calls empty and unloadable.
    ASSERT_EQ(md4("--force encode " + path("empty.ini") + " " + path("empty.md4")).exitCode, 0);
    // A forced encode of nothing gives a zero-byte file.
    EXPECT_EQ(fs::file_size(file("empty.md4")), 0u);
    const ToolRun shown = md4("show " + path("empty.md4"));
    EXPECT_EQ(shown.exitCode, 5) << shown.out;
    EXPECT_NE(shown.out.find("The file is empty"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("holds none of the settings keys"), std::string::npos) << shown.out;
}

// One range check: what encode refuses the program refuses to load, and what encode takes
// the program loads.
TEST_F(Md4Tool, EncodeAndTheProgramAgreeOnEveryValue)
{
    // The text the program itself writes for m_block; every case edits a copy of it.
    const std::string good = SettingsFile::iniText(m_block);
    // Replaces the first occurrence of `from`. If `from` is absent, find gives npos and replace
    // throws std::out_of_range, so each case's text must be in `good`.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case
    {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"as saved", good, true},
        {"300 cylinders", with("ENGINE_No_Cylinders=6", "ENGINE_No_Cylinders=300"), false},
        {"9 cylinders", with("ENGINE_No_Cylinders=6", "ENGINE_No_Cylinders=9"), false},
        {"8 cylinders", with("ENGINE_No_Cylinders=6", "ENGINE_No_Cylinders=8"), true},
        {"displacement -1", with("ENGINE_Dispacement=2995", "ENGINE_Dispacement=-1"), false},
        {"map cell 70000", with("Map=100,", "Map=70000,"), false},
        {"map cell -5", with("Map=100,", "Map=-5,"), false},
        {"map cell 65535", with("Map=100,", "Map=65535,"), true},
        {"no map", good.substr(0, good.find("Map=")), false},
        {"configuration only", good.substr(0, good.find("[CALLIBRATION]")), false},
    };
    // Each text goes three ways: plain encode must accept or refuse it, the forced file must load
    // or fail to load to match, and show must end with 0 or 5 to match. So encode, load and show
    // agree on every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("car.ini", c.text);
        const ToolRun encoded = md4("encode " + path("car.ini") + " " + path("car.md4"));
        EXPECT_EQ(encoded.exitCode, c.loads ? 0 : 9) << encoded.out;
        ASSERT_EQ(md4("--force encode " + path("car.ini") + " " + path("forced.md4")).exitCode, 0);
        // Loading starts from a full block, so only the load's result decides the check, not
        // leftover zeros.
        CONTROLLER_BLOCK loaded = m_block;
        const SettingsFileResult r = SettingsFile::load(file("forced.md4"), loaded, kKey);
        EXPECT_EQ(r.ok(), c.loads) << r.message;
        EXPECT_EQ(md4("show " + path("forced.md4")).exitCode, c.loads ? 0 : 5);
    }
}

// diff answers as diff(1) does: 0 the same, 1 different (one line per setting, then each
// cell), 2 whatever kept it from comparing; in the language of Setup.ini.
TEST_F(Md4Tool, DiffListsEachDifferingSettingAndCellAndAnswersLikeDiff)
{
    // a.md4 is saved again after m_block changes below; only that later version takes part in the
    // diff.
    ASSERT_TRUE(SettingsFile::save(file("a.md4"), m_block, kKey).ok());
    ASSERT_TRUE(SettingsFile::save(file("same.md4"), m_block, kKey).ok());
    CONTROLLER_BLOCK other = m_block;
    other.ENGINE_No_Cylinders = 4;
    other.TPS_SENSOR_Min = 51;
    // These two differences print as 2.00 and 1.00 volts in the diff output.
    m_block.TPS_SENSOR_Min = 102;
    ASSERT_TRUE(SettingsFile::save(file("a.md4"), m_block, kKey).ok());
    // Index 2 * 6 + 1 = 13 is row 2, column 1 of the six-column map, printed as 3 ms and 2000 rpm;
    // its old value is 100 + 13 = 113.
    other.Map[2 * 6 + 1] = 80;
    ASSERT_TRUE(SettingsFile::save(file("b.md4"), other, kKey).ok());

    // A file compared with itself gives exit 0 and prints nothing.
    const ToolRun same = md4("diff " + path("a.md4") + " " + path("a.md4"));
    EXPECT_EQ(same.exitCode, 0) << same.out;
    EXPECT_EQ(same.out, "");

    const ToolRun different = md4("diff " + path("a.md4") + " " + path("b.md4"));
    EXPECT_EQ(different.exitCode, 1) << different.out;
    EXPECT_EQ(different.out, "Number of cylinders: 6 → 4\n"
                             "Throttle closed (V): 2.00 → 1.00\n"
                             "Correction map, 3 ms, 2000 rpm (%): 113 → 80\n");

    // Only the language changes: labels and units are translated and decimals take a comma.
    write("Setup.ini", "[Locale]\r\nLanguage=pl\r\n");
    const ToolRun polish =
        md4("--setup " + path("Setup.ini") + " diff " + path("a.md4") + " " + path("b.md4"));
    EXPECT_EQ(polish.exitCode, 1) << polish.out;
    EXPECT_EQ(polish.out, "Liczba cylindrów: 6 → 4\n"
                          "Przepustnica zamknięta (V): 2,00 → 1,00\n"
                          "Mapa korekcji, 3 ms, 2000 obr/min (%): 113 → 80\n");

    // Bytes that are not a settings file, for the damaged case.
    write("damaged.md4", "not a settings file");
    struct
    {
        std::string args;
        const char* why;
    } trouble[] = {
        {"diff " + path("a.md4") + " " + path("missing.md4"), "cannot open"},
        {"diff " + path("damaged.md4") + " " + path("a.md4"), "damaged"},
        {"diff " + path("a.md4"), "unknown command or wrong number of arguments"},
        {"diff " + path("a.md4") + " " + path("b.md4") + " --setup", "--setup needs a file"},
        {"--key " + std::string(60, 'k') + " diff " + path("a.md4") + " " + path("b.md4"),
         "the key must be"},
    };
    // diff answers 2 for every one of these, where other commands give a different code for each
    // kind of failure.
    for (const auto& t : trouble) {
        const ToolRun run = md4(t.args);
        EXPECT_EQ(run.exitCode, 2) << t.args << "\n" << run.out;
        EXPECT_NE(run.out.find(t.why), std::string::npos) << run.out;
    }
}

// The one rule for every output: a command never writes over a file it reads, whatever name
// it is given by; the file stays as it was.
TEST_F(Md4Tool, EncodeRefusesToWriteOverItsOwnInput)
{
    // The same file is named four ways: by the same path, through "/./", by a hard link and as the
    // Setup.ini the command reads with --setup.
    const std::string ini = SettingsFile::iniText(m_block);
    write("car.ini", ini);
    // A hard link is a second name for the same file, so comparing names alone would not catch it.
    ASSERT_EQ(::link(file("car.ini").c_str(), file("linked.ini").c_str()), 0);
    write("Setup.ini", "[Locale]\r\nLanguage=en\r\n");
    const std::string same[] = {"encode " + path("car.ini") + " " + path("car.ini"),
                                "encode " + path("car.ini") + " '" + m_dir.string() + "/./car.ini'",
                                "encode " + path("car.ini") + " " + path("linked.ini"),
                                "--setup " + path("Setup.ini") + " encode " + path("car.ini") +
                                    " " + path("Setup.ini")};
    for (const std::string& args : same) {
        const ToolRun run = md4(args);
        // Each refusal ends with 1 and says the output is the command's own input.
        EXPECT_EQ(run.exitCode, 1) << args << "\n" << run.out;
        EXPECT_NE(run.out.find("itself, read by this command"), std::string::npos) << run.out;
    }
    // The input is compared byte for byte, so even a partial write over it would fail here.
    std::ifstream kept(file("car.ini"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), ini);
    // With a different output name the same encode succeeds, so the refusal is tied to the output
    // being an input.
    EXPECT_EQ(md4("encode " + path("car.ini") + " " + path("car.md4")).exitCode, 0);
}

// md4 once opened its file twice (for its size, then for its bytes): when the writer of a
// FIFO had already gone, the second open waited for another, and md4 hung (about four runs
// in ten with a writer that closes at once). Each command is run often enough to meet that.
TEST_F(Md4Tool, SettingsFileFromAFifoIsReadOnce)
{
    ASSERT_TRUE(SettingsFile::save(file("car.md4"), m_block, kKey).ok());
    std::ifstream source(file("car.md4"), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(source), {});
    const std::string fifo = file("pipe.md4");
    // A named pipe: md4 must take its bytes in one pass, since a pipe cannot be read again.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer left without a reader must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Each command is run eight times, since a hang appears only in some runs.
    for (const std::string command : {"decode", "show", "report"}) {
        for (int run = 0; run < 8; ++run) {
            SCOPED_TRACE(command + " run " + std::to_string(run));
            // The writer opens, writes everything and goes at once.
            std::thread writer(
                [&] { std::ofstream(fifo, std::ios::binary) << bytes << std::flush; });
            // timeout ends a stuck md4 after 10 seconds with code 124 instead of stalling the
            // test; report also needs an output file.
            const ToolRun ran = shell("env -u OX700S_SETUP_INI timeout 10 '" MD4_PATH "' " +
                                      command + " " + path("pipe.md4") +
                                      (command == "report" ? " " + path("car.pdf") : "") + " 2>&1");
            // Whatever md4 did, the writer is let go.
            ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
            writer.join();
            // 124 is the code timeout gives when the time ran out.
            ASSERT_EQ(ran.exitCode, 0) << (ran.exitCode == 124 ? "md4 hung" : ran.out);
            if (command == "decode") {
                EXPECT_NE(ran.out.find("ENGINE_Dispacement=2995"), std::string::npos) << ran.out;
            }
        }
    }
    // The report runs wrote a non-empty PDF.
    EXPECT_GT(fs::file_size(file("car.pdf")), 0u);
}

// md4 took its key only from --key or --setup, and diff its language only from --setup or
// OX700S_SETUP_INI: a file made with the workshop's key read as damaged, and diff spoke
// English beside a Polish Setup.ini. Every command now looks Setup.ini up as the programs do.
TEST_F(Md4Tool, EveryCommandReadsTheSetupIniTheProgramsRead)
{
    const std::string workshopKey = "WORKSHOPKEY7";
    ASSERT_TRUE(SettingsFile::save(file("a.md4"), m_block, workshopKey).ok());
    CONTROLLER_BLOCK other = m_block;
    other.ENGINE_No_Cylinders = 4;
    ASSERT_TRUE(SettingsFile::save(file("b.md4"), other, workshopKey).ok());
    // Polish and the workshop key together, so one file shows both whether the language was read
    // and whether the key was.
    const std::string setup =
        "[Locale]\r\nLanguage=pl\r\n[Security]\r\nSettingsFileKey=" + workshopKey + "\r\n";
    write("Named.ini", setup);

    // Without it: the default key, and the message says the key may be the cause.
    const ToolRun unkeyed = md4("decode " + path("a.md4"));
    EXPECT_EQ(unkeyed.exitCode, 4) << unkeyed.out;
    EXPECT_NE(unkeyed.out.find("or it was made with another key than the default key"),
              std::string::npos)
        << unkeyed.out;

    // Named by the variable: the key for every command, the language for diff.
    const std::string named = "OX700S_SETUP_INI=" + path("Named.ini");
    // Through the variable, decode finds the key.
    const ToolRun decoded = md4("decode " + path("a.md4"), {}, named);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.out;
    EXPECT_NE(decoded.out.find("ENGINE_Dispacement=2995"), std::string::npos) << decoded.out;
    EXPECT_EQ(md4("diff " + path("a.md4") + " " + path("b.md4"), {}, named).out,
              "Liczba cylindrów: 6 → 4\n");

    // Beside the programs: a copy of md4 in a folder of its own with its Setup.ini.
    fs::create_directories(m_dir / "bin");
    // A copy of md4 with a Setup.ini beside it and nothing naming that file, so the test shows md4
    // finds a Setup.ini next to its own program.
    fs::copy_file(MD4_PATH, m_dir / "bin" / "md4");
    write("bin/Setup.ini", setup);
    const std::string beside = (m_dir / "bin" / "md4").string();
    EXPECT_EQ(md4("diff " + path("a.md4") + " " + path("b.md4"), {}, {}, beside).out,
              "Liczba cylindrów: 6 → 4\n");
    const ToolRun shown = md4("show " + path("a.md4"), {}, {}, beside);
    EXPECT_EQ(shown.exitCode, 0) << shown.out;

    // --setup comes first, then the variable; a key given wins over both.
    write("English.ini",
          "[Locale]\r\nLanguage=en\r\n[Security]\r\nSettingsFileKey=" + workshopKey + "\r\n");
    // --setup and the variable name different languages; the English output shows --setup is the
    // one taken.
    EXPECT_EQ(md4("--setup " + path("English.ini") + " diff " + path("a.md4") + " " + path("b.md4"),
                  {}, named)
                  .out,
              "Number of cylinders: 6 → 4\n");
    // The variable names a Setup.ini with the right key, yet the given key is used, so decode
    // fails with 4 and the message names --key.
    const ToolRun wrongKey = md4("--key OTHERKEY decode " + path("a.md4"), {}, named);
    EXPECT_EQ(wrongKey.exitCode, 4) << wrongKey.out;
    EXPECT_NE(wrongKey.out.find("another key than the one given with --key"), std::string::npos)
        << wrongKey.out;
    // A Setup.ini that is there but cannot be read is not taken for an absent one.
    fs::create_directories(m_dir / "Folder.ini");
    // A folder named like the file exists but cannot be read as one, which ends with 2 instead of
    // falling back to the default key.
    const ToolRun unreadable =
        md4("decode " + path("a.md4"), {}, "OX700S_SETUP_INI=" + path("Folder.ini"));
    EXPECT_EQ(unreadable.exitCode, 2) << unreadable.out;
    EXPECT_NE(unreadable.out.find("named by OX700S_SETUP_INI"), std::string::npos)
        << unreadable.out;
}
