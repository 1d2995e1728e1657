/*
 * Tests the scrambler that encodes addresses and data bytes for the boot loader, and the loader
 * settings it is built from. Each scrambler test first prepares a LoaderSettings value, using the
 * defaults, zeroed constants or raised ones. It then checks the encoded result, or checks that the
 * unscramble calls undo it. The settings tests read the [Loader] section of an INI text, fall back
 * to defaults when the file is missing, and derive the cipher key and IV without changing the
 * stored texts.
 */
#include "i18n/IniFile.h"
#include "loader/LoaderSettings.h"
#include "loader/Scrambler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

TEST(Scrambler, KnownValuesWithDefaultConstants)
{
    Scrambler scrambler{LoaderSettings{}};
    // 1234 rotated right is 091A; 09^5A+37 = 8A, 1A^C3-61 = 78.
    EXPECT_EQ(scrambler.ScrambleAddress(0x1234), std::make_pair(uint8_t{0x8A}, uint8_t{0x78}));
    // 81 rotated right is C0; C0^A5+2D = 92.
    EXPECT_EQ(scrambler.ScrambleData(0x81), 0x92);
}

TEST(Scrambler, RotationCarriesBitsAcrossTheTwoAddressBytes)
{
    LoaderSettings plain;
    // With every add, subtract and XOR constant zeroed, only the rotation is left. A 16-bit right
    // rotate moves bit 0 of 0x0001 to bit 15, giving the pair (0x80, 0x00). It moves bit 8 of
    // 0x0100 to bit 7 of the low byte, giving (0x00, 0x80).
    plain.addressXorHigh = plain.addressXorLow = plain.addressAddHigh = plain.addressSubLow = 0;
    plain.dataXor = plain.dataAdd = 0;
    Scrambler scrambler{plain};
    EXPECT_EQ(scrambler.ScrambleAddress(0x0001), std::make_pair(uint8_t{0x80}, uint8_t{0x00}));
    EXPECT_EQ(scrambler.ScrambleAddress(0x0100), std::make_pair(uint8_t{0x00}, uint8_t{0x80}));
    EXPECT_EQ(scrambler.ScrambleData(0x01), 0x80);
}

TEST(Scrambler, BootLoaderInverseUndoesEveryAddressAndByte)
{
    LoaderSettings settings;
    settings.addressAddHigh = 0xF1; // carries past 255
    settings.addressSubLow = 0xEE;
    Scrambler scrambler{settings};
    // The counter is uint32_t so the loop can reach 0xFFFF and still end; a uint16_t counter would
    // wrap to zero and loop forever. ASSERT stops at the first address that fails instead of
    // reporting thousands.
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        auto [high, low] = scrambler.ScrambleAddress(static_cast<uint16_t>(a));
        ASSERT_EQ(scrambler.UnscrambleAddress(high, low), a);
    }
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(scrambler.UnscrambleData(scrambler.ScrambleData(static_cast<uint8_t>(b))), b);
}

TEST(LoaderSettings, SetupIniReplacesDefaultsAndIgnoresUnusableValues)
{
    // Each usable value sits beside an unusable one. The 17-character key and the hex 0x11 are
    // taken, and so is the decimal 7. The five-character IV, the 300 that does not fit a byte, and
    // the non-number are dropped in favour of defaults.
    auto ini = IniFile::Parse("[Loader]\r\n"
                              "KeyText=0123456789abcdefg\r\n"
                              "IVText=short\r\n"
                              "AddressXorHigh=0x11\r\n"
                              "AddressXorLow=300\r\n"
                              "DataAdd=7\r\n"
                              "DataXor=junk\r\n");
    const LoaderSettings defaults;
    const auto settings = LoaderSettings::FromIni(ini);
    EXPECT_EQ(settings.keyText, "0123456789abcdefg");
    EXPECT_EQ(settings.ivText, defaults.ivText);
    EXPECT_EQ(settings.addressXorHigh, 0x11);
    EXPECT_EQ(settings.addressXorLow, defaults.addressXorLow);
    EXPECT_EQ(settings.dataAdd, 7);
    EXPECT_EQ(settings.dataXor, defaults.dataXor);
}

TEST(LoaderSettings, MissingSetupIniGivesDefaults)
{
    // A path that cannot exist sends Load down its no-file route, which must give the same values
    // as a default-constructed object.
    const auto settings = LoaderSettings::Load("/nonexistent/folder/Setup.ini");
    EXPECT_EQ(settings.keyText, LoaderSettings{}.keyText);
    EXPECT_EQ(settings.dataAdd, LoaderSettings{}.dataAdd);
}

TEST(LoaderSettings, CipherKeyAndIVAreTheStoredTextsTransformed)
{
    LoaderSettings settings;
    settings.keyText = "ABCDEFGHIJKLMNOPQ";
    // CipherKey returns a transformed copy. The next check shows that keyText itself is not
    // altered. The IV is derived the same way, keeping 17 characters but differing from its stored
    // text.
    EXPECT_EQ(settings.CipherKey(), "QQQQQQQQQZ[\\]^_`a");
    EXPECT_EQ(settings.keyText, "ABCDEFGHIJKLMNOPQ") << "the stored text stays as it was";
    EXPECT_EQ(settings.CipherIV().size(), 17u);
    EXPECT_NE(settings.CipherIV(), settings.ivText);
}
