#include "live/EventCapture.h"

#include "live/CaptureReader.h"
#include "model/LiveValues.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace EventCapture;

constexpr int64_t Tick = 150;
constexpr int32_t Serial = 123456;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A recorder fed one live row per 150 ms of virtual time, its notices kept in a list.
class EventCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("ox-events-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        recorder.SetFolder((folder / "events").string());
        recorder.SetStampSource([this] { return "stamp" + std::to_string(stamps++); });
        recorder.SetNoticeSink([this](const Notice& n) { notices.push_back(n); });
    }
    void TearDown() override { fs::remove_all(folder); }

    // Rows until `untilMs`, in fuel state `ster`; the row's engine speed is its number.
    void rows(int64_t untilMs, uint8_t ster, bool debug = false)
    {
        for (; now < untilMs; now += Tick) {
            block.Ster = ster;
            block.RPM = uint16_t(now / Tick);
            recorder.LiveRow(block, debug, now);
        }
    }
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        if (fs::is_directory(folder / "events"))
            for (const auto& entry : fs::directory_iterator(folder / "events"))
                if (entry.path().extension() == ".dat")
                    found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
    Capture::CaptureData read(const fs::path& path)
    {
        Capture::CaptureData data;
        EXPECT_EQ(Capture::ReadCapture(path.string(), data), Capture::ReadStatus::Ok);
        return data;
    }

    fs::path folder;
    Recorder recorder;
    CONTROLLER_BLOCK block{};
    int64_t now = 0;
    int stamps = 0;
    std::vector<Notice> notices;
};

TEST_F(EventCaptureTest, ChangeOverToGasKeepsTwentySecondsBeforeAndTenAfter)
{
    rows(60000, Live::PetrolWaiting);
    const int64_t eventAt = now;
    rows(80000, Live::OnGas);

    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename(), "stamp0_to-gas.dat");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Notice::Written);
    EXPECT_EQ(fs::path(notices[0].path), written[0]);

    const Capture::CaptureData data = read(written[0]);
    const auto marks = ParseMarks(readFile(MarksPath(written[0].string())));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].event, Event::ToGas);
    const size_t at = marks[0].row;
    EXPECT_EQ(data.Value(1, at), double(eventAt / Tick)) << "the mark is the row of the change";
    EXPECT_EQ(data.Value(0, at), Live::OnGas);
    EXPECT_EQ(data.Value(0, at - 1), Live::PetrolWaiting);
    const double firstSeconds = (eventAt / Tick - data.Value(1, 0)) * Tick / 1000.0;
    const double lastSeconds = (data.Value(1, data.Rows() - 1) - eventAt / Tick) * Tick / 1000.0;
    EXPECT_GE(firstSeconds, 19.8);
    EXPECT_LE(firstSeconds, 20.0);
    EXPECT_GE(lastSeconds, 9.85);
    EXPECT_LE(lastSeconds, 10.0);
}

// With the debug values read in turns, live replies come every other refresh or so; the
// file must still hold one row per refresh, or its 30 s read back as 20.
TEST_F(EventCaptureTest, RowsKeepTheirTimeWhenRepliesComeLessOftenThanRefreshes)
{
    // Replies 300, 150, 300, 450 ms apart, over and over: 1.2 s for 4 replies, 8 refreshes.
    const int64_t gaps[] = {300, 150, 300, 450};
    int64_t t = 0;
    auto replies = [&](int64_t untilMs, uint8_t ster) {
        for (size_t i = 0; t < untilMs; t += gaps[i++ % 4]) {
            block.Ster = ster;
            block.RPM = uint16_t(t / Tick);
            recorder.LiveRow(block, false, t);
        }
    };
    replies(60000, Live::PetrolWaiting);
    const int64_t eventAt = t;
    replies(80000, Live::OnGas);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    const Capture::CaptureData data = read(written[0]);
    const auto marks = ParseMarks(readFile(MarksPath(written[0].string())));
    ASSERT_EQ(marks.size(), 1u);
    // Twenty seconds before the change, ten after, in rows of 150 ms.
    const double before = double(marks[0].row) * Capture::RowSeconds;
    const double after = double(data.Rows() - 1 - marks[0].row) * Capture::RowSeconds;
    EXPECT_NEAR(before, 20.0, 0.5);
    EXPECT_NEAR(after, 10.0, 0.5);
    // Each row holds the values of the last reply at its time.
    for (size_t row = 0; row < data.Rows(); ++row) {
        const double atMs = double(eventAt) + (double(row) - double(marks[0].row)) * Tick;
        EXPECT_LE(data.Value(1, row) * Tick, atMs + Tick) << row;
        EXPECT_GE(data.Value(1, row) * Tick, atMs - 450 - Tick) << row;
    }
}

TEST_F(EventCaptureTest, EventsCloseTogetherShareOneFileAndLaterOnesGetTheirOwn)
{
    recorder.SetSettings({true, 5, 4});
    rows(10000, Live::PetrolWaiting);
    rows(12000, Live::OnGas);         // to gas at 10 s
    rows(13000, Live::PetrolWaiting); // fall back at 12 s, inside the first file's after time
    rows(14000, Live::OnGas);
    rows(15000, Live::PetrolOnly); // switched off at 14 s
    rows(30000, Live::PetrolOnly);
    rows(31000, Live::OnGas); // 30 s: long after the first file ended
    rows(40000, Live::OnGas);

    const auto written = files();
    ASSERT_EQ(written.size(), 2u);
    const auto marks = ParseMarks(readFile(MarksPath(written[0].string())));
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].event, Event::ToGas);
    EXPECT_EQ(marks[1].event, Event::FallBack);
    EXPECT_EQ(marks[2].event, Event::ToGas);
    EXPECT_EQ(marks[3].event, Event::ToPetrol);
    const Capture::CaptureData first = read(written[0]);
    EXPECT_EQ(first.Value(1, first.Rows() - 1), 18000 / Tick) << "ends 4 s after the last event";
    EXPECT_EQ(first.Value(1, 0), 5100 / Tick) << "starts 5 s before the first";
    EXPECT_EQ(written[1].filename(), "stamp1_to-gas.dat");
}

TEST_F(EventCaptureTest, LinkRestartAndErrorEventsWithTheirRows)
{
    rows(3000, Live::PetrolWaiting);
    recorder.IdentityRead(Serial, now); // the first identity of the run is no event
    recorder.ErrorList(block, now);
    block.ERROR_List[0] = 7;
    rows(4000, Live::PetrolWaiting);
    recorder.ErrorList(block, now); // a code the first list did not have
    rows(5000, Live::PetrolWaiting);
    recorder.LinkLost(now);
    recorder.LinkLost(now + 500); // reconnection attempts fail again: one loss
    now += 3000;
    const int64_t backAt = now;
    recorder.IdentityRead(Serial, now);
    rows(10000, Live::PetrolWaiting);
    recorder.IdentityRead(Serial, now);
    rows(30000, Live::PetrolWaiting);

    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename(), "stamp0_new-error.dat");
    const auto marks = ParseMarks(readFile(MarksPath(written[0].string())));
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].event, Event::NewError);
    EXPECT_EQ(marks[1].event, Event::LinkLost);
    EXPECT_EQ(marks[2].event, Event::LinkRegained);
    EXPECT_EQ(marks[3].event, Event::EcuRestart);
    const Capture::CaptureData data = read(written[0]);
    EXPECT_EQ(data.Value(1, marks[1].row), 4950 / Tick) << "lost after the last row before it";
    EXPECT_EQ(data.Value(1, marks[2].row), backAt / Tick) << "back at the first row after it";
}

// An error code is new when the visit had not seen it: codes the ECU held when the visit
// began (read in the download, before the identity), codes gone and back, and codes read
// again after a reconnection are not; a link lent to the link test is no loss. Another ECU
// begins its own visit.
TEST_F(EventCaptureTest, OnlyACodeTheVisitHadNotSeenIsNewAndALentLinkIsNoLoss)
{
    auto download = [&](int32_t serial) {
        recorder.ErrorList(block, now);
        recorder.IdentityRead(serial, now);
    };
    block.ERROR_List[0] = 7;
    block.ERROR_List[1] = 9;
    download(Serial);
    rows(3000, Live::PetrolWaiting);
    block.ERROR_List[1] = 0; // 9 goes
    recorder.ErrorList(block, now);
    rows(4000, Live::PetrolWaiting);
    block.ERROR_List[1] = 9; // and comes back
    recorder.ErrorList(block, now);
    recorder.LinkReleased(now); // the link test
    now += 20000;
    download(Serial);
    rows(30000, Live::PetrolWaiting);
    recorder.LinkLost(now);
    now += 3000;
    download(Serial); // the same ECU back: a loss and a return, no new code
    rows(60000, Live::PetrolWaiting);
    EXPECT_EQ(files().size(), 1u);
    if (!files().empty()) {
        const auto marks = ParseMarks(readFile(MarksPath(files()[0].string())));
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_EQ(marks[0].event, Event::LinkLost);
        EXPECT_EQ(marks[1].event, Event::LinkRegained);
    }

    // Another ECU with its own codes: what it held is no news; a code it gains is.
    recorder.LinkReleased(now);
    now += 20000;
    block.ERROR_List[0] = 3;
    download(Serial + 1);
    rows(90000, Live::PetrolWaiting);
    EXPECT_EQ(files().size(), 1u);
    block.ERROR_List[2] = 7; // 7 was the other ECU's, not this visit's
    recorder.ErrorList(block, now);
    rows(120000, Live::PetrolWaiting);
    const auto written = files();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].filename(), "stamp1_new-error.dat");
}

TEST_F(EventCaptureTest, SwitchedOffWritesNothingAndDebugValuesAreKept)
{
    recorder.SetSettings({false, 20, 10});
    rows(5000, Live::PetrolWaiting);
    rows(20000, Live::OnGas);
    EXPECT_TRUE(files().empty());

    recorder.SetSettings({true, 2, 2});
    rows(25000, Live::OnGas, true);
    rows(30000, Live::PetrolOnly, true);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    const Capture::CaptureData data = read(written[0]);
    EXPECT_TRUE(data.headerDebug);
    EXPECT_TRUE(data.HasDebug());
}

TEST_F(EventCaptureTest, UnwritableFolderIsSaidOnceAndRowsGoOn)
{
    fs::create_directories(folder);
    std::ofstream(folder / "events") << "a file where the folder should be";
    recorder.SetSettings({true, 2, 1});
    for (int i = 0; i < 3; ++i) {
        rows(now + 3000, Live::PetrolWaiting);
        rows(now + 3000, Live::OnGas);
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Notice::Failed);
    EXPECT_FALSE(recorder.Writing());

    // The folder becomes usable: the next event is written and the next failure said again.
    fs::remove(folder / "events");
    rows(now + 3000, Live::PetrolWaiting);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].kind, Notice::Written);
    EXPECT_EQ(files().size(), 1u);
}

// A file size limit (setrlimit) is POSIX's; Windows has none to try this with.
#ifndef _WIN32
TEST_F(EventCaptureTest, FullDiskStopsTheFileSaysSoOnceAndKeepsWholeLines)
{
    recorder.SetSettings({true, 2, 5});
    rows(3000, Live::PetrolWaiting);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 800; // the header, the rows before and a few after
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    rows(8000, Live::OnGas);
    rows(9000, Live::PetrolWaiting);
    rows(12000, Live::OnGas);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Notice::Failed);
    const auto written = files();
    ASSERT_FALSE(written.empty());
    const Capture::CaptureData data = read(written[0]);
    EXPECT_GT(data.Rows(), 10u);
    EXPECT_FALSE(data.tornLastLine);
}
#endif

TEST(EventCaptureSettings, OutOfRangeTimesAreBroughtBack)
{
    Settings s{true, 0, 999};
    EXPECT_EQ(s.Clamped().secondsBefore, Settings::MinSeconds);
    EXPECT_EQ(s.Clamped().secondsAfter, Settings::MaxAfter);
}

} // namespace
