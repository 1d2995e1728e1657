#pragma once

#include "cipher/Blowfish.h"
#include "loader/LoaderSettings.h"

// Keys a cipher for firmware files: CBC with the loader's key and IV.
void KeyFirmwareCipher(TBlowfish& cipher, const LoaderSettings& settings);

// Deciphers a keyed firmware file. False for an empty file and for one that does not
// decipher (a length that is not a multiple of 8, or padding outside 1..8: the wrong key or
// a damaged file), so that no run starts on it.
bool DecipherFirmware(TBlowfish& cipher, const TMemoryStream& ciphered, TMemoryStream& plain);
