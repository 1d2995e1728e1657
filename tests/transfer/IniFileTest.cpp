/*
 * Tests the INI reader and writer. It parses LF or CRLF text with case-insensitive, trimmed names
 * and writes CRLF text that keeps hand-written lines. It also covers integers read with and
 * without a range, and Save's atomic replace through a temporary. Other cases check the refusal to
 * read or replace files that are oversized, not UTF-8, not regular or unreadable. Further cases
 * check the refusal of values holding line breaks or control characters, and the helpers SameFile
 * and OneLine. Each test that touches the disk gets its own folder from TempDir, and the
 * folder-count checks prove that no temporary is left behind.
 */
#include "i18n/IniFile.h"
#include "i18n/NativeFile.h"

#include "dialogs/PickerRules.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so the CRLF line ends that Save writes are compared byte for byte.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir
{
    fs::path path;
    TempDir()
    {
        // The name joins the run's random seed with the test name, so each test gets its own
        // folder. remove_all clears anything left from an earlier run that ended before its
        // cleanup.
        path = fs::temp_directory_path() /
               ("ini_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        // Owner permissions are restored first so a folder a test made read-only can still be
        // emptied. The error_code overloads keep the destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

} // namespace

TEST(IniFile, WritesCrLfLinesInFirstWrittenOrderAndKeepsTrailingBlankOfKey)
{
    IniFile ini;
    ini.WriteString("CONFIGURATION", "INJECTOR ", "2");
    ini.WriteInteger("CONFIGURATION", "CYLINDERS", 4);
    ini.WriteString("MAP", "ROW1", "100,100,");
    // The trimmed, case-insensitive name matches "INJECTOR ", so the old line is rewritten with
    // its stored spelling and trailing blank, giving "INJECTOR =3".
    ini.WriteInteger("configuration", "injector", 3); // rewrites in place, spelling kept
    EXPECT_EQ(ini.Text(), "[CONFIGURATION]\r\nINJECTOR =3\r\nCYLINDERS=4\r\n\r\n"
                          "[MAP]\r\nROW1=100,100,\r\n");
}

TEST(IniFile, ReadsLfOrCrLfIgnoringCommentsAndCaseOfTrimmedNames)
{
    // Section names and values are trimmed, both comment markers are skipped, a line without '='
    // is ignored, and the last line is read even without a line end.
    const IniFile ini = IniFile::Parse("; comment\n"
                                       "[ Locale ]\r\n"
                                       "# other comment\r\n"
                                       "\r\n"
                                       "  language =  pl  \r\n"
                                       "stray line without equals\n"
                                       "[Connection]\n"
                                       "ComPort=COM3");
    EXPECT_EQ(ini.ReadString("LOCALE", "Language", "en"), "pl");
    EXPECT_EQ(ini.ReadString("connection", "comport", "COM1"), "COM3");
    EXPECT_EQ(ini.ReadString("Connection", "Missing", "x"), "x");
    // With no default given, a missing key yields an empty optional rather than an empty string.
    EXPECT_FALSE(ini.ReadString("Nowhere", "ComPort").has_value());
    EXPECT_TRUE(ini.SectionExists("locale"));
    EXPECT_FALSE(ini.SectionExists("Folders"));
}

TEST(IniFile, ReadIntegerAcceptsDecimalAndHexAndFallsBackOnAnythingElse)
{
    struct Case
    {
        const char* text;
        long long expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"0x1F", 31},
        {"$ff", 255},
        {"-0x10", -16},
        {" 12 ", 12},
        {"12a", -1},
        {"", -1},
        {"0x", -1},
        {"$", -1},
        {"1.5", -1},
        {"abc", -1},
        {"- 3", -1},
        {"1 2", -1},
        {"99999999999999999999", -1},
        {"-9223372036854775808", INT64_MIN},
    };
    // Each failing text yields the default -1. "-9223372036854775808" is accepted because the
    // magnitude one beyond INT64_MAX fits only when negative, while a longer run of digits falls
    // back.
    for (const Case& c : cases) {
        IniFile ini;
        ini.WriteString("S", "K", c.text);
        EXPECT_EQ(ini.ReadInteger("S", "K", -1), c.expected) << '"' << c.text << '"';
    }
    // A key that was never written also returns the default.
    EXPECT_EQ(IniFile().ReadInteger("S", "K", 9), 9);
}

TEST(IniFile, SaveReplacesTheFileAndLeavesNoTemporaryBehind)
{
    TempDir dir;
    const fs::path target = dir.path / "Setup.ini";
    std::ofstream(target) << "[Old]\nA=1\n";
    IniFile ini;
    ini.WriteString("Locale", "Language", "pl");
    std::string error;
    // The old [Old] section is gone: Save writes the whole text, not a merge with what was on
    // disk.
    ASSERT_TRUE(ini.Save(target.string(), &error)) << error;
    EXPECT_EQ(readFile(target), "[Locale]\r\nLanguage=pl\r\n");
    // One entry in the folder means the temporary used for the replace was renamed or removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    bool existed = false;
    EXPECT_EQ(IniFile::Load(target.string(), &existed).ReadString("locale", "language", ""), "pl");
    EXPECT_TRUE(existed);
    // A missing file loads as empty with existed set to false, unlike the unreadable cases further
    // down.
    IniFile::Load((dir.path / "absent.ini").string(), &existed);
    EXPECT_FALSE(existed);
}

TEST(IniFile, FailedReplaceKeepsTheOldTargetAndRemovesTheTemporary)
{
    // A non-empty folder in place of the file: the temporary is written, the rename fails.
    TempDir dir;
    const fs::path target = dir.path / "Setup.ini";
    // Setup.ini becomes a non-empty folder, so a rename over it fails after the temporary has been
    // written.
    fs::create_directories(target);
    std::ofstream(target / "inside") << "old";
    IniFile ini;
    ini.WriteString("A", "B", "C");
    std::string error;
    EXPECT_FALSE(ini.Save(target.string(), &error));
    // The error message must name the target file.
    EXPECT_NE(error.find("Setup.ini"), std::string::npos) << error;
    EXPECT_EQ(readFile(target / "inside"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

#ifndef _WIN32
// A write the file size limit cuts off (ulimit -f) fails with its reason and leaves neither a
// temporary nor a changed target. Run in a child, whose limit ends with it.
TEST(IniFile, AWriteCutByTheFileSizeLimitLeavesNoTemporary)
{
    TempDir dir;
    const fs::path target = dir.path / "report.pdf";
    std::ofstream(target) << "old";
    // The size limit is set only in the child, so the test process keeps its own limit. The exit
    // code tells the parent the outcome: 0 means refused with "too large", 1 means the write
    // wrongly succeeded, and 2 means it failed for another reason.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NativeFile::WritesPastTheSizeLimitFail(); // as every program does at its start
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool written =
            IniFile::WriteFileAtomically(target.string(), std::string(100000, 'x'), &error);
        ::_exit(written ? 1 : error.find("too large") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal fails here with the signal's number instead of a misleading exit
    // code.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// A pipe stands for every file that is no regular file (/dev/null, /dev/full): renaming a
// fresh file over it would destroy it. Windows has no such files in a folder.
TEST(IniFile, AnExistingPipeIsWrittenAsItselfOrRefusedButNeverReplaced)
{
    TempDir dir;
    const fs::path pipe = dir.path / "pipe";
    // A named pipe with no reader yet; the writes below must go through it, never over it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string error;
    // Nobody reads it: refused at once rather than waiting for a reader.
    EXPECT_FALSE(IniFile::WriteFileAtomically(pipe.string(), "unread", &error));
    EXPECT_NE(error.find("pipe"), std::string::npos) << error;
    std::string received;
    std::thread reader([&] {
        std::ifstream in(pipe, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        received = s.str();
    });
    // The reader may not have opened its end yet: the first tries can be refused.
    bool written = false;
    // Up to 500 tries with 10 ms pauses give the reader about five seconds to open its end.
    for (int attempt = 0; attempt < 500 && !written; ++attempt) {
        written = IniFile::WriteFileAtomically(pipe.string(), "through the pipe", &error);
        if (!written)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(written) << error;
    if (!written) {
        // Opening for write blocks until the reader's open pairs with it, so the reader can finish
        // and join cannot hang.
        std::ofstream(pipe) << "through the pipe"; // lets the reader end
    }
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    // The pipe must still be a pipe, not a regular file renamed into its place.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}
#endif

TEST(IniFile, SameFileKnowsEverySpellingAndLinkOfAName)
{
    TempDir dir;
    const fs::path file = dir.path / "a.md4";
    std::ofstream(file) << "x";
    fs::create_hard_link(file, dir.path / "hard.md4");
    std::ofstream(dir.path / "other.md4") << "x";
    // The spellings are the plain path, the path through ".", and a hard link; on POSIX a symbolic
    // link is added. All of them must count as the same file.
    std::vector<fs::path> spellings = {file, dir.path / "." / "a.md4", dir.path / "hard.md4"};
#ifndef _WIN32
    // A symbolic link needs a privilege on Windows.
    fs::create_symlink(file, dir.path / "soft.md4");
    spellings.push_back(dir.path / "soft.md4");
#endif
    for (const fs::path& same : spellings)
        EXPECT_TRUE(IniFile::SameFile(file.string(), same.string())) << same;
    // Same content under another name is a different file, and a missing path matches nothing.
    EXPECT_FALSE(IniFile::SameFile(file.string(), (dir.path / "other.md4").string()));
    EXPECT_FALSE(IniFile::SameFile(file.string(), (dir.path / "absent.md4").string()));
}

TEST(IniFile, SaveIntoReadOnlyFolderFailsAndKeepsTheOldFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "folder permissions as tried here are POSIX's";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
#endif
    TempDir dir;
    const fs::path target = dir.path / "Setup.ini";
    std::ofstream(target) << "old";
    // Read and search only: the old file can be read, but no temporary can be created beside it.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    IniFile ini;
    ini.WriteString("A", "B", "C");
    std::string error;
    EXPECT_FALSE(ini.Save(target.string(), &error));
    EXPECT_FALSE(error.empty());
    fs::permissions(dir.path, fs::perms::owner_all);
    EXPECT_EQ(readFile(target), "old");
}

TEST(IniFile, ManyKeysAndSectionsKeepFirstWrittenOrderAndTheLastValue)
{
    // Large enough that a reader slower than linear shows up as a stalled test run.
    constexpr int kKeys = 20000;
    std::string text = "[Big]\r\n";
    // 20000 keys and then 20000 sections. The later "[big]" section differs only in case and gives
    // KEY7 a second value, which the reader must take.
    for (int i = 0; i < kKeys; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    for (int i = 0; i < kKeys; ++i)
        text += "[S" + std::to_string(i) + "]\r\nA=1\r\n";
    text += "[big]\r\n KEY7 =again\r\n";
    IniFile ini = IniFile::Parse(text);
    EXPECT_EQ(ini.ReadString("BIG", "key7", ""), "again");
    EXPECT_EQ(ini.ReadInteger("Big", "Key19999", -1), 19999);
    EXPECT_EQ(ini.ReadInteger("s19999", "a", -1), 1);
    ini.WriteString("S5", "B", "2");
    // The rewritten key keeps its place and spelling; the new key goes to its section's end.
    const std::string out = ini.Text();
    // rfind from position 0 checks that the text starts with this prefix.
    EXPECT_EQ(out.rfind("[Big]\r\nKey0=0\r\nKey1=1\r\n", 0), 0u);
    EXPECT_NE(out.find("Key6=6\r\nKey7=again\r\nKey8=8\r\n"), std::string::npos);
    // The new key B lands after A=1 in its section and before the next header.
    EXPECT_NE(out.find("[S5]\r\nA=1\r\nB=2\r\n[S6]\r\n"), std::string::npos);
    // Parsing the written text and writing it again must give the same text.
    EXPECT_EQ(IniFile::Parse(out).Text(), out);
}

TEST(IniFile, FileLargerThanTheLimitIsRefusedUnreadAndNeverReplaced)
{
    TempDir dir;
    const fs::path target = dir.path / "Setup.ini";
    std::string big = "[Locale]\r\nLanguage=pl\r\n";
    // The file is padded with ';' comment bytes to one byte past MaxFileSize. The message checked
    // below gives that limit as 256 KiB.
    big.resize(IniFile::MaxFileSize + 1, ';');
    std::ofstream(target, std::ios::binary) << big;

    // /dev/zero reads without end; it must count as existing and be refused by the same limit.
    for (const std::string& path : {target.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        bool existed = false;
        std::string error;
        IniFile ini = IniFile::Load(path, &existed, &error);
        EXPECT_TRUE(existed);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("larger than 256 KiB"), std::string::npos) << error;
        EXPECT_FALSE(ini.SectionExists("Locale"));
    }

    // What the program writes into the unread file must not replace it.
    IniFile ini = IniFile::Load(target.string());
    ini.WriteString("Connection", "ComPort", "COM3");
    std::string error;
    // Because the file was refused unread, a Save over it must fail with "left as it was", so its
    // content cannot be lost.
    EXPECT_FALSE(ini.Save(target.string(), &error));
    EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
    EXPECT_EQ(readFile(target), big);

    // One byte less is an ordinary file.
    big.resize(IniFile::MaxFileSize);
    std::ofstream(target, std::ios::binary | std::ios::trunc) << big;
    error.clear();
    EXPECT_EQ(IniFile::Load(target.string(), nullptr, &error).ReadString("locale", "language", ""),
              "pl");
    EXPECT_EQ(error, "");
}

TEST(IniFile, EmptyTextIsSavedAsAnEmptyFile)
{
    TempDir dir;
    const fs::path target = dir.path / "empty.ini";
    // An empty text still creates the file, with size zero, rather than skipping the write.
    ASSERT_TRUE(IniFile::WriteFileAtomically(target.string(), std::string_view()));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(IniFile, LinesTheProgramDidNotWriteSurviveAChangedValue)
{
    const std::string text = "; written by hand, keep\n"
                             "[Locale]\n"
                             "# en or pl\n"
                             "Language = en\n"
                             "\n"
                             "stray text\n"
                             "[Connection]\n"
                             "ComPort=ttyUSB0\n"
                             "; last words\n";
    IniFile ini = IniFile::Parse(text);
    // Untouched input comes back line for line: comments, the blank line and the stray text are
    // kept, and LF becomes CRLF.
    EXPECT_EQ(IniFile::Parse(text).Text(), "; written by hand, keep\r\n[Locale]\r\n# en or pl\r\n"
                                           "Language = en\r\n\r\nstray text\r\n"
                                           "[Connection]\r\nComPort=ttyUSB0\r\n; last words\r\n")
        << "an untouched text comes back line for line";

    ini.WriteString("Locale", "Language", "pl");
    ini.WriteString("Connection", "Speed", "9600");
    ini.WriteString("Folders", "CarsConfiguration", "/cars");
    // The rewritten value drops its leading blank while the key part "Language " keeps its own.
    // Speed goes after ComPort, before the trailing comment. The new [Folders] section is appended
    // after a blank line.
    EXPECT_EQ(ini.Text(), "; written by hand, keep\r\n[Locale]\r\n# en or pl\r\n"
                          "Language =pl\r\n\r\nstray text\r\n"
                          "[Connection]\r\nComPort=ttyUSB0\r\nSpeed=9600\r\n; last words\r\n"
                          "\r\n[Folders]\r\nCarsConfiguration=/cars\r\n");
    EXPECT_EQ(IniFile::Parse(ini.Text()).ReadString("locale", "language", ""), "pl");

    // A key written twice keeps one line, with the value the reader took; a key added later
    // still follows the section's last line, and a key of blanks is a key like any other.
    IniFile twice = IniFile::Parse("[A]\nK=1\n;between\n=blank key\n[B]\n[a]\nK=2\n");
    twice.WriteString("A", "New", "3");
    // The later K=2 line is removed and its value moves into the first K line. New follows "[a]",
    // the last line of the A section. The blank-key line stays as it was.
    EXPECT_EQ(twice.Text(), "[A]\r\nK=2\r\n;between\r\n=blank key\r\n[B]\r\n[a]\r\nNew=3\r\n");
    EXPECT_EQ(IniFile::Parse(twice.Text()).Text(), twice.Text());
}

TEST(IniFile, TheTemporaryNameIsShortSoTheLongestNameTheFolderHoldsCanBeSaved)
{
    TempDir dir;
    // The longest name this folder allows; more than 20 characters keeps the check meaningful.
    const long longest = long(PickerRules::LongestFileName(dir.path.string()));
    ASSERT_GT(longest, 20);
    const fs::path target = dir.path / std::string(size_t(longest), 'n');
    std::string error;
    ASSERT_TRUE(IniFile::WriteFileAtomically(target.string(), "new", &error)) << error;
    EXPECT_EQ(readFile(target), "new");
    // The second write replaces the existing file, so a temporary must exist next to a name of the
    // longest length.
    ASSERT_TRUE(IniFile::WriteFileAtomically(target.string(), "newer", &error)) << error;
    EXPECT_EQ(readFile(target), "newer");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(IniFile, ALineBreakOrControlCharacterIsRefusedSoNoValueStartsALineOfItsOwn)
{
    // The paste that once put a section and key of its own into Setup.ini.
    const std::string pasted = "Auto Gaz\n[Security]\nSettingsFileKey=HIJACKED";
    struct Case
    {
        const char* what;
        std::string section, key, value;
    } cases[] = {
        {"pasted lines", "Report", "WorkshopName", pasted},
        {"carriage return", "Report", "WorkshopName", "Auto\rGaz"},
        {"tab", "Report", "WorkshopName", "Auto\tGaz"},
        {"DEL", "Report", "WorkshopName", "Auto\x7FGaz"},
        {"next line (U+0085)", "Report", "WorkshopName", "Auto\xC2\x85Gaz"},
        {"line separator (U+2028)", "Report", "WorkshopName", "Auto\xE2\x80\xA8Gaz"},
        {"paragraph separator (U+2029)", "Report", "WorkshopName", "Auto\xE2\x80\xA9Gaz"},
        {"line break in a key", "Report", "Workshop\nName", "Auto Gaz"},
        {"line break in a section", "Report]\n[Security", "WorkshopName", "Auto Gaz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path target = dir.path / "Setup.ini";
        std::ofstream(target, std::ios::binary) << "[Security]\r\nSettingsFileKey=ours\r\n";
        IniFile ini = IniFile::Load(target.string());
        ini.WriteString("Locale", "Language", "pl");
        // Every case must be refused by WriteString. That includes the multibyte line breaks named
        // in the case names and breaks in the key or the section.
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
        EXPECT_EQ(ini.Text().find("HIJACKED"), std::string::npos);
        std::string error;
        // The refused write also makes Save fail, and the error names the reason and the section.
        // Nothing is written, not even the Language value that was accepted.
        EXPECT_FALSE(ini.Save(target.string(), &error));
        EXPECT_NE(error.find("line break or control character"), std::string::npos) << error;
        EXPECT_NE(error.find("[Report"), std::string::npos) << error;
        EXPECT_EQ(readFile(target), "[Security]\r\nSettingsFileKey=ours\r\n");
    }

    // Letters beyond ASCII are text: Polish names share no byte with the C1 controls' form.
    IniFile ini;
    // Polish letters and the euro sign are accepted, and a Save with no refused write succeeds.
    EXPECT_TRUE(ini.WriteString("Report", "WorkshopName", "Warsztat Łódź – gaz ŻÓŁĆ €"));
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ini.Save((dir.path / "Setup.ini").string(), &error)) << error;
}

TEST(IniFile, OneLineJoinsTheLinesOfAPasteWithBlanks)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Auto Gaz\n[Security]\nSettingsFileKey=HIJACKED",
         "Auto Gaz [Security] SettingsFileKey=HIJACKED"},
        {"Auto Gaz\r\n\r\nul. Długa 5\r\n", "Auto Gaz ul. Długa 5"},
        {"\tpg.example.com\t", "pg.example.com"},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\x7F"
         "d",
         "a b c d"},
        {"Łódź", "Łódź"},
        {"\n\r\t", ""},
    };
    for (const auto& [text, expected] : cases) {
        // Each line break or control character becomes a blank, runs of them collapse to one, and
        // the ends are trimmed, so "\n\r\t" gives "". The result must contain no character that
        // ControlCharacterAt reports.
        EXPECT_EQ(IniFile::OneLine(text), expected);
        EXPECT_FALSE(IniFile::ControlCharacterAt(IniFile::OneLine(text)).has_value());
    }
}

TEST(IniFile, AFileThatIsThereButCannotBeReadIsNeverTakenAsMissingNorReplaced)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* said;
        // Such a file may still be readable by root, so the case is skipped for root.
        bool rootReadsIt = false;
        bool posixOnly = false; // links and a file's permissions, as Windows has them not
    };
    const std::vector<Case> cases = {
        {"UTF-16 text, as some editors save it",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary)
                 << std::string("\xFF\xFE[\0L\0o\0c\0a\0l\0e\0]\0", 18);
         },
         "not UTF-8"},
        {"bytes of another code page",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "[Report]\r\nWorkshopName=\xA3\xF3"
                                                   "d\xBC\r\n";
         },
         "at byte 23"},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p, p); }, "Setup.ini",
         false, true},
        {"a link whose target is gone",
         [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone.ini", p); },
         "Setup.ini", false, true},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Setup.ini"},
        {"no permission to read",
         [](const fs::path& p) {
             std::ofstream(p) << "[Locale]\nLanguage=pl\n";
             fs::permissions(p, fs::perms::none);
         },
         "Permission denied", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifndef _WIN32
        // Cases marked rootReadsIt are skipped under root; on Windows the posixOnly cases are
        // skipped instead.
        if (c.rootReadsIt && ::geteuid() == 0)
            continue; // the links above stand for it when the tests run as root
#else
        if (c.posixOnly)
            continue;
#endif
        TempDir dir;
        const fs::path target = dir.path / "Setup.ini";
        c.make(target);
        // The type is recorded before Load so the check below can prove Save neither replaced nor
        // followed the link, folder or file.
        const auto before = fs::symlink_status(target).type();
        bool existed = false;
        std::string error;
        IniFile ini = IniFile::Load(target.string(), &existed, &error);
        // Present but unreadable must count as existing, never as missing.
        EXPECT_TRUE(existed);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        ini.WriteString("Locale", "Language", "pl");
        EXPECT_FALSE(ini.Save(target.string(), &error));
        EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(target).type(), before);
        std::error_code ec;
        // Permissions are restored without following links, so TempDir can remove the unreadable
        // file.
        fs::permissions(target, fs::perms::owner_all,
                        fs::perm_options::replace | fs::perm_options::nofollow, ec);
    }

    // A byte order mark before the first section is text, and the section is read.
    TempDir dir;
    const fs::path marked = dir.path / "marked.ini";
    // The UTF-8 byte order mark at the start must not hide the first section or cause an error.
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF[Locale]\r\nLanguage=pl\r\n";
    std::string error;
    EXPECT_EQ(IniFile::Load(marked.string(), nullptr, &error).ReadString("Locale", "Language", ""),
              "pl");
    EXPECT_EQ(error, "");
}

TEST(IniFile, AnIntegerOutOfItsRangeIsRefusedNeverCutToFit)
{
    struct Case
    {
        const char* text; // nullptr: the key is absent
        std::optional<long long> expected;
    } cases[] = {
        {nullptr, 5432},
        {"5432", 5432},
        {"1", 1},
        {"65535", 65535},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"4295022728", std::nullopt},
        {"port", std::nullopt},
        {"0xFFFF", 65535},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        IniFile ini;
        if (c.text)
            ini.WriteString("History", "Port", c.text);
        EXPECT_EQ(ini.ReadInteger("History", "Port", 5432, 1, 65535), c.expected)
            << (c.text ? c.text : "absent");
    }
}
