#pragma once

#include <cstdint>
#include <string>

class IniFile;

// The loader's secrets and boot-loader constants, shared by RXFlash, cp4 and the simulated
// boot loader. Defaults live here only; Setup.ini [Loader] may replace any of them.
struct LoaderSettings
{
    static constexpr const char* Section = "Loader";
    static constexpr size_t TextLength = 17;

    // The stored texts, before KeyIvText turns them into the cipher's key and IV.
    std::string keyText = "Vq7#Lm2@Rx9!Tc4$W";
    std::string ivText = "h8*Ks3&Pz6^Nd1%Fy";
    // Address scrambling: XOR high, XOR low, add to high, subtract from low.
    uint8_t addressXorHigh = 0x5A;
    uint8_t addressXorLow = 0xC3;
    uint8_t addressAddHigh = 0x37;
    uint8_t addressSubLow = 0x61;
    // Data scrambling: XOR, then add.
    uint8_t dataXor = 0xA5;
    uint8_t dataAdd = 0x2D;

    // A value that is missing or unusable (text not 17 printable characters, constant not
    // 0..255) keeps its default.
    static LoaderSettings FromIni(const IniFile& ini);
    static LoaderSettings Load(const std::string& setupIniPath);

    // The cipher's key and IV, built from the stored texts.
    std::string CipherKey() const;
    std::string CipherIV() const;
};
