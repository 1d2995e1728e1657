// cp4: turns an S-record text into a firmware file for the loader, and back.

#include "i18n/IniFile.h"
#include "loader/FirmwareFile.h"
#include "loader/FirmwareText.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderTexts.h"
#include "ox/Version.h"
#include "runtime/SetupIni.h"

#include <QCoreApplication>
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
    "encode  enciphers an S-record text into a firmware file for RXFlash; a text the\n"
    "        loader would refuse (no data record, data records after an empty line, a\n"
    "        damaged record, a line longer than 514 characters) is refused here too\n"
    "decode  deciphers a firmware file and writes its text to SREC_TEXT, or to standard\n"
    "        output\n"
    "\n"
    "A file written is replaced whole or not at all.\n"
    "The key and IV are the loader's, from section [Loader] of Setup.ini (the file both\n"
    "programs use, or the one given with --setup); without them the built-in defaults.\n"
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
    return std::filesystem::is_directory(path, ec);
}

// Whole file, or an error text.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    if (isFolder(path)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(readErrno);
        return false;
    }
    return true;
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

Exit encode(const LoaderSettings& settings, const std::string& textPath, const std::string& outPath)
{
    TMemoryStream text;
    std::string error;
    if (!readFile(textPath, text, error))
        return fail(error);
    const FirmwareCheck check = CheckFirmwareText(text);
    if (!check.Accepted())
        return fail(textPath + ": " + LoaderTexts::Refusal(LoaderTexts::Language::English, check));
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, settings);
    TMemoryStream ciphered;
    cipher.EncStream(text, ciphered);
    cipher.Burn();
    return writeFile(outPath, asText(ciphered));
}

Exit decode(const LoaderSettings& settings, const std::string& path, const std::string& outPath)
{
    if (!outPath.empty() && isFolder(outPath))
        return fail("cannot write " + outPath + ": it is a folder");
    TMemoryStream ciphered;
    std::string error;
    if (!readFile(path, ciphered, error))
        return fail(error);
    TMemoryStream text;
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, settings);
    const bool deciphered = DecipherFirmware(cipher, ciphered, text);
    cipher.Burn();
    if (!deciphered)
        return fail(path + " cannot be deciphered with the loader's key");
    if (!outPath.empty())
        return writeFile(outPath, asText(text));
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0)
        return fail(std::string("cannot write standard output: ") + std::strerror(errno));
    return Exit::Ok;
}

Exit run(std::vector<std::string> args)
{
    std::string setupPath;
    if (args.size() >= 2 && args[0] == "--setup") {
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
    if (setupPath.empty())
        setupPath = SetupIniPath().toStdString();
    const LoaderSettings settings = LoaderSettings::Load(setupPath);
    if (encoding)
        return encode(settings, args[1], args[2]);
    return decode(settings, args[1], args.size() == 3 ? args[2] : std::string());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return code(run(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::exception& e) {
        // Out of memory for a huge file, and the like: still a message and an exit status.
        std::cerr << "cp4: " << e.what() << '\n';
        return code(Exit::Failed);
    }
}
