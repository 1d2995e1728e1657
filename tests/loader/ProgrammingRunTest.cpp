/*
 * Drives FlashProgrammer end to end against SimBootLoader through SimLoaderLink, whose sleep
 * advances a virtual clock, so a whole reset, erase, program and verify run finishes at once. The
 * fixture builds a new programmer for each run from shared settings and keeps every
 * ProgressReport. Afterwards, tests inspect the bytes the link sent, the simulated flash and its
 * counters. Fault switches on the simulated boot loader (silence, refused erase, refused record,
 * bad read-backs) steer a run into each failure result. The text tests check that malformed or
 * unprogrammable S-record images are refused before anything is sent or erased.
 */
#include "SRecordText.h"
#include "SimLoaderLink.h"
#include "loader/FlashProgrammer.h"
#include "loader/Scrambler.h"
#include "sim/SimBootLoader.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A run of the programmer against the simulated boot loader, in virtual time.
class ProgrammingRun : public ::testing::Test
{
protected:
    // A new programmer is built on each call, but the link, boot loader and reports belong to the
    // fixture, so their state carries over between calls within one test. The sleep callback goes
    // to the link, so waits cost virtual rather than real time, and reports are appended in the
    // order they arrive.
    LoaderResult run(const std::string& text,
                     BootLoaderVersion version = BootLoaderVersion::Version34)
    {
        FlashProgrammer programmer(
            link, settings, [this](int ms) { link.sleep(ms); },
            [this](const ProgressReport& r) { reports.push_back(r); });
        // The text is handed over byte for byte, with no line ending added or changed, so tests
        // control exactly what the parser sees.
        std::vector<uint8_t> bytes(text.begin(), text.end());
        return programmer.Execute(bytes, version);
    }
    // Calling this with no report is undefined behaviour of vector::back, so it is only used after
    // runs that report.
    const ProgressReport& last() const { return reports.back(); }
    long reportsOf(LoaderMessage message) const
    {
        return std::count_if(reports.begin(), reports.end(),
                             [message](const ProgressReport& r) { return r.message == message; });
    }
    // Searches everything the link sent during the test, across all runs, for the bytes as one
    // contiguous run.
    bool sentContains(const std::vector<uint8_t>& bytes) const
    {
        return std::search(link.sent.begin(), link.sent.end(), bytes.begin(), bytes.end()) !=
               link.sent.end();
    }

    // Members are built in declaration order, so the scrambler and boot loader are built after the
    // settings they take, and the link after the boot loader it wraps.
    LoaderSettings settings;
    Scrambler scrambler{settings};
    SimBootLoader bootLoader{settings};
    SimLoaderLink link{bootLoader};
    std::vector<ProgressReport> reports;
};

// Data records at 0x1000 (4 bytes), 0x1004 (2 bytes) and the S2 address 0x012345 (4 bytes),
// between a header and an end record: 10 data bytes in all, which the first test's flash size
// check counts.
const std::string Image = "S00600004844521B\r\n"
                          "S1071000DEADBEEFB0\r\n"
                          "S10510040102E3\r\n"
                          "S2080123450A0B0C0D60\r\n"
                          "S9031000EC\r\n";

} // namespace

TEST_F(ProgrammingRun, ProgramsAndVerifiesEveryRecordAndReportsSuccess)
{
    EXPECT_EQ(run(Image), LoaderResult::Success);
    EXPECT_EQ(bootLoader.flashRead(0x1000, 6),
              (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 1, 2}));
    EXPECT_EQ(bootLoader.flashRead(0x012345, 4), (std::vector<uint8_t>{10, 11, 12, 13}));
    EXPECT_EQ(bootLoader.flash().size(), 10u);
    // One read-back of the record at 0x1000 means it was verified on the first try.
    EXPECT_EQ(bootLoader.readBackCount(0x1000), 1);
    EXPECT_EQ(last().message, LoaderMessage::Success);
    EXPECT_EQ(last().progress, 100);
    EXPECT_EQ(reportsOf(LoaderMessage::Success), 1);
    // The port is closed after a successful run as well as after failures.
    EXPECT_FALSE(link.isOpen());
}

TEST_F(ProgrammingRun, ProgressRisesThroughEachStage)
{
    ASSERT_EQ(run(Image), LoaderResult::Success);
    std::vector<int> erase, programming, verification;
    for (const auto& r : reports) {
        if (r.message == LoaderMessage::Erasing)
            erase.push_back(r.progress);
        if (r.message == LoaderMessage::Programming)
            programming.push_back(r.progress);
        if (r.message == LoaderMessage::Verifying)
            verification.push_back(r.progress);
    }
    // The simulated erase takes 1.2 s: the 0.75 s mark is passed, the 1.5 s one is not.
    EXPECT_EQ(erase, (std::vector<int>{5, 10}));
    ASSERT_EQ(programming.size(), 5u);
    EXPECT_TRUE(std::is_sorted(programming.begin(), programming.end()));
    // Programming starts above 25 while verification starts below it, so each stage reports its
    // own rise towards 100 rather than continuing the other's numbers.
    EXPECT_GT(programming.front(), 25);
    EXPECT_EQ(programming.back(), 100);
    ASSERT_EQ(verification.size(), 5u);
    EXPECT_LT(verification.front(), 25);
    EXPECT_EQ(verification.back(), 100);
}

TEST_F(ProgrammingRun, BootLoaderVersion2SendsItsOwnResetFrame)
{
    // The two frames are compared as raw bytes on the wire: version 2's frame must go out and the
    // other must not.
    EXPECT_EQ(run(Image, BootLoaderVersion::Version2), LoaderResult::Success);
    EXPECT_TRUE(sentContains({0x7E, 0x77, 0x00, 0x9E, 0x5B, 0x7E}));
    EXPECT_FALSE(sentContains({0x7E, 0x77, 0x00, 0xF2, 0x40, 0x7E}));
}

TEST_F(ProgrammingRun, PortThatCannotBeOpenedEndsAtOnceWithResult1)
{
    // The link refuses to open, so the run ends before any byte is sent. There is exactly one
    // PortFailed report, and no close because nothing was opened.
    link.setOpenable(false);
    EXPECT_EQ(run(Image), LoaderResult::PortNotOpened);
    EXPECT_TRUE(link.sent.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(last().message, LoaderMessage::PortFailed);
    EXPECT_EQ(link.closeCount, 0);
}

TEST_F(ProgrammingRun, SilentBootLoaderGivesResult4After3000ResetFrames)
{
    // With no answer, the programmer sends 3000 six-byte reset frames and waits 5 ms after each:
    // 3000 × 6 = 18000 bytes and 3000 × 5 = 15000 ms of virtual time before it gives up.
    bootLoader.setSilent(true);
    EXPECT_EQ(run(Image), LoaderResult::ResetFailed);
    EXPECT_EQ(link.sent.size(), 3000u * 6u);
    EXPECT_EQ(link.virtualMs, 3000 * 5);
    EXPECT_EQ(last().message, LoaderMessage::ResetFailed);
    EXPECT_EQ(reportsOf(LoaderMessage::ResetFailed), 1) << "each failure is reported once";
    EXPECT_EQ(link.closeCount, 1);
}

TEST_F(ProgrammingRun, RefusedEraseGivesResult2AndClosesThePort)
{
    // With the erase refused, no record is programmed, and the port opened for the reset is closed
    // exactly once.
    bootLoader.setRefuseErase(true);
    EXPECT_EQ(run(Image), LoaderResult::EraseFailed);
    EXPECT_EQ(last().message, LoaderMessage::EraseFailed);
    EXPECT_EQ(reportsOf(LoaderMessage::EraseFailed), 1) << "each failure is reported once";
    EXPECT_EQ(bootLoader.programCount(), 0);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.closeCount, 1);
}

TEST_F(ProgrammingRun, RefusedRecordGivesResult6AndStopsProgramming)
{
    // The second data record is refused, so programCount stops at 2. The later S2 record is never
    // written, and its byte stays 0xFF like any unwritten cell.
    bootLoader.setRefuseProgramAt(0x1004);
    EXPECT_EQ(run(Image), LoaderResult::ProgrammingFailed);
    EXPECT_EQ(last().message, LoaderMessage::ProgrammingFailed);
    EXPECT_EQ(reportsOf(LoaderMessage::ProgrammingFailed), 1);
    EXPECT_EQ(bootLoader.programCount(), 2);
    EXPECT_EQ(bootLoader.flashAt(0x012345), 0xFF);
    EXPECT_EQ(link.closeCount, 1);
}

TEST_F(ProgrammingRun, ReadBackIsRetriedTwiceBeforeVerificationFails)
{
    struct Case
    {
        int badReadBacks;
        LoaderResult result;
    };
    // With 2 bad read-backs, the third read matches; with 3, every read fails. readBackCount is
    // min(bad + 1, 3): 2 gives 3 reads and 3 gives 3 reads, so a record is read at most three
    // times.
    for (auto c : {Case{2, LoaderResult::Success}, Case{3, LoaderResult::VerificationFailed}}) {
        SCOPED_TRACE(c.badReadBacks);
        // Each case gets its own boot loader, link and reports, so injected errors and read-back
        // counters don't carry over from the previous case; the fixture's members stay unused
        // here.
        SimBootLoader freshBootLoader{settings};
        SimLoaderLink freshLink{freshBootLoader};
        freshBootLoader.setReadBackErrors(0x1004, c.badReadBacks);
        std::vector<ProgressReport> freshReports;
        FlashProgrammer programmer(
            freshLink, settings, [&](int ms) { freshLink.sleep(ms); },
            [&](const ProgressReport& r) { freshReports.push_back(r); });
        std::vector<uint8_t> bytes(Image.begin(), Image.end());
        EXPECT_EQ(programmer.Execute(bytes, BootLoaderVersion::Version34), c.result);
        EXPECT_EQ(freshBootLoader.readBackCount(0x1004), std::min(c.badReadBacks + 1, 3));
        if (c.result == LoaderResult::VerificationFailed) {
            EXPECT_EQ(freshReports.back().message, LoaderMessage::VerificationFailed);
            EXPECT_EQ(std::count_if(freshReports.begin(), freshReports.end(),
                                    [](const ProgressReport& r) {
                                        return r.message == LoaderMessage::VerificationFailed;
                                    }),
                      1);
        }
    }
}

TEST_F(ProgrammingRun, RecordsInFF80ToFFFFAreProgrammedButNotReadBack)
{
    // Records start at FF7E (covering FF7E–FF7F), FF80 and FFFE in page 0, and at FF80 in page 1
    // through the S2 address 01FF80.
    const std::string text = "S105FF7E11224A\n"
                             "S105FF80334404\n"
                             "S105FFFE556642\n"
                             "S20601FF8077887A\n";
    EXPECT_EQ(run(text), LoaderResult::Success);
    EXPECT_EQ(bootLoader.flashRead(0xFF80, 2), (std::vector<uint8_t>{0x33, 0x44}));
    EXPECT_EQ(bootLoader.flashRead(0xFFFE, 2), (std::vector<uint8_t>{0x55, 0x66}));
    // Only the record that starts below FF80 is read back; those starting at FF80 and FFFE are
    // written but skipped by verification.
    EXPECT_EQ(bootLoader.readBackCount(0xFF7F), 1);
    EXPECT_EQ(bootLoader.readBackCount(0xFF80), 0);
    EXPECT_EQ(bootLoader.readBackCount(0xFFFE), 0);
    // The rule is on the full address: FF80 of page 1 is read back.
    EXPECT_EQ(bootLoader.readBackCount(0x01FF80), 1);
}

TEST_F(ProgrammingRun, S2RecordSetsThePageThenProgramsTheLow16Bits)
{
    ASSERT_EQ(run("S2080123450A0B0C0D60\n"), LoaderResult::Success);
    // Both addresses pass through the scrambler, so the expected bytes are built with a scrambler
    // from the same settings rather than written out.
    const auto [pageHigh, pageLow] = scrambler.ScrambleAddress(0x0030);
    const auto [high, low] = scrambler.ScrambleAddress(0x2345);
    // Page command, then the record at 2345 with n - 1 = 3.
    EXPECT_TRUE(sentContains(
        {0x74, pageHigh, pageLow, scrambler.ScrambleData(0x01), 0x86, high, low, 0x03}));
    EXPECT_EQ(bootLoader.flashRead(0x012345, 4), (std::vector<uint8_t>{10, 11, 12, 13}));
    // Page 0's 0x2345 stays 0xFF, so the low 16 bits were written only after the page was
    // switched.
    EXPECT_EQ(bootLoader.flashAt(0x2345), 0xFF);
}

TEST_F(ProgrammingRun, TextThatIsNotRecordsThroughoutReachesNothing)
{
    bootLoader.flashWrite(0x4000, {0x12, 0x34});
    const std::string first = "S10510001122B7\r\n";
    // The cases are: empty text, records with no data, an empty line between records, a non-hex
    // character, a short record, a bad checksum, a leading blank, an S3 record, a non-record line,
    // and a 515-character line, one more than the largest record's 514.
    const std::string texts[] = {
        "",
        "S00600004844521B\nS9030000FC\n",
        first + "\r\nS1052000334463\r\n",
        first + "S1052000334G63\r\n",
        first + "S10520003344\r\n",
        first + "S1052000334464\r\n",  // wrong checksum
        first + " S1052000334463\r\n", // leading blank
        first + Record('3', 0x2000, {0x33, 0x44}) + "\r\n",
        first + "garbage\r\n",
        first + std::string(515, '0') + "\r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        // Reports are cleared for each case, but link.sent and the boot loader counters
        // accumulate, so the checks after the loop cover every case together.
        reports.clear();
        EXPECT_EQ(run(text), LoaderResult::FirmwareRefused);
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(link.closeCount, 0);
    EXPECT_EQ(bootLoader.eraseCount(), 0);
    EXPECT_EQ(bootLoader.programCount(), 0);
    // The bytes written at 0x4000 before the runs are still there, so no case reached an erase.
    EXPECT_EQ(bootLoader.flashAt(0x4000), 0x12);
}

// Each of these once erased the ECU and then failed, or reported success over a wrapped
// record: the ECU keeps its old firmware instead.
TEST_F(ProgrammingRun, ImageTheBootLoaderCannotProgramAsItStandsIsRefusedBeforeTheReset)
{
    bootLoader.flashWrite(0x4000, {0x12, 0x34});
    const std::string first = Record('1', 0x2000, {1, 2, 3, 4}) + "\r\n";
    const std::string texts[] = {
        first + Record('1', 0x2002, {5, 6}) + "\r\n",                        // overlap
        first + Record('2', 0xFFFFF8, std::vector<uint8_t>(16, 7)) + "\r\n", // wraps to 0
        first + Record('1', 0xFFF8, std::vector<uint8_t>(16, 7)) + "\r\n",   // into page 1
        first + Record('1', 0x0030, {0x09}) + "\r\n",                        // page register
        first + Record('2', 0x050000, {0x09}) + "\r\n",                      // past the flash
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        reports.clear();
        // An end record is appended to each text so the listed defect is the only thing wrong with
        // it.
        EXPECT_EQ(run(text + "S9030000FC\r\n"), LoaderResult::FirmwareRefused);
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(bootLoader.eraseCount(), 0);
    EXPECT_EQ(bootLoader.programCount(), 0);
    EXPECT_EQ(bootLoader.flashRead(0x4000, 2), (std::vector<uint8_t>{0x12, 0x34}));
}

TEST_F(ProgrammingRun, TextEndingWithEmptyLinesProgramsEveryRecord)
{
    // Empty lines after the last record are accepted, unlike the empty line between records that
    // the earlier test refuses.
    EXPECT_EQ(run("S10510001122B7\r\nS1052000334463\r\nS9031000EC\r\n\r\n\r\n"),
              LoaderResult::Success);
    EXPECT_EQ(bootLoader.flashAt(0x1000), 0x11);
    EXPECT_EQ(bootLoader.flashAt(0x2001), 0x44);
    EXPECT_EQ(bootLoader.readBackCount(0x2000), 1);
}

TEST_F(ProgrammingRun, RecordOfTheLargestCountIsProgrammedWhole)
{
    // Count FF: 252 data bytes on a line of 514 characters.
    std::vector<uint8_t> data;
    // Count FF covers 2 address bytes, 252 data bytes and 1 checksum byte (255 in all). The line
    // is "S1", 2 count characters and 255 × 2 hex digits: 2 + 2 + 510 = 514.
    for (int i = 0; i < 252; ++i)
        data.push_back(static_cast<uint8_t>(i));
    const std::string line = Record('1', 0x2000, data);
    ASSERT_EQ(line.size(), 514u);
    EXPECT_EQ(run(line + "\r\nS9030000FC\r\n"), LoaderResult::Success);
    EXPECT_EQ(bootLoader.flashRead(0x2000, 252), data);
    EXPECT_EQ(bootLoader.readBackCount(0x2000), 1);
}

TEST_F(ProgrammingRun, StopEndsTheRunWithoutAFailureReportAndClosesThePort)
{
    struct Case
    {
        const char* name;
        bool silent;
        long long stopAfterMs;       // of virtual time, or
        int stopAtProgrammingReport; // at that report of the programming step
    };
    // While the reset frames go unanswered, and in the middle of programming.
    for (auto c : {Case{"reset", true, 1000, 0}, Case{"programming", false, 1'000'000, 3}}) {
        SCOPED_TRACE(c.name);
        SimBootLoader freshBootLoader{settings};
        freshBootLoader.setSilent(c.silent);
        SimLoaderLink freshLink{freshBootLoader};
        // The flag is passed by pointer as the programmer's last argument and is set from inside
        // the callbacks, which run while Execute is still going.
        std::atomic<bool> freshStop{false};
        std::vector<ProgressReport> freshReports;
        FlashProgrammer programmer(
            freshLink, settings,
            [&](int ms) {
                freshLink.sleep(ms);
                if (freshLink.virtualMs >= c.stopAfterMs)
                    freshStop = true;
            },
            [&](const ProgressReport& r) {
                freshReports.push_back(r);
                if (r.message == LoaderMessage::Programming &&
                    std::count_if(freshReports.begin(), freshReports.end(), [](const auto& p) {
                        return p.message == LoaderMessage::Programming;
                    }) == c.stopAtProgrammingReport)
                    freshStop = true;
            },
            &freshStop);
        std::string text;
        // Forty two-byte records at 0x1000, 0x1002, … 0x104E, so a programCount below 40 shows the
        // run ended early.
        for (int r = 0; r < 40; ++r)
            text += Record('1', 0x1000 + 2 * r, {0x11, 0x22}) + "\n";
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(programmer.Execute(bytes, BootLoaderVersion::Version34), LoaderResult::Stopped);
        EXPECT_FALSE(freshLink.isOpen());
        EXPECT_EQ(freshLink.closeCount, 1);
        EXPECT_LT(freshBootLoader.programCount(), 40);
        ASSERT_FALSE(freshReports.empty());
        // A stop adds no failure message: only the stage messages reported before it appear.
        for (const auto& r : freshReports)
            EXPECT_TRUE(r.message == LoaderMessage::Resetting ||
                        r.message == LoaderMessage::Erasing ||
                        r.message == LoaderMessage::Programming)
                << static_cast<int>(r.message);
    }
}
