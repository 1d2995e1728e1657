/*
 * Tests the capture writer. Capture::Header and Capture::Row turn a CONTROLLER_BLOCK into a
 * space-separated text line. CaptureFile writes the header on Open, then one row per WriteRow, or
 * the rows due at a given time per WriteRowsAt. Capture::RowClock decides how many rows each
 * refresh owes, so row n always stands for n refreshes of time. Other tests cover files that
 * cannot be opened and writes that fail, after which the file is closed holding only complete
 * rows. CaptureTest gives each test its own folder, named after the process and the test, and
 * removes it afterwards.
 */
#include "live/CaptureFile.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The example row of the capture file's description.
CONTROLLER_BLOCK exampleBlock()
{
    // Every field not set stays zero, including all debug values.
    CONTROLLER_BLOCK b{};
    b.Ster = 2;
    b.RPM = 850;
    b.TPS = 30;
    b.Petrol_inj = 3250;
    b.Gas_inj = 4100;
    b.Press = 95;
    b.Lambda1 = 23;
    b.T_gas = 45;
    b.T_redukt = 60;
    b.Battery_Voltage = 138;
    b.ECU_Temp = 35;
    return b;
}

const char* const ExampleRow = "2 850 0.588235 3.25 4.1 0.95 0.45098 45 60 138 35 ";
// Unlike a row, the header has no trailing space.
const char* const Header =
    "Ster RPM TPS Petrol_inj Gas_inj Press Lambda1 T_gas T_redukt Battery_Voltage ECU_Temp";

std::string readFile(const fs::path& path)
{
    // Binary mode keeps the CR of each CRLF, so file contents can be compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep the folders of concurrent runs and of different
        // tests apart.
        folder = fs::temp_directory_path() /
                 ("ox-capture-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST(CaptureRow, ExampleRowAndHeaderByteForByte)
{
    EXPECT_EQ(Capture::Header(false), Header);
    EXPECT_EQ(Capture::Row(exampleBlock(), false), ExampleRow);
    // Debug columns add eleven names to the header.
    EXPECT_EQ(Capture::Header(true),
              std::string(Header) + " vb0 vb1 vb2 vb3 vi0 vi1 vi2 vi3 vl0 vl1 vbl");
}

TEST(CaptureRow, NumbersInTheGeneralFormatWithSixDigits)
{
    CONTROLLER_BLOCK b{};
    // Zero prints as a bare 0, with no decimals.
    EXPECT_EQ(Capture::Row(b, false), "0 0 0 0 0 0 0 0 0 0 0 ");
    b.Ster = 255;
    b.RPM = 65535;
    b.TPS = 100;
    b.Petrol_inj = 65535;
    b.Gas_inj = 1;
    b.Press = 255;
    b.Lambda1 = 255;
    b.T_gas = -5; // negative temperatures, whatever the ignition bit says
    b.T_redukt = -128;
    b.Battery_Voltage = 255;
    b.ECU_Temp = 127;
    // Six significant digits: 100/51 = 1.960784… prints as 1.96078, 65535/1000 as 65.535, and
    // 255/51 as a plain 5. Signed temperatures keep their minus sign.
    EXPECT_EQ(Capture::Row(b, false), "255 65535 1.96078 65.535 0.001 2.55 5 -5 -128 255 127 ");
}

TEST(CaptureRow, DebugValuesFollowInColumnOrder)
{
    CONTROLLER_BLOCK b = exampleBlock();
    // The debug values print in full: 2147483647 has ten digits, yet it is not shortened to six as
    // the main columns are.
    b.vb[0] = 0;
    b.vb[1] = 1;
    b.vb[2] = 128;
    b.vb[3] = 255;
    b.vi[0] = 0;
    b.vi[1] = 1000;
    b.vi[2] = 32768;
    b.vi[3] = 65535;
    b.vl[0] = -1;
    b.vl[1] = INT32_MAX;
    b.vl[2] = INT32_MIN;
    // vl[2] appears last, under the header name vbl, and vl[0] and vl[1] come before it.
    EXPECT_EQ(Capture::Row(b, true), std::string(ExampleRow) +
                                         "0 1 128 255 0 1000 32768 65535 -1 2147483647 "
                                         "-2147483648 ");
}

TEST_F(CaptureTest, FileHoldsHeaderAndRowsWithCrLfAndDebugColumnsSwitchedOnMidCapture)
{
    CaptureFile capture;
    const fs::path path = folder / "capture.dat";
    // Open must truncate, so these old contents must not survive.
    std::ofstream(path) << "old contents that must go";
    ASSERT_EQ(capture.Open(path.string()), CaptureFile::Status::Ok);
    CONTROLLER_BLOCK b = exampleBlock();
    ASSERT_EQ(capture.WriteRow(b), CaptureFile::Status::Ok);
    // Every row is on disk as soon as it is written.
    EXPECT_EQ(readFile(path), std::string(Header) + "\r\n" + ExampleRow + "\r\n");

    // The header was written at Open with debug off; it stays at eleven names while later rows
    // gain eleven values.
    capture.SetDebugColumns(true);
    b.vb[0] = 7;
    ASSERT_EQ(capture.WriteRow(b), CaptureFile::Status::Ok);
    capture.Close();
    EXPECT_EQ(readFile(path), std::string(Header) + "\r\n" + ExampleRow + "\r\n" + ExampleRow +
                                  "7 0 0 0 0 0 0 0 0 0 0 \r\n");
    EXPECT_FALSE(capture.IsOpen());
}

// The file has no time column: row n is n refreshes in. Refreshes that come late, early or
// not at all must not move a row off its time.
TEST(CaptureRowClock, OneRowPerRefreshOfTimeWhateverTheTimerDoes)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> refreshes; // ms
        std::vector<int64_t> rows;      // rows due at each
    };
    // In "a refresh lost", 450 owes the missed 300 slot and its own. In "a late timer", 400 takes
    // the overdue 150 and 300 slots and the 450 slot 50 ms early, so the refresh at 450 gets none.
    // In "twice in one refresh", 180 gets nothing: 150 is taken and 300 is 120 ms away.
    const Case cases[] = {
        {"on time", {0, 150, 300, 450}, {1, 1, 1, 1}},
        {"jitter", {0, 140, 310, 445, 600}, {1, 1, 1, 1, 1}},
        {"twice in one refresh", {0, 150, 180, 300}, {1, 1, 0, 1}},
        {"a refresh lost", {0, 150, 450, 600}, {1, 1, 2, 1}},
        {"a late timer", {0, 400, 450, 600}, {1, 3, 0, 1}},
        // Beyond a second the link was gone: the rows go on from there, the gap unfilled.
        {"a lost link", {0, 150, 5000, 5150, 5300}, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Each case starts from a new clock, whose first Take always yields a row.
        Capture::RowClock clock;
        for (size_t i = 0; i < c.refreshes.size(); ++i)
            EXPECT_EQ(clock.Take(c.refreshes[i]), c.rows[i]) << c.name << " at " << c.refreshes[i];
    }
    // Replies always get their rows: an early one takes the next refresh's, and the rows
    // stay on time.
    Capture::RowClock replies;
    // At 210 the reply takes the 300 slot early, so 450 takes only its own slot. At 1050 the slots
    // 750, 900 and 1050 are all due, giving 3.
    for (const auto& [ms, rows] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 1}, {150, 1}, {210, 1}, {450, 1}, {600, 1}, {1050, 3}})
        EXPECT_EQ(replies.TakeReply(ms), rows) << ms;
    Capture::RowClock clock;
    EXPECT_EQ(clock.Take(1000), 1);
    // Restart is needed here: 1100 is only 100 ms after 1000, yet it yields a row, and the next
    // slot then falls at 1250.
    clock.Restart();
    EXPECT_EQ(clock.Take(1100), 1) << "a restarted clock takes its first row at once";
    EXPECT_EQ(clock.Take(1250), 1);
}

TEST_F(CaptureTest, RowsKeepTheirTimeRepeatingTheValuesWhenNoReplyCame)
{
    CaptureFile capture;
    const fs::path path = folder / "time.dat";
    ASSERT_EQ(capture.Open(path.string()), CaptureFile::Status::Ok);
    CONTROLLER_BLOCK b = exampleBlock();
    // Refreshes every 150 ms; the block changes at some (a reply came), not at others.
    const std::pair<int64_t, int> refreshes[] = {{0, 5},   {150, 5}, {300, 6},
                                                 {360, 7}, {450, 8}, {750, 9}};
    for (const auto& [ms, rpm] : refreshes) {
        b.RPM = uint16_t(100 * rpm);
        ASSERT_EQ(capture.WriteRowsAt(b, ms), CaptureFile::Status::Ok);
    }
    // Paused while the values were old: the next rows go on without filling the pause.
    capture.Pause();
    b.RPM = 1000;
    ASSERT_EQ(capture.WriteRowsAt(b, 9000), CaptureFile::Status::Ok);
    capture.Close();

    auto row = [](int rpm) {
        return "2 " + std::to_string(rpm) + " 0.588235 3.25 4.1 0.95 0.45098 45 60 138 35 \r\n";
    };
    const std::string text = readFile(path);
    // Only the rows after the header are compared.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2),
              row(500) + row(500) + row(600) + row(800) + row(900) + row(900) + row(1000));
}

TEST_F(CaptureTest, HeaderCarriesDebugColumnsWhenTheyAreOnAtTheStart)
{
    CaptureFile capture;
    // Whether the header has debug names is decided at Open. Switching debug off afterwards leaves
    // 22 names over rows of 11 values.
    capture.SetDebugColumns(true);
    const fs::path path = folder / "debug.dat";
    ASSERT_EQ(capture.Open(path.string()), CaptureFile::Status::Ok);
    capture.SetDebugColumns(false);
    ASSERT_EQ(capture.WriteRow(exampleBlock()), CaptureFile::Status::Ok);
    capture.Close();
    EXPECT_EQ(readFile(path), Capture::Header(true) + "\r\n" + ExampleRow + "\r\n");
}

TEST_F(CaptureTest, FilesThatCannotBeOpenedAreRefused)
{
    CaptureFile capture;
    // A missing parent folder is not created.
    EXPECT_EQ(capture.Open((folder / "missing" / "capture.dat").string()),
              CaptureFile::Status::OpenFailed);
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(capture.Open(folder.string()), CaptureFile::Status::OpenFailed);
    // A capture that never opened refuses rows rather than dropping them silently.
    EXPECT_EQ(capture.WriteRow(exampleBlock()), CaptureFile::Status::WriteFailed);
}

TEST_F(CaptureTest, FullDiskFailsTheHeaderAndClosesTheFile)
{
    CaptureFile capture;
    // /dev/full opens but fails every write, so the header write fails and Open leaves the file
    // closed.
    EXPECT_EQ(capture.Open("/dev/full"), CaptureFile::Status::WriteFailed);
    EXPECT_FALSE(capture.IsOpen());
}

// A file size limit (setrlimit) is POSIX's; Windows has none to try this with.
#ifndef _WIN32
TEST_F(CaptureTest, RowThatCannotBeWrittenClosesTheFileWithTheCompleteRowsSoFar)
{
    const fs::path path = folder / "limited.dat";
    // Two bytes are added for the CRLF.
    const size_t header = Capture::Header(false).size() + 2;
    const size_t row = std::string(ExampleRow).size() + 2;
    // The file may grow to two and a half rows past the header: the third row fails halfway.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error, instead of the signal
    // ending the test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // The limit is the header plus 2.5 rows, so the third row's write crosses it partway.
    limited.rlim_cur = header + 2 * row + row / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    CaptureFile capture;
    ASSERT_EQ(capture.Open(path.string()), CaptureFile::Status::Ok);
    EXPECT_EQ(capture.WriteRow(exampleBlock()), CaptureFile::Status::Ok);
    EXPECT_EQ(capture.WriteRow(exampleBlock()), CaptureFile::Status::Ok);
    CaptureFile::Status third = capture.WriteRow(exampleBlock());
    // The state is taken while the limit still holds; the checks come after it is lifted.
    bool openAfter = capture.IsOpen();

    // The limit is lifted first, so that readFile and the rest of the process write and read
    // normally.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(third, CaptureFile::Status::WriteFailed);
    EXPECT_FALSE(openAfter);
    // The half row that fit under the limit must not remain in the file.
    EXPECT_EQ(readFile(path),
              std::string(Header) + "\r\n" + ExampleRow + "\r\n" + ExampleRow + "\r\n");
}
#endif

} // namespace
