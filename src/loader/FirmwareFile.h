#pragma once

#include "cipher/Blowfish.h"
#include "loader/FirmwareText.h"
#include "loader/LoaderSettings.h"

#include <cstddef>
#include <span>
#include <string>

// The largest firmware file or text read. Data records reach a 24-bit address space; 16 MiB
// of data written in records of 16 bytes or more is a text under 48 MiB. Anything larger
// (a wrong file, /dev/zero) is refused without being read whole.
constexpr size_t MaxFirmwareFileSize = 64 * 1024 * 1024;

enum class FirmwareRead
{
    Ok,
    CannotRead,
    TooLarge,
};

// Reads a whole firmware file or text, never more than MaxFirmwareFileSize + 1 bytes. A
// failure leaves `bytes` empty and says why in `error`, with the path.
FirmwareRead ReadFirmwareFile(const std::string& path, TMemoryStream& bytes, std::string& error);

// Keys a cipher for firmware files: CBC with the loader's key and IV.
void KeyFirmwareCipher(TBlowfish& cipher, const LoaderSettings& settings);

// Deciphers a keyed firmware file. False for an empty file and for one that does not
// decipher (a length that is not a multiple of 8, or padding outside 1..8: the wrong key or
// a damaged file), so that no run starts on it.
bool DecipherFirmware(TBlowfish& cipher, const TMemoryStream& ciphered, TMemoryStream& plain);

struct FirmwareOpening
{
    enum class Status
    {
        Ok,
        NotDeciphered,
        Refused,
    };
    Status status = Status::Ok;
    // Why the text was refused, when it was.
    FirmwareCheck check;

    bool Ok() const { return status == Status::Ok; }
};

// The one way from a firmware file's bytes to a text the loader programs: keyed with the
// loader's settings, deciphered, the key wiped, the text checked whole. Only an Ok text is
// left in `text`; otherwise it is wiped and emptied.
FirmwareOpening OpenFirmware(const TMemoryStream& ciphered, const LoaderSettings& settings,
                             TMemoryStream& text);

// The way back: a text the loader would program, enciphered into `ciphered`. A text that
// CheckFirmwareText refuses is not enciphered and `ciphered` is left empty.
FirmwareCheck SealFirmware(const TMemoryStream& text, const LoaderSettings& settings,
                           TMemoryStream& ciphered);
