// md4: look into and produce vehicle settings files from the command line.

#include "i18n/IniFile.h"
#include "model/ParameterCatalogue.h"
#include "Report.h"
#include "ox/Version.h"
#include "transfer/SettingsFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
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
    ExitConversion = 5, // deciphers, but the Map holds a piece that is not an integer
    ExitWrite = 6,      // the file or the output could not be written
    ExitKey = 7,
    ExitTooLarge = 8,
    ExitRefused = 9, // encode: the INI text has keys or values a settings file cannot hold
};

constexpr const char* kUsage =
    "Usage: md4 [--key TEXT | --setup SETUP_INI] [--force] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  show FILE         list every stored value by name with its unit, the map as a table\n"
    "  decode FILE       print the settings file's INI text\n"
    "  encode INI FILE   encipher an INI text into a settings file (replacing FILE); an\n"
    "                    INI text with unknown keys, values that are not numbers or do\n"
    "                    not fit, or lines that are not keys is refused, each problem\n"
    "                    named with its line\n"
    "  convert FILE      convert an old-format (260-byte) file in place\n"
    "  report FILE OUT   write the installation report of the settings file as a PDF (A4,\n"
    "                    in the language and with the workshop name of Setup.ini); OUT is\n"
    "                    only replaced once the report is complete\n"
    "\n"
    "Options:\n"
    "  --key TEXT        cipher key (1 to 56 characters); default: the program's default key\n"
    "  --setup FILE      take the key from [Security] SettingsFileKey of that Setup.ini,\n"
    "                    as the calibration program does\n"
    "  --force           encode such an INI text even so, with the problems as warnings\n"
    "  --help            show this text\n"
    "  --version         print the version and exit\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 cannot open, 3 wrong format for the command,\n"
    "4 damaged, 5 conversion error in the map, 6 write error (file or output),\n"
    "7 unusable key, 8 file too large, 9 INI text refused by encode.\n";

int fail(int code, const std::string& message)
{
    std::cerr << "md4: " << message << '\n';
    return code;
}

int exitFor(const SettingsFileResult& r, const std::string& path)
{
    switch (r.status) {
    case SettingsFileResult::Ok:
        return ExitOk;
    case SettingsFileResult::CannotOpen:
        return fail(ExitCannotOpen, "cannot open " + path);
    case SettingsFileResult::Damaged:
        return fail(ExitDamaged,
                    path + ": incorrect format or file is damaged (" + r.message + ")");
    case SettingsFileResult::ConversionError:
        return fail(ExitConversion, path + ": " + r.message);
    case SettingsFileResult::WriteError:
        return fail(ExitWrite, r.message);
    case SettingsFileResult::InvalidKey:
        return fail(ExitKey, r.message);
    case SettingsFileResult::TooLarge:
        return fail(ExitTooLarge, r.message);
    }
    return ExitUsage;
}

// Reads a current-format file and deciphers it; old-format files are refused.
int readText(const std::string& path, const std::string& key, std::string& text)
{
    const int kind = SettingsFile::classify(path);
    if (kind == 0)
        return fail(ExitCannotOpen, "cannot open " + path);
    if (kind == 2)
        return fail(ExitForeign, path + " is an old-format file; convert it first (md4 convert)");
    std::vector<uint8_t> data;
    if (const auto r = SettingsFile::readFile(path, data); !r.ok())
        return exitFor(r, path);
    return exitFor(SettingsFile::decipher(data, key, text), path);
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

std::string unitOf(std::string_view key)
{
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    const ParameterInfo* info = FindParameter(key);
    return info ? std::string(info->unit) : std::string();
}

int show(const std::string& path, const std::string& key)
{
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    const IniFile ini = IniFile::Parse(text);
    CONTROLLER_BLOCK block{};
    const SettingsFileResult applied = SettingsFile::applyIniText(text, block);

    std::printf("%s\n", path.c_str());
    if (text.empty())
        std::printf("The file is empty: it holds no settings. Loading it keeps every value,\n"
                    "except that every map cell becomes 100 and an overlapping time of 0 "
                    "becomes 119.\n");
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
            std::printf("  %-36s %6s (not an integer: the ECU value is kept)\n", f.key, "?");
            continue;
        }
        // As loading stores it: a value that does not fit keeps its low bits.
        const unsigned value = unsigned(*read) & (f.width == 1 ? 0xffu : 0xffffu);
        const bool becomes119 =
            f.offset == offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Overlapping_Time) && value == 0;
        std::printf("  %-36s %6u %s%s\n", f.key, value, unit.c_str(),
                    becomes119 ? " (loads as 119)" : "");
    }
    if (!ini.ReadString("CALLIBRATION", "Map"))
        std::printf("Map absent: every cell loads as 100\n");
    std::printf("Map [%s], rows by columns:\n     ", unitOf("Map").c_str());
    for (int c = 0; c < SettingsFile::MapColumns; ++c)
        std::printf(" %6d", c + 1);
    std::printf("\n");
    for (int r = 0; r < SettingsFile::MapRows; ++r) {
        std::printf("  %2d:", r + 1);
        for (int c = 0; c < SettingsFile::MapColumns; ++c)
            std::printf(" %6u", unsigned(block.Map[r * SettingsFile::MapColumns + c]));
        std::printf("\n");
    }
    if (const int code = finishOutput(); code != ExitOk)
        return code;
    return exitFor(applied, path);
}

int decode(const std::string& path, const std::string& key)
{
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    std::cout << text;
    return finishOutput();
}

// The keys a settings file may hold, each with what it takes: the width in bytes of its
// field, or 0 for the map. A key is known when saving or converting writes it.
IniFile settingsKeys()
{
    IniFile keys;
    const std::vector<uint8_t> record(SettingsFile::OldFormatSize, 0);
    IniFile::Scan(SettingsFile::oldRecordIniText(record), [&](const IniFile::ScannedLine& line) {
        if (line.kind == IniFile::ScannedLine::Entry)
            keys.WriteInteger(line.section, line.key, 1); // written by converting, never read
    });
    for (const SettingsFile::Field& f : SettingsFile::fields())
        keys.WriteInteger(f.section, f.key, f.width);
    keys.WriteInteger("CALLIBRATION", "Map", 0);
    return keys;
}

struct Problem
{
    int line; // 0 for the text as a whole
    std::string what;
};

// What keeps an INI text from becoming the settings file its writer meant.
std::vector<Problem> iniProblems(std::string_view text)
{
    const IniFile keys = settingsKeys();
    std::vector<Problem> problems;
    auto problem = [&](int line, const std::string& what) { problems.push_back({line, what}); };
    bool anyKnown = false;
    IniFile::Scan(text, [&](const IniFile::ScannedLine& line) {
        using Line = IniFile::ScannedLine;
        if (line.kind == Line::Section)
            return;
        if (line.kind == Line::BrokenSection || line.kind == Line::Other) {
            problem(line.number, "'" + std::string(line.text) +
                                     "' is neither a [section] nor a "
                                     "KEY=VALUE line");
            return;
        }
        const std::string key(line.key);
        const long long width =
            line.kind == Line::Orphan ? -1 : keys.ReadInteger(line.section, line.key, -1);
        if (width < 0) {
            problem(line.number,
                    "unknown key '" + key + "'" +
                        (line.kind == Line::Orphan ? std::string(" outside any section")
                                                   : " in [" + std::string(line.section) + "]"));
            return;
        }
        anyKnown = true;
        if (width == 0) {
            std::string_view map = line.value;
            int cells = 0;
            for (size_t comma; (comma = map.find(',')) != std::string_view::npos;) {
                const std::string piece(map.substr(0, comma));
                const auto v = IniFile::ParseInteger(piece);
                if (!v || *v < 0 || *v > 0xFFFF)
                    problem(line.number, "Map cell " + std::to_string(cells + 1) + " '" + piece +
                                             "' is not a number from 0 to 65535");
                ++cells;
                map.remove_prefix(comma + 1);
            }
            if (!map.empty())
                problem(line.number, "Map ends in '" + std::string(map) +
                                         "' without a comma; it would be ignored");
            if (cells != SettingsFile::MapRows * SettingsFile::MapColumns)
                problem(line.number,
                        "Map holds " + std::to_string(cells) + " cells, not " +
                            std::to_string(SettingsFile::MapRows * SettingsFile::MapColumns));
            return;
        }
        const long long limit = width == 1 ? 0xFF : 0xFFFF;
        const auto v = IniFile::ParseInteger(line.value);
        if (!v)
            problem(line.number, key + " value '" + std::string(line.value) + "' is not a number");
        else if (*v < 0 || *v > limit)
            problem(line.number, key + " value " + std::to_string(*v) + " does not fit 0 to " +
                                     std::to_string(limit));
    });
    if (!anyKnown)
        problems.insert(problems.begin(), {0, "the text holds none of the settings keys"});
    return problems;
}

int encode(const std::string& iniPath, const std::string& path, const std::string& key, bool force)
{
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
    const std::vector<Problem> problems = iniProblems(text);
    for (const Problem& p : problems)
        std::cerr << "md4: " << (force ? "warning: " : "") << iniPath
                  << (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) << ": " << p.what
                  << '\n';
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
    const int kind = SettingsFile::classify(path);
    if (kind == 0)
        return fail(ExitCannotOpen, "cannot open " + path);
    if (kind == 1)
        return fail(ExitForeign, path + " is not an old-format file (it is not 260 bytes long)");
    return exitFor(SettingsFile::convert(path, key), path);
}

} // namespace

int main(int argc, char** argv)
{
    std::string key(SettingsFile::DefaultKey);
    std::string setupPath;
    bool force = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
            if (i + 1 >= argc)
                return fail(ExitUsage, "--key needs a value");
            key = argv[++i];
        } else if (a == "--setup") {
            if (i + 1 >= argc)
                return fail(ExitUsage, "--setup needs a file");
            std::string text;
            std::string error;
            const auto read = IniFile::ReadFile(argv[++i], text, &error);
            if (read == IniFile::ReadStatus::TooLarge)
                return fail(ExitTooLarge, error);
            if (read != IniFile::ReadStatus::Ok)
                return fail(ExitCannotOpen, std::string("cannot open ") + argv[i]);
            key = SettingsFile::keyFromSetup(IniFile::Parse(text));
            setupPath = argv[i];
        } else if (a.rfind("--key=", 0) == 0) {
            key = a.substr(6);
        } else {
            args.push_back(a);
        }
    }
    if (key.empty() || key.size() > 56)
        return fail(ExitKey, "the key must be between 1 and 56 characters");
    if (args.empty()) {
        std::cerr << kUsage;
        return ExitUsage;
    }
    const std::string& command = args[0];
    if (command == "show" && args.size() == 2)
        return show(args[1], key);
    if (command == "decode" && args.size() == 2)
        return decode(args[1], key);
    if (command == "encode" && args.size() == 3)
        return encode(args[1], args[2], key, force);
    if (command == "convert" && args.size() == 2)
        return convert(args[1], key);
    if (command == "report" && args.size() == 3) {
        std::string text;
        if (const int code = readText(args[1], key, text); code != ExitOk)
            return code;
        CONTROLLER_BLOCK block{};
        if (const auto r = SettingsFile::applyIniText(text, block); !r.ok())
            return exitFor(r, args[1]);
        std::string error;
        if (!Md4Report::Write(args[1], block, args[2], setupPath, &error))
            return fail(ExitWrite, error);
        return ExitOk;
    }
    std::cerr << "md4: unknown command or wrong number of arguments\n" << kUsage;
    return ExitUsage;
}
