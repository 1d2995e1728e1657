// Saves killed part-way: Setup.ini, vehicle settings files (the program's save and convert,
// and md4 encode and convert as a user runs them) and the capture file. A child process runs
// the real writer with its file size limited to N bytes, so the write that would pass N
// kills it (SIGXFSZ) with exactly N bytes written; and a child saving in a loop is killed
// with SIGKILL at random moments, which lands in the fsync and rename windows too. After
// each kill the target must be the old file or the complete new one, byte for byte, and no
// file anywhere in the folder may hold the plain settings text.

#include "i18n/IniFile.h"
#include "live/CaptureFile.h"
#include "model/SettingsFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Key = SettingsFile::DefaultKey;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `writer` in a child whose files may not grow past `limit` bytes. Returns the wait
// status: killed by SIGXFSZ when the writer wrote more than `limit` bytes to one file.
int runLimited(off_t limit, const std::function<void()>& writer)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_DFL);
        writer();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The kill points for a file of `size` bytes: every byte of the first block, then a stride
// across the rest, and each of the last bytes up to the complete file and beyond.
std::vector<off_t> killPoints(size_t size)
{
    std::set<off_t> points;
    for (off_t n = 0; n < 64 && n <= off_t(size); ++n)
        points.insert(n);
    for (off_t n = 64; n < off_t(size); n += 97)
        points.insert(n);
    for (off_t n = std::max<off_t>(0, off_t(size) - 3); n <= off_t(size) + 1; ++n)
        points.insert(n);
    return {points.begin(), points.end()};
}

class KillSafeSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                (std::string("ox-kill-") + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // No file in the folder holds `plain` (a line only the plain settings text has).
    void expectNoPlainText(const std::string& plain, off_t point)
    {
        for (const auto& entry : fs::directory_iterator(m_dir))
            EXPECT_EQ(readAll(entry.path()).find(plain), std::string::npos)
                << entry.path() << " holds plain settings text after a kill at " << point;
    }

    size_t leftovers(const fs::path& target) const
    {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(m_dir))
            n += entry.path() != target;
        return n;
    }

    // Kills `writer` at each point across the new file and checks the target after each.
    // `reset` puts the old file back; `plain` is a line that must never reach the disk.
    void killAcross(const fs::path& target, const std::string& oldBytes,
                    const std::string& newBytes, const std::function<void()>& writer,
                    const std::string& plain)
    {
        ASSERT_NE(oldBytes, newBytes);
        const std::vector<off_t> points = killPoints(newBytes.size());
        RecordProperty("kill_points_over_" + std::to_string(newBytes.size()) + "_bytes",
                       int(points.size()));
        for (off_t point : points) {
            writeAll(target, oldBytes);
            const int status = runLimited(point, writer);
            // A program ignores the signal (as ours do) and ends the write with an error of
            // its own: that stops it at the point as surely, and it must clean up.
            const bool failed = WIFEXITED(status) && WEXITSTATUS(status) != 0;
            const bool killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) || failed;
            EXPECT_EQ(killed, point < off_t(newBytes.size())) << "kill point " << point;
            if (failed)
                EXPECT_EQ(leftovers(target), 0u) << "a failed write left a file, point " << point;
            const std::string now = readAll(target);
            if (killed)
                EXPECT_EQ(now, oldBytes) << "killed after " << point << " bytes";
            else
                EXPECT_EQ(now, newBytes) << "limit " << point << " bytes";
            if (!plain.empty())
                expectNoPlainText(plain, point);
            // What a killed save leaves beside the target is its temporary file only.
            EXPECT_LE(leftovers(target), 1u) << "kill point " << point;
            for (const auto& entry : fs::directory_iterator(m_dir))
                if (entry.path() != target)
                    fs::remove(entry.path());
        }
    }

    // A child saves `first` and `second` in turn without end and is killed at random
    // moments; the target is always one of the two, whole.
    void killAtRandomMoments(const fs::path& target, const std::function<void(bool)>& save,
                             const std::string& first, const std::string& second,
                             const std::string& plain)
    {
        std::mt19937 random(7);
        for (int round = 0; round < 60; ++round) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (bool which = false;; which = !which)
                    save(which);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 4000));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            const std::string now = readAll(target);
            EXPECT_TRUE(now == first || now == second)
                << "round " << round << ": " << now.size() << " bytes";
            if (!plain.empty())
                expectNoPlainText(plain, -1);
        }
    }

    fs::path m_dir;
};

CONTROLLER_BLOCK blockWith(uint8_t cylinders, uint16_t rpmOn)
{
    CONTROLLER_DATA data;
    CONTROLLER_BLOCK block = data.Block();
    block.ENGINE_No_Cylinders = cylinders;
    block.CHANGE_OVER_RPM_ON = rpmOn;
    for (int i = 0; i < 90; ++i)
        block.Map[i] = static_cast<uint16_t>(100 + (i * cylinders) % 40);
    return block;
}

// An old record that converts: every setting 1 (a nozzle of 2 mm), the map and the rest
// `fill`.
std::string oldRecord(char fill)
{
    std::string record(SettingsFile::OldFormatSize, fill);
    std::fill(record.begin(), record.begin() + 54, '\x01');
    record[5] = 20;
    return record;
}

std::string savedBytes(const fs::path& path, const CONTROLLER_BLOCK& block)
{
    EXPECT_TRUE(SettingsFile::save(path.string(), block, Key).ok());
    std::string bytes = readAll(path);
    fs::remove(path);
    return bytes;
}

// A line of the plain settings text that only a deciphered file holds.
std::string plainLine(const CONTROLLER_BLOCK& block)
{
    const std::string text = SettingsFile::iniText(block);
    const size_t at = text.find("RPM_ON");
    EXPECT_NE(at, std::string::npos);
    return text.substr(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at) - 1);
}

TEST_F(KillSafeSave, SetupIniIsTheOldOrTheNewFileAtEveryKillPoint)
{
    const fs::path target = m_dir / "Setup.ini";
    IniFile before;
    before.WriteString("Connection", "ComPort", "/dev/ttyUSB0");
    before.WriteString("Locale", "Language", "en");
    IniFile after = before;
    after.WriteString("Connection", "ComPort", "/dev/ttyUSB1");
    after.WriteString("Folders", "CarsConfiguration", std::string(300, 'c'));
    killAcross(
        target, before.Text(), after.Text(), [&] { after.Save(target.string()); }, "");
    killAtRandomMoments(
        target, [&](bool second) { (second ? after : before).Save(target.string()); },
        before.Text(), after.Text(), "");
}

TEST_F(KillSafeSave, SettingsFileSaveNeverLeavesHalfAFileOrPlainText)
{
    const fs::path target = m_dir / "car.md4";
    const CONTROLLER_BLOCK oldBlock = blockWith(4, 1200);
    const CONTROLLER_BLOCK newBlock = blockWith(6, 1850);
    const std::string oldBytes = savedBytes(m_dir / "old.tmpl", oldBlock);
    const std::string newBytes = savedBytes(m_dir / "new.tmpl", newBlock);
    const std::string plain = plainLine(newBlock);
    killAcross(
        target, oldBytes, newBytes, [&] { SettingsFile::save(target.string(), newBlock, Key); },
        plain);
    killAtRandomMoments(
        target,
        [&](bool second) {
            SettingsFile::save(target.string(), second ? newBlock : oldBlock, Key);
        },
        oldBytes, newBytes, plain);
}

TEST_F(KillSafeSave, ConvertingAnOldRecordInPlaceKeepsTheRecordUntilTheNewFileIsWhole)
{
    const fs::path target = m_dir / "old.md4";
    const std::string record = oldRecord('\x2b');
    writeAll(target, record);
    ASSERT_TRUE(SettingsFile::convert(target.string(), Key).ok());
    const std::string converted = readAll(target);
    std::vector<uint8_t> bytes(record.begin(), record.end());
    const std::string plain = SettingsFile::oldRecordIniText(bytes).substr(0, 40);
    killAcross(
        target, record, converted, [&] { SettingsFile::convert(target.string(), Key); }, plain);
}

#ifdef MD4_PATH
// md4 as a user runs it: the file limit is inherited across exec.
void runMd4(std::vector<std::string> args)
{
    std::vector<char*> argv{const_cast<char*>(MD4_PATH)};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(MD4_PATH, argv.data());
    ::_exit(127);
}

TEST_F(KillSafeSave, Md4EncodeAndConvertReplaceTheirFileWholeOrNotAtAll)
{
    // The INI text the user encodes lives elsewhere: it is plain by nature.
    const fs::path source = m_dir.parent_path() / (m_dir.filename().string() + ".ini");
    const CONTROLLER_BLOCK newBlock = blockWith(8, 2100);
    writeAll(source, SettingsFile::iniText(newBlock));
    const fs::path target = m_dir / "car.md4";
    const std::string oldBytes = savedBytes(m_dir / "old.tmpl", blockWith(3, 900));
    const std::string newBytes = savedBytes(m_dir / "new.tmpl", newBlock);
    killAcross(
        target, oldBytes, newBytes,
        [&] {
            runMd4({"encode", source.string(), target.string()});
        },
        plainLine(newBlock));
    fs::remove(source);

    const std::string record = oldRecord('\x05');
    writeAll(target, record);
    ASSERT_EQ(runLimited(1 << 20, [&] { runMd4({"convert", target.string()}); }), 0);
    const std::string converted = readAll(target);
    killAcross(
        target, record, converted,
        [&] {
            runMd4({"convert", target.string()});
        },
        "");
}
#endif

TEST_F(KillSafeSave, CaptureFileKeepsEveryWholeRowWrittenBeforeTheKill)
{
    const fs::path target = m_dir / "capture.txt";
    std::vector<CONTROLLER_BLOCK> rows;
    for (int i = 0; i < 12; ++i) {
        CONTROLLER_BLOCK block = CONTROLLER_DATA().Block();
        block.RPM = static_cast<uint16_t>(800 + 250 * i);
        block.Gas_inj = static_cast<uint16_t>(300 + 17 * i);
        block.vi[0] = static_cast<uint16_t>(i);
        rows.push_back(block);
    }
    auto writer = [&] {
        CaptureFile capture;
        capture.SetDebugColumns(true);
        if (capture.Open(target.string()) != CaptureFile::Status::Ok)
            return;
        for (const CONTROLLER_BLOCK& block : rows)
            if (capture.WriteRow(block) != CaptureFile::Status::Ok)
                return;
    };
    std::vector<std::string> lines{Capture::Header(true)};
    for (const CONTROLLER_BLOCK& block : rows)
        lines.push_back(Capture::Row(block, true));
    std::string whole;
    for (const std::string& line : lines)
        whole += line + "\r\n";

    const std::vector<off_t> points = killPoints(whole.size());
    RecordProperty("kill_points_over_" + std::to_string(whole.size()) + "_bytes",
                   int(points.size()));
    for (off_t point : points) {
        fs::remove(target);
        runLimited(point, writer);
        const std::string now = readAll(target);
        // Whole lines, in order, then at most the start of the next one (the line the kill
        // cut, which a reader drops for want of its line end).
        size_t pos = 0, line = 0;
        while (line < lines.size() &&
               now.compare(pos, lines[line].size() + 2, lines[line] + "\r\n") == 0) {
            pos += lines[line].size() + 2;
            ++line;
        }
        ASSERT_LE(now.size() - pos, line < lines.size() ? lines[line].size() + 1 : 0)
            << "kill point " << point;
        EXPECT_EQ(now, whole.substr(0, now.size())) << "kill point " << point;
        EXPECT_EQ(now.size(), std::min<size_t>(size_t(point), whole.size()))
            << "rows before the kill point were lost";
    }
}

} // namespace
