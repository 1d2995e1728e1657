/*
 * Reads a firmware file into memory under a size cap, and turns it into the text the loader
 * programs and back. OpenFirmware keys a Blowfish cipher from the loader settings, deciphers,
 * burns the cipher, then runs CheckFirmwareText. SealFirmware checks the text first and only then
 * enciphers. Every failure path leaves the output stream empty, and a deciphered text is zeroed
 * before it is dropped.
 */
#include "loader/FirmwareFile.h"

#include "i18n/NativeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

FirmwareRead failed(FirmwareRead status, TMemoryStream& bytes, std::string& error, std::string text)
{
    // Clears the partial read so that a caller never sees half a file beside an error.
    bytes.clear();
    error = std::move(text);
    return status;
}

void wipeStream(TMemoryStream& bytes)
{
    // Overwrites the held bytes with zeros before emptying, so a refused or undeciphered text does
    // not stay in the buffer.
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    bytes.clear();
}

} // namespace

FirmwareRead ReadFirmwareFile(const std::string& path, TMemoryStream& bytes, std::string& error)
{
    const std::string cannot = "cannot read " + path + ": ";
    std::error_code ec;
    if (std::filesystem::is_directory(NativeFile::Path(path), ec))
        return failed(FirmwareRead::CannotRead, bytes, error, cannot + "it is a folder");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(NativeFile::Open(path, "rb"),
                                                         &std::fclose);
    if (!file)
        return failed(FirmwareRead::CannotRead, bytes, error, cannot + std::strerror(errno));
    // Straight into the result, a chunk at a time, one byte past the limit at most.
    constexpr size_t chunk = 1024 * 1024;
    bytes.clear();
    size_t size = 0;
    for (;;) {
        // Each pass grows by up to 1 MiB but never past the limit plus one byte. After 64 full
        // chunks the buffer is 64 MiB + 1, so reading one more byte proves the file is too large.
        bytes.resize(std::min(size + chunk, MaxFirmwareFileSize + 1));
        const size_t n = std::fread(bytes.data() + size, 1, bytes.size() - size, file.get());
        size += n;
        if (size > MaxFirmwareFileSize)
            return failed(FirmwareRead::TooLarge, bytes, error,
                          cannot + "larger than any firmware file can be (" +
                              std::to_string(MaxFirmwareFileSize / (1024 * 1024)) + " MiB)");
        // A read shorter than the space offered means end of file or an error; ferror below tells
        // them apart.
        if (n == 0 || size < bytes.size())
            break;
    }
    bytes.resize(size);
    if (std::ferror(file.get()))
        return failed(FirmwareRead::CannotRead, bytes, error, cannot + std::strerror(errno));
    return FirmwareRead::Ok;
}

void KeyFirmwareCipher(TBlowfish& cipher, const LoaderSettings& settings)
{
    cipher.CipherMode = CBC;
    cipher.LoadIVString(settings.CipherIV());
    cipher.InitialiseString(settings.CipherKey());
}

bool DecipherFirmware(TBlowfish& cipher, const TMemoryStream& ciphered, TMemoryStream& plain)
{
    if (ciphered.empty())
        return false;
    try {
        cipher.DecStream(ciphered, plain);
    } catch (const EKeyError&) {
        plain.clear();
        return false;
    }
    return true;
}

FirmwareOpening OpenFirmware(const TMemoryStream& ciphered, const LoaderSettings& settings,
                             TMemoryStream& text)
{
    wipeStream(text);
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, settings);
    const bool deciphered = DecipherFirmware(cipher, ciphered, text);
    // Burned at once, before the text is checked, so the keyed state is cleared on every path.
    cipher.Burn();
    FirmwareOpening opening;
    if (!deciphered) {
        wipeStream(text);
        opening.status = FirmwareOpening::Status::NotDeciphered;
        return opening;
    }
    opening.check = CheckFirmwareText(text);
    if (!opening.check.Accepted()) {
        wipeStream(text);
        opening.status = FirmwareOpening::Status::Refused;
    }
    return opening;
}

FirmwareCheck SealFirmware(const TMemoryStream& text, const LoaderSettings& settings,
                           TMemoryStream& ciphered)
{
    ciphered.clear();
    const FirmwareCheck check = CheckFirmwareText(text);
    if (!check.Accepted())
        return check;
    TBlowfish cipher;
    KeyFirmwareCipher(cipher, settings);
    cipher.EncStream(text, ciphered);
    cipher.Burn();
    return check;
}
