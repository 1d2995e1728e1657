// cp4: turns an S-record text into a firmware file for the loader, and back.

#include "loader/FirmwareFile.h"
#include "loader/LoaderSettings.h"
#include "i18n/SetupIni.h"

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* HelpText =
    "Usage: cp4 [--setup SETUP_INI] encode SREC_TEXT FIRMWARE.cp4\n"
    "       cp4 [--setup SETUP_INI] decode FIRMWARE.cp4\n"
    "\n"
    "encode  enciphers an S-record text into a firmware file for RXFlash\n"
    "decode  deciphers a firmware file and writes its text to standard output\n"
    "\n"
    "The key and IV are the loader's, from section [Loader] of Setup.ini (the file both\n"
    "programs use, or the one given with --setup); without them the built-in defaults.\n"
    "Exit status: 0 done, 1 a file could not be read, written or deciphered, 2 usage.\n";

bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int encode(const LoaderSettings& settings, const std::string& textPath, const std::string& outPath)
{
    TMemoryStream text;
    if (!readFile(textPath, text)) {
        std::cerr << "cp4: cannot read " << textPath << '\n';
        return ExitFailed;
    }
    if (text.empty()) {
        std::cerr << "cp4: " << textPath << " is empty\n";
        return ExitFailed;
    }
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, settings);
    TMemoryStream ciphered;
    cipher.EncStream(text, ciphered);
    cipher.Burn();
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ciphered.data()),
              static_cast<std::streamsize>(ciphered.size()));
    out.close();
    if (!out) {
        std::cerr << "cp4: cannot write " << outPath << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

int decode(const LoaderSettings& settings, const std::string& path)
{
    TMemoryStream ciphered;
    if (!readFile(path, ciphered)) {
        std::cerr << "cp4: cannot read " << path << '\n';
        return ExitFailed;
    }
    TMemoryStream text;
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, settings);
    const bool deciphered = DecipherFirmware(cipher, ciphered, text);
    cipher.Burn();
    if (!deciphered) {
        std::cerr << "cp4: " << path << " cannot be deciphered with the loader's key\n";
        return ExitFailed;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? ExitOk : ExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string setupPath;
    if (args.size() >= 2 && args[0] == "--setup") {
        setupPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << HelpText;
        return ExitOk;
    }
    if (setupPath.empty())
        setupPath = SetupIniPath().toStdString();
    const LoaderSettings settings = LoaderSettings::Load(setupPath);
    if (args.size() == 3 && args[0] == "encode")
        return encode(settings, args[1], args[2]);
    if (args.size() == 2 && args[0] == "decode")
        return decode(settings, args[1]);
    std::cerr << HelpText;
    return ExitUsage;
}
