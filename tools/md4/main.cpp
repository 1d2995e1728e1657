// md4: look into and produce vehicle settings files from the command line.

#include "Report.h"
#include "history/VisitRules.h"
#include "i18n/IniFile.h"
#include "i18n/MoCatalogue.h"
#include "i18n/MoEmbedded.h"
#include "i18n/NativeFile.h"
#include "i18n/SetupKeys.h"
#include "i18n/SetupLookup.h"
#include "i18n/ToolOutput.h"
#include "model/ParameterCatalogue.h"
#include "model/SettingsFile.h"
#include "model/ShownValue.h"
#include "ox/Version.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit codes, one per kind of failure so that scripts can tell them apart.
enum Exit
{
    ExitOk = 0,
    ExitUsage = 1,
    ExitCannotOpen = 2,
    ExitForeign = 3,    // the other format than the command expects
    ExitDamaged = 4,    // does not decipher with the key
    ExitUnloadable = 5, // deciphers, but the program would refuse to load it
    ExitWrite = 6,      // the file or the output could not be written
    ExitKey = 7,
    ExitTooLarge = 8,
    ExitRefused = 9, // encode: the INI text has keys or values a settings file cannot hold
};
// diff answers as diff(1) does: the files are the same, they differ, or it could not tell.
enum DiffExit
{
    DiffSame = 0,
    DiffDifferent = 1,
    DiffTrouble = 2,
};

constexpr const char* kUsage =
    "Usage: md4 [--key TEXT | --setup SETUP_INI] [--force] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  show FILE         list every stored value by name with its unit, the map as a table,\n"
    "                    and whatever would keep the program from loading the file\n"
    "  decode FILE       print the settings file's INI text\n"
    "  encode INI FILE   encipher an INI text into a settings file (replacing FILE); an\n"
    "                    INI text the program would refuse to load (unknown keys, values\n"
    "                    that are not numbers or lie outside what their field allows, lines\n"
    "                    that are not keys, a missing or incomplete map) is refused, each\n"
    "                    problem named with its line\n"
    "  convert FILE      convert an old-format (260-byte) file in place, unless its values\n"
    "                    show it is no settings file\n"
    "  diff A B          compare two settings files: one line per setting that differs, by\n"
    "                    its name and unit, A -> B, then each map cell that differs, in the\n"
    "                    language of Setup.ini; exit 0 the same, 1 different, 2 trouble\n"
    "  report FILE OUT   write the installation report of the settings file as a PDF (A4,\n"
    "                    in the language and with the workshop name of Setup.ini); a\n"
    "                    setting the file does not hold is reported as absent; OUT is\n"
    "                    only replaced once the report is complete, and a device\n"
    "                    (/dev/null) is written as itself\n"
    "\n"
    "Options:\n"
    "  --key TEXT        cipher key (1 to 56 characters), in place of that of Setup.ini\n"
    "  --setup FILE      the Setup.ini to read, in place of the one looked up\n"
    "  --force           encode such an INI text even so, with the problems as warnings\n"
    "  --help            show this text\n"
    "  --version         print the version and exit\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 cannot open, 3 wrong format for the command,\n"
    "4 damaged, 5 the program would refuse to load or convert the file,\n"
    "6 write error (file or output), 7 unusable key, 8 file too large,\n"
    "9 INI text refused by encode; diff: 0 same, 1 different, 2 trouble.\n"
    "\n"
    "Setup.ini: the one given with --setup, else the one OX700S_SETUP_INI names, else the\n"
    "programs' own (beside them, or the user's), as the programs look it up. Every command\n"
    "takes the key from its [Security] SettingsFileKey (else the default key), and diff and\n"
    "report its language and workshop name. A file given with --setup must be readable; a\n"
    "file found otherwise may be absent, not unreadable.\n"
    "No command writes over a file it reads.\n";

int fail(int code, const std::string& message)
{
    std::cerr << "md4: " << message << '\n';
    return code;
}

// Where the key came from, for the message of a file that does not decipher with it.
std::string g_keySource = "the default key";

int exitFor(const SettingsFileResult& r, const std::string& path)
{
    switch (r.status) {
    case SettingsFileResult::Ok:
        return ExitOk;
    case SettingsFileResult::CannotOpen:
        return fail(ExitCannotOpen, "cannot open " + path);
    case SettingsFileResult::Damaged:
        return fail(ExitDamaged, path + ": incorrect format or file is damaged (" + r.message +
                                     "), or it was made with another key than " + g_keySource);
    case SettingsFileResult::Refused:
        return fail(ExitUnloadable, r.message);
    case SettingsFileResult::WriteError:
        return fail(ExitWrite, r.message);
    case SettingsFileResult::InvalidKey:
        return fail(ExitKey, r.message);
    case SettingsFileResult::TooLarge:
        return fail(ExitTooLarge, r.message);
    }
    return ExitUsage;
}

// "FILE:LINE: what", or "FILE: what" for the text as a whole.
std::string located(const std::string& path, const SettingsProblem& p)
{
    return path + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " + p.text();
}

// Reads a current-format file and deciphers it; old-format files are refused. The file is
// opened once: a FIFO gives its bytes to the first reader only, and a second open would
// wait for a writer that has gone.
int readText(const std::string& path, const std::string& key, std::string& text)
{
    std::error_code ec;
    if (std::filesystem::is_directory(NativeFile::Path(path), ec))
        return fail(ExitCannotOpen, "cannot open " + path + ": it is a folder");
    std::string bytes;
    std::string error;
    switch (IniFile::ReadFile(path, bytes, &error)) {
    case IniFile::ReadStatus::Ok:
        break;
    case IniFile::ReadStatus::TooLarge:
        return fail(ExitTooLarge, error);
    case IniFile::ReadStatus::CannotOpen:
    case IniFile::ReadStatus::ReadError:
        // The system's reason, after the path the message starts with.
        return fail(
            ExitCannotOpen,
            "cannot open " + path +
                (error.rfind(':') == std::string::npos ? "" : error.substr(error.rfind(':'))));
    }
    if (bytes.size() == SettingsFile::OldFormatSize)
        return fail(ExitForeign, path + " is an old-format file; convert it first (md4 convert)");
    return exitFor(SettingsFile::decipher({bytes.begin(), bytes.end()}, key, text), path);
}

// Standard output, once everything is written to it: a full disk or a closed pipe is a
// failure like any other, not a silent success.
int finishOutput()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && (std::cout << std::flush);
    if (flushed && !std::ferror(stdout))
        return ExitOk;
    return fail(ExitWrite, std::string("cannot write the output: ") +
                               (errno ? std::strerror(errno) : "write error"));
}

const ParameterInfo* infoOf(std::string_view key)
{
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    return FindParameter(key);
}

std::string unitOf(std::string_view key)
{
    const ParameterInfo* info = infoOf(key);
    return info ? std::string(info->unit) : std::string();
}

// What the screens show for a stored value, and the setting's name, where they differ
// from the stored number: "= 2.0 mm (nozzle diameter)".
std::string shownBeside(std::string_view key, long long stored)
{
    const ParameterInfo* info = infoOf(key);
    if (!info)
        return {};
    const ShownValue shown = ShowStored(*info, stored);
    std::string text;
    if (shown.word || shown.value != std::to_string(stored))
        text = " = " + shown.value + (shown.unit.empty() ? "" : " " + shown.unit);
    return text + " (" + std::string(SettingName(*info)) + ")";
}

int show(const std::string& path, const std::string& key)
{
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    const IniFile ini = IniFile::Parse(text);
    const std::vector<SettingsProblem> problems = SettingsFile::textProblems(text);

    std::printf("%s\n", path.c_str());
    if (text.empty())
        std::printf("The file is empty: it holds no settings.\n");
    const char* section = "";
    for (const SettingsFile::Field& f : SettingsFile::fields()) {
        if (std::string_view(section) != f.section) {
            section = f.section;
            std::printf("[%s]\n", section);
        }
        const std::string unit = unitOf(f.key);
        const auto stored = ini.ReadString(f.section, f.key);
        if (!stored) {
            std::printf("  %-36s %6s (absent: the ECU value is kept)\n", f.key, "-");
            continue;
        }
        const auto read = IniFile::ParseInteger(*stored);
        if (!read) {
            std::printf("  %-36s %6s (not a number)\n", f.key, "?");
            continue;
        }
        const bool becomes119 =
            f.offset == offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Overlapping_Time) && *read == 0;
        // A value no screen shows has no unit the program knows; say so rather than leave a
        // blank that reads like a forgotten one.
        std::printf("  %-36s %6lld %s%s%s\n", f.key, *read,
                    unit.empty() ? "(raw value: no screen shows it)" : unit.c_str(),
                    shownBeside(f.key, *read).c_str(), becomes119 ? " (loads as 119)" : "");
    }
    if (const auto map = ini.ReadString("CALLIBRATION", "Map")) {
        // Cells as written: "?" for a piece that is no number, "-" for one the map lacks.
        const std::vector<std::string_view> pieces = SettingsFile::mapPieces(*map);
        // Headed as the calibration screen heads it: a row per millisecond of petrol
        // injection time, a column per thousand rpm.
        std::printf("Map [%s], petrol injection time by engine speed:\n        ",
                    unitOf("Map").c_str());
        for (int c = 0; c < SettingsFile::MapColumns; ++c)
            std::printf(" %5d rpm", (c + 1) * 1000);
        std::printf("\n");
        for (int r = 0; r < SettingsFile::MapRows; ++r) {
            std::printf("  %2d ms:", r + 1);
            for (int c = 0; c < SettingsFile::MapColumns; ++c) {
                const size_t cell = size_t(r * SettingsFile::MapColumns + c);
                const auto value =
                    cell < pieces.size() ? IniFile::ParseInteger(pieces[cell]) : std::nullopt;
                if (value)
                    std::printf(" %9lld", *value);
                else
                    std::printf(" %9s", cell < pieces.size() ? "?" : "-");
            }
            std::printf("\n");
        }
    }
    if (!problems.empty()) {
        std::printf("The program refuses to load this file:\n");
        for (const SettingsProblem& p : problems)
            std::printf("  %s\n", located(path, p).c_str());
    }
    if (const int code = finishOutput(); code != ExitOk)
        return code;
    if (!problems.empty())
        return fail(ExitUnloadable, path + ": the program refuses to load it (" +
                                        std::to_string(problems.size()) + " problem" +
                                        (problems.size() == 1 ? "" : "s") + ")");
    return ExitOk;
}

int decode(const std::string& path, const std::string& key)
{
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    std::cout << text;
    return finishOutput();
}

int encode(const std::string& iniPath, const std::string& path, const std::string& key, bool force,
           const std::string& setupPath)
{
    if (const std::string why = ToolOutput::OverInput(path, {iniPath, setupPath}); !why.empty())
        return fail(ExitUsage, why);
    std::string text;
    std::string error;
    switch (IniFile::ReadFile(iniPath, text, &error)) {
    case IniFile::ReadStatus::Ok:
        break;
    case IniFile::ReadStatus::TooLarge:
        return fail(ExitTooLarge, error);
    case IniFile::ReadStatus::CannotOpen:
    case IniFile::ReadStatus::ReadError:
        return fail(ExitCannotOpen, "cannot open " + iniPath);
    }
    const std::vector<SettingsProblem> problems = SettingsFile::textProblems(text);
    for (const SettingsProblem& p : problems)
        std::cerr << "md4: " << (force ? "warning: " : "") << located(iniPath, p) << '\n';
    if (!problems.empty() && !force)
        return fail(ExitRefused, iniPath + ": not encoded (" + std::to_string(problems.size()) +
                                     " problem" + (problems.size() == 1 ? "" : "s") +
                                     "); --force encodes it even so");
    std::vector<uint8_t> data;
    if (const auto r = SettingsFile::encipher(text, key, data); !r.ok())
        return exitFor(r, path);
    return exitFor(SettingsFile::writeFile(path, data), path);
}

int convert(const std::string& path, const std::string& key)
{
    // Converted in place: read, then written through a rename, which only a file allows.
    std::error_code ec;
    const auto status = std::filesystem::status(NativeFile::Path(path), ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return fail(ExitCannotOpen, "cannot convert " + path + ": it is not a file");
    const SettingsFile::FileClass kind = SettingsFile::classify(path);
    if (kind.kind == SettingsFile::FileClass::Unreadable)
        return fail(ExitCannotOpen, "cannot open " + path + ": " + kind.why);
    if (kind.kind == SettingsFile::FileClass::CurrentFormat)
        return fail(ExitForeign, path + " is not an old-format file (it is not 260 bytes long)");
    return exitFor(SettingsFile::convert(path, key), path);
}

// The program's messages in the language of Setup.ini, from the catalogues built in.
class Messages
{
public:
    explicit Messages(const std::string& language) : m_language(language)
    {
        if (language != SetupKeys::DefaultLanguage)
            m_catalogue =
                MoCatalogue::fromBytes(EmbeddedCatalogue(language + '/' + std::string(DomainFile)));
    }
    std::string operator()(std::string_view text) const
    {
        return m_catalogue ? m_catalogue->translate(text) : std::string(text);
    }
    // Names start with a capital on a line of their own, as in the program's lists.
    std::string Name(std::string_view text) const
    {
        std::string name = (*this)(text);
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
            name[0] = char(name[0] - 'a' + 'A');
        return name;
    }
    // A number with the decimal separator of the language: English writes a point, the
    // others a comma; a word is translated.
    std::string Value(const std::string& value, bool word) const
    {
        if (word)
            return (*this)(value);
        std::string text = value;
        if (m_language != SetupKeys::DefaultLanguage)
            for (char& c : text)
                if (c == '.')
                    c = ',';
        return text;
    }

private:
    std::string m_language;
    std::optional<MoCatalogue> m_catalogue;
};

// A settings file as the block it loads into (over the defaults, for keys it lacks).
int readBlock(const std::string& path, const std::string& key, CONTROLLER_BLOCK& block)
{
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    block = CONTROLLER_DATA().Block();
    const SettingsFileResult r = SettingsFile::applyIniText(text, block);
    if (r.status == SettingsFileResult::Refused)
        for (const SettingsProblem& p : r.problems)
            std::cerr << "md4: " << located(path, p) << '\n';
    return exitFor(r, path);
}

// What diff answered, once it ran.
std::optional<int> g_diffAnswer;

// The command word: the first argument that is neither an option nor an option's value.
std::string commandOf(const std::vector<std::string>& given)
{
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--key" || given[i] == "--setup")
            ++i;
        else if (given[i].rfind("--", 0) != 0)
            return given[i];
    }
    return {};
}

int diff(const std::string& a, const std::string& b, const std::string& key,
         const std::string& language)
{
    CONTROLLER_BLOCK first{};
    CONTROLLER_BLOCK second{};
    if (readBlock(a, key, first) != ExitOk)
        return DiffTrouble;
    // One file by two names is read once: a FIFO would not give its bytes twice.
    if (IniFile::SameFile(a, b))
        second = first;
    else if (readBlock(b, key, second) != ExitOk)
        return DiffTrouble;
    const Messages tr(language);
    const std::vector<VisitRules::Difference> differences = VisitRules::Compare(first, second);
    for (const VisitRules::Difference& d : differences) {
        std::string name;
        if (d.cell < 0) {
            name = tr.Name(d.name);
        } else {
            name = tr.Name(VisitRules::MapCellPattern);
            const int row = d.cell / CONTROLLER_DATA::MapColumns;
            const int column = d.cell % CONTROLLER_DATA::MapColumns;
            name.replace(name.find("%1"), 2, std::to_string(row + 1));
            name.replace(name.find("%2"), 2, std::to_string((column + 1) * 1000));
        }
        const std::string unit = d.unit.empty() ? std::string() : " (" + tr(d.unit) + ")";
        std::printf("%s%s: %s \u2192 %s\n", name.c_str(), unit.c_str(),
                    tr.Value(d.before, d.words).c_str(), tr.Value(d.after, d.words).c_str());
    }
    if (finishOutput() != ExitOk)
        return DiffTrouble;
    return differences.empty() ? DiffSame : DiffDifferent;
}

// The block offsets of the settings the text does not hold: the keys it lacks, and the
// settings no settings file holds (the injector timings). The report says they are absent,
// as show does, where the block would give them as 0.
std::vector<uint16_t> absentOffsets(std::string_view text)
{
    const IniFile ini = IniFile::Parse(text);
    std::vector<bool> held(sizeof(CONTROLLER_BLOCK), false);
    for (const SettingsFile::Field& f : SettingsFile::fields())
        if (ini.ReadString(f.section, f.key))
            for (size_t i = 0; i < f.width; ++i)
                held[f.offset + i] = true;
    std::vector<uint16_t> absent;
    for (const ParameterInfo& info : ParameterCatalogue()) {
        // The map is always there: a text without it is refused.
        const bool map = info.offset >= SettingsFile::MapOffset &&
                         info.offset < SettingsFile::MapOffset + sizeof(CONTROLLER_BLOCK::Map);
        if ((info.path.a != 1 && info.path.a != 2) || map)
            continue;
        for (size_t i = 0; i < info.width; ++i)
            if (info.offset + i >= held.size() || !held[info.offset + i]) {
                absent.push_back(info.offset);
                break;
            }
    }
    return absent;
}

int report(const std::string& path, const std::string& out, const std::string& key,
           const IniFile& setup, const std::string& setupPath)
{
    if (const std::string why = ToolOutput::OverInput(out, {path, setupPath}); !why.empty())
        return fail(ExitUsage, why);
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    CONTROLLER_BLOCK block{};
    if (const auto r = SettingsFile::applyIniText(text, block); !r.ok())
        return exitFor(r, path);
    Md4Report::Settings settings;
    settings.language = setup.ReadString(SetupKeys::Language.section, SetupKeys::Language.name,
                                         SetupKeys::DefaultLanguage);
    settings.workshop =
        setup.ReadString(SetupKeys::WorkshopName.section, SetupKeys::WorkshopName.name, "");
    settings.absent = absentOffsets(text);
    std::string error;
    if (!Md4Report::Write(path, block, out, settings, &error))
        return fail(ExitWrite, error);
    return ExitOk;
}

int run(const std::vector<std::string>& given)
{
    std::optional<std::string> keyGiven;
    std::string setupGiven;
    bool force = false;
    std::vector<std::string> args;
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& a = given[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return ExitOk;
        }
        if (a == "--version") {
            std::cout << "md4 " << OxVersion::Text << '\n';
            return ExitOk;
        }
        if (a == "--force") {
            force = true;
        } else if (a == "--key") {
            if (i + 1 >= given.size())
                return fail(ExitUsage, "--key needs a value");
            keyGiven = given[++i];
        } else if (a == "--setup") {
            if (i + 1 >= given.size())
                return fail(ExitUsage, "--setup needs a file");
            setupGiven = given[++i];
            if (setupGiven.empty())
                return fail(ExitUsage, "--setup needs a file");
        } else if (a.rfind("--key=", 0) == 0) {
            keyGiven = a.substr(6);
        } else {
            args.push_back(a);
        }
    }
    if (keyGiven && (keyGiven->empty() || keyGiven->size() > 56))
        return fail(ExitKey, "the key must be between 1 and 56 characters");
    if (args.empty()) {
        std::cerr << kUsage;
        return ExitUsage;
    }

    // One Setup.ini for every command and every use: the key, the language, the workshop.
    const SetupLookup::Found found = SetupLookup::Find(setupGiven);
    std::string setupText;
    std::string error;
    switch (SetupLookup::Read(found, setupText, error)) {
    case IniFile::ReadStatus::Ok:
        break;
    case IniFile::ReadStatus::TooLarge:
        return fail(ExitTooLarge, error);
    case IniFile::ReadStatus::CannotOpen:
    case IniFile::ReadStatus::ReadError:
        return fail(ExitCannotOpen, error);
    }
    const IniFile setup = IniFile::Parse(setupText);
    std::string key = keyGiven.value_or(SettingsFile::keyFromSetup(setup));
    if (keyGiven)
        g_keySource = "the one given with --key";
    else if (setup
                 .ReadString(SetupKeys::SettingsFileKey.section, SetupKeys::SettingsFileKey.name,
                             "")
                 .empty())
        g_keySource = "the default key (" + found.path + ", " + found.Describe() +
                      (setupText.empty() ? ", is absent or empty)" : ", names none)");
    else
        g_keySource = "the key of " + found.path + " (" + found.Describe() + ")";
    if (key.empty() || key.size() > 56)
        return fail(ExitKey, "the key of " + found.path + " must be between 1 and 56 characters");

    const std::string& command = args[0];
    if (command == "show" && args.size() == 2)
        return show(args[1], key);
    if (command == "decode" && args.size() == 2)
        return decode(args[1], key);
    if (command == "encode" && args.size() == 3)
        return encode(args[1], args[2], key, force, found.path);
    if (command == "convert" && args.size() == 2)
        return convert(args[1], key);
    if (command == "diff" && args.size() == 3)
        return *(g_diffAnswer =
                     diff(args[1], args[2], key,
                          setup.ReadString(SetupKeys::Language.section, SetupKeys::Language.name,
                                           SetupKeys::DefaultLanguage)));
    if (command == "report" && args.size() == 3)
        return report(args[1], args[2], key, setup, found.path);
    std::cerr << "md4: unknown command or wrong number of arguments\n" << kUsage;
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // File names as UTF-8 on every system; output as bytes, so decode writes the file's text.
    NativeFile::UseBinaryStandardOutput();
    NativeFile::WritesPastTheSizeLimitFail();
    const std::vector<std::string> given = NativeFile::Arguments(argc, argv);
    const int code = run(given);
    // diff has three answers only: any trouble before it could compare, even in the options
    // or the count of files, is the third.
    if (g_diffAnswer)
        return *g_diffAnswer;
    return code != ExitOk && commandOf(given) == "diff" ? DiffTrouble : code;
}
