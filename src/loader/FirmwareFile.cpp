#include "loader/FirmwareFile.h"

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
