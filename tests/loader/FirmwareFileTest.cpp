/*
 * Tests the firmware file layer. SealFirmware checks an S-record text and enciphers it,
 * OpenFirmware deciphers a sealed file and checks the text again, and ReadFirmwareFile loads a
 * file up to a size limit. Each output is filled before a failing call, so the tests show that
 * every refusal leaves it empty.
 */
#include "loader/FirmwareFile.h"

#include "loader/LoaderSettings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

TMemoryStream sampleText()
{
    std::ifstream file(OX_SAMPLE_S19, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Seals the sample with default settings; a refusal fails the calling test but still returns the
// emptied result.
TMemoryStream sealedSample()
{
    TMemoryStream ciphered;
    EXPECT_TRUE(SealFirmware(sampleText(), LoaderSettings{}, ciphered).Accepted());
    return ciphered;
}

} // namespace

TEST(FirmwareFile, SealedTextOpensUnchanged)
{
    const TMemoryStream text = sampleText();
    ASSERT_FALSE(text.empty());
    TMemoryStream opened;
    EXPECT_TRUE(OpenFirmware(sealedSample(), LoaderSettings{}, opened).Ok());
    EXPECT_EQ(opened, text);
}

TEST(FirmwareFile, FlippedBitIsNeverProgrammed)
{
    // Byte 24 lies in the second record line: its whole block deciphers to garbage.
    TMemoryStream damaged = sealedSample();
    damaged[24] ^= 0x01;
    // Starts non-empty so the check below shows that a refused opening clears the output rather
    // than leaving it as it was.
    TMemoryStream text{'x'};
    const FirmwareOpening opening = OpenFirmware(damaged, LoaderSettings{}, text);
    EXPECT_EQ(opening.status, FirmwareOpening::Status::Refused);
    EXPECT_EQ(opening.check.line, 2u);
    EXPECT_TRUE(text.empty());

    // Every other single flipped bit of the file too: refused, or not deciphered at all.
    const TMemoryStream sealed = sealedSample();
    // Tries all 8 × size single-bit flips, so the run time grows with the sample; ASSERT stops at
    // the first flip that opens.
    for (size_t byte = 0; byte < sealed.size(); ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            TMemoryStream flipped = sealed;
            flipped[byte] ^= static_cast<uint8_t>(1 << bit);
            const FirmwareOpening other = OpenFirmware(flipped, LoaderSettings{}, text);
            ASSERT_FALSE(other.Ok()) << "byte " << byte << " bit " << bit;
            ASSERT_TRUE(text.empty());
        }
}

TEST(FirmwareFile, RefusedTextIsNotSealed)
{
    const std::string wrongChecksum = "S1071000DEADBEEFB1\r\n";
    TMemoryStream ciphered{1, 2, 3};
    const FirmwareCheck check =
        SealFirmware({wrongChecksum.begin(), wrongChecksum.end()}, LoaderSettings{}, ciphered);
    EXPECT_EQ(check.fault, FirmwareFault::WrongChecksum);
    EXPECT_EQ(check.line, 1u);
    EXPECT_TRUE(ciphered.empty());
}

TEST(FirmwareFile, ReadStopsAtTheLimitAndSaysWhy)
{
    TMemoryStream bytes{1};
    std::string error;
    // /dev/zero never ends, so only the size limit stops the read; the output, set to one byte
    // first, is emptied.
    EXPECT_EQ(ReadFirmwareFile("/dev/zero", bytes, error), FirmwareRead::TooLarge);
    EXPECT_NE(error.find("larger than any firmware file can be"), std::string::npos) << error;
    EXPECT_TRUE(bytes.empty());

    const auto folder = std::filesystem::temp_directory_path();
    EXPECT_EQ(ReadFirmwareFile(folder.string(), bytes, error), FirmwareRead::CannotRead);
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_EQ(ReadFirmwareFile((folder / "no-such-firmware.cp4").string(), bytes, error),
              FirmwareRead::CannotRead);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // A good read after the failures replaces bytes with the file's whole content.
    EXPECT_EQ(ReadFirmwareFile(OX_SAMPLE_S19, bytes, error), FirmwareRead::Ok);
    EXPECT_EQ(bytes, sampleText());
}
