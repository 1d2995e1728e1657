// md4: look into and produce vehicle settings files from the command line.

#include "i18n/IniFile.h"
#include "model/ParameterCatalogue.h"
#include "transfer/SettingsFile.h"

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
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
    ExitWrite = 6,
    ExitKey = 7,
};

constexpr const char* kUsage =
    "Usage: md4 [--key TEXT | --setup SETUP_INI] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  show FILE         list every stored value by name with its unit, the map as a table\n"
    "  decode FILE       print the settings file's INI text\n"
    "  encode INI FILE   encipher an INI text into a settings file (replacing FILE)\n"
    "  convert FILE      convert an old-format (260-byte) file in place\n"
    "\n"
    "Options:\n"
    "  --key TEXT        cipher key (1 to 56 characters); default: the program's default key\n"
    "  --setup FILE      take the key from [Security] SettingsFileKey of that Setup.ini,\n"
    "                    as the calibration program does\n"
    "  --help            show this text\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 cannot open, 3 wrong format for the command,\n"
    "4 damaged, 5 conversion error in the map, 6 write error, 7 unusable key.\n";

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
    std::fflush(stdout);
    return exitFor(applied, path);
}

int decode(const std::string& path, const std::string& key)
{
    std::string text;
    if (const int code = readText(path, key, text); code != ExitOk)
        return code;
    std::cout << text << std::flush;
    return ExitOk;
}

int encode(const std::string& iniPath, const std::string& path, const std::string& key)
{
    std::ifstream in(iniPath, std::ios::binary);
    if (!in)
        return fail(ExitCannotOpen, "cannot open " + iniPath);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> data;
    if (const auto r = SettingsFile::encipher(text.str(), key, data); !r.ok())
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
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return ExitOk;
        }
        if (a == "--key") {
            if (i + 1 >= argc)
                return fail(ExitUsage, "--key needs a value");
            key = argv[++i];
        } else if (a == "--setup") {
            if (i + 1 >= argc)
                return fail(ExitUsage, "--setup needs a file");
            bool existed = false;
            const IniFile setup = IniFile::Load(argv[++i], &existed);
            if (!existed)
                return fail(ExitCannotOpen, std::string("cannot open ") + argv[i]);
            key = SettingsFile::keyFromSetup(setup);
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
        return encode(args[1], args[2], key);
    if (command == "convert" && args.size() == 2)
        return convert(args[1], key);
    std::cerr << "md4: unknown command or wrong number of arguments\n" << kUsage;
    return ExitUsage;
}
