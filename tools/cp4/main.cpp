// cp4: turns an S-record text into a firmware file for the loader, and back.

#include "i18n/IniFile.h"
#include "i18n/NativeFile.h"
#include "i18n/SetupLookup.h"
#include "i18n/ToolOutput.h"
#include "loader/FirmwareFile.h"
#include "loader/FirmwareText.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderTexts.h"
#include "ox/Version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Exit : int
{
    Ok = 0,
    Failed = 1,
    Usage = 2,
};

const char* HelpText =
    "Usage: cp4 [--setup SETUP_INI] encode SREC_TEXT FIRMWARE.cp4\n"
    "       cp4 [--setup SETUP_INI] decode FIRMWARE.cp4 [SREC_TEXT]\n"
    "       cp4 --help | --version\n"
    "\n"
    "encode  enciphers an S-record text into a firmware file for RXFlash\n"
    "decode  deciphers a firmware file and writes its text to SREC_TEXT, or to standard\n"
    "        output\n"
    "\n"
    "Both take only a text RXFlash would program, and refuse any other naming its first\n"
    "faulty line: every line must be an S0, S1, S2, S5, S6, S8 or S9 record with a correct\n"
    "checksum and nothing else on it, lines end with LF or CRLF (the last line may end\n"
    "without one), empty lines only close the text, and at least one S1 or S2 record\n"
    "holds data. A file larger than any firmware file can be is refused unread.\n"
    "\n"
    "A file written is replaced whole or not at all, and never one the command reads.\n"
    "The key and IV are the loader's, from section [Loader] of Setup.ini: the one given\n"
    "with --setup (which must be readable), else the one OX700S_SETUP_INI names, else the\n"
    "programs' own (beside them, or the user's); without them the built-in defaults.\n"
    "Exit status: 0 done, 1 a file could not be read, written, deciphered or is refused,\n"
    "2 usage.\n";

int code(Exit exit)
{
    return static_cast<int>(exit);
}

Exit fail(const std::string& message)
{
    std::cerr << "cp4: " << message << '\n';
    return Exit::Failed;
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(NativeFile::Path(path), ec);
}

// Through a temporary file beside the target and a rename, so that an interrupted write
// never leaves a cut file in place of the old one.
Exit writeFile(const std::string& path, std::string_view data)
{
    if (isFolder(path))
        return fail("cannot write " + path + ": it is a folder");
    std::string error;
    if (!IniFile::WriteFileAtomically(path, data, &error))
        return fail(error);
    return Exit::Ok;
}

std::string_view asText(const TMemoryStream& stream)
{
    return {reinterpret_cast<const char*>(stream.data()), stream.size()};
}

std::string refusal(const std::string& path, const FirmwareCheck& check)
{
    return path + ": " + LoaderTexts::Refusal(LoaderTexts::Language::English, check);
}

// Read whole before anything is written, but a firmware file in place of its own text (or
// of the Setup.ini read) is a mistake to say, not a file to lose.
Exit refuseOverInput(const std::string& outPath, const std::vector<std::string>& inputs)
{
    const std::string why = ToolOutput::OverInput(outPath, inputs);
    return why.empty() ? Exit::Ok : fail(why);
}

Exit encode(const LoaderSettings& settings, const std::string& textPath, const std::string& outPath,
            const std::string& setupPath)
{
    if (refuseOverInput(outPath, {textPath, setupPath}) != Exit::Ok)
        return Exit::Failed;
    TMemoryStream text;
    std::string error;
    if (ReadFirmwareFile(textPath, text, error) != FirmwareRead::Ok)
        return fail(error);
    TMemoryStream ciphered;
    if (const FirmwareCheck check = SealFirmware(text, settings, ciphered); !check.Accepted())
        return fail(refusal(textPath, check));
    return writeFile(outPath, asText(ciphered));
}

Exit decode(const LoaderSettings& settings, const std::string& path, const std::string& outPath,
            const std::string& setupPath)
{
    if (!outPath.empty() && isFolder(outPath))
        return fail("cannot write " + outPath + ": it is a folder");
    if (!outPath.empty() && refuseOverInput(outPath, {path, setupPath}) != Exit::Ok)
        return Exit::Failed;
    TMemoryStream ciphered;
    std::string error;
    if (ReadFirmwareFile(path, ciphered, error) != FirmwareRead::Ok)
        return fail(error);
    TMemoryStream text;
    const FirmwareOpening opening = OpenFirmware(ciphered, settings, text);
    if (opening.status == FirmwareOpening::Status::NotDeciphered)
        return fail(path + " cannot be deciphered with the loader's key");
    if (opening.status == FirmwareOpening::Status::Refused)
        return fail(refusal(path, opening.check));
    if (!outPath.empty())
        return writeFile(outPath, asText(text));
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0)
        return fail(std::string("cannot write standard output: ") + std::strerror(errno));
    return Exit::Ok;
}

// The loader settings of Setup.ini, looked up as every program and tool looks it up. A
// file named on purpose must be there, and none found may be unreadable: the built-in key
// in its place would give a file the user's loader cannot read.
bool loadSettings(const SetupLookup::Found& setup, LoaderSettings& settings)
{
    std::string text;
    std::string error;
    if (SetupLookup::Read(setup, text, error) != IniFile::ReadStatus::Ok) {
        fail(error + "; the built-in key is not used in its place");
        return false;
    }
    settings = LoaderSettings::FromIni(IniFile::Parse(text));
    return true;
}

Exit run(std::vector<std::string> args)
{
    std::string setupPath;
    const bool setupGiven = args.size() >= 2 && args[0] == "--setup";
    if (setupGiven) {
        setupPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << HelpText;
        return Exit::Ok;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "cp4 " << OxVersion::Text << '\n';
        return Exit::Ok;
    }
    const bool encoding = args.size() == 3 && args[0] == "encode";
    const bool decoding = (args.size() == 2 || args.size() == 3) && args[0] == "decode";
    if (!encoding && !decoding) {
        std::cerr << HelpText;
        return Exit::Usage;
    }
    const SetupLookup::Found setup = SetupLookup::Find(setupPath);
    LoaderSettings settings;
    if (!loadSettings(setup, settings))
        return Exit::Failed;
    if (encoding)
        return encode(settings, args[1], args[2], setup.path);
    return decode(settings, args[1], args.size() == 3 ? args[2] : std::string(), setup.path);
}

} // namespace

int main(int argc, char** argv)
{
    // File names as UTF-8 on every system; output as bytes, so decode writes the file's text.
    NativeFile::UseBinaryStandardOutput();
    NativeFile::WritesPastTheSizeLimitFail();
    try {
        return code(run(NativeFile::Arguments(argc, argv)));
    } catch (const std::exception& e) {
        // Out of memory for a huge file, and the like: still a message and an exit status.
        std::cerr << "cp4: " << e.what() << '\n';
        return code(Exit::Failed);
    }
}
