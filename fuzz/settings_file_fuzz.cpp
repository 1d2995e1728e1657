// A vehicle settings file through classify, load and convert, as the data transfer window
// takes it. The first byte chooses what the rest is: even, the file's bytes as they are;
// odd, an INI text the target enciphers first, so the fuzzer also reaches the reading of
// the deciphered text. Checked: a file that does not decipher changes nothing, a file that
// loads saves and loads back to the same block, and a converted file loads.

#include "FuzzSupport.h"
#include "transfer/SettingsFile.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One scratch file per process, removed at exit. Kept alive past the static destructors,
// since the exit handler still needs its name.
const std::string& ScratchFile()
{
    static const std::string* path = [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("ox-settings-fuzz-" + std::to_string(::getpid()) + ".md4");
        auto* name = new std::string(p.string());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove(*path, ec);
        });
        return name;
    }();
    return *path;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    OX_FUZZ_CHECK(out.good());
}

// Saving the block and loading it back gives the same block.
void CheckRoundTrip(const CONTROLLER_BLOCK& block)
{
    std::vector<uint8_t> ciphered;
    OX_FUZZ_CHECK(
        SettingsFile::encipher(SettingsFile::iniText(block), SettingsFile::DefaultKey, ciphered)
            .ok());
    std::string text;
    OX_FUZZ_CHECK(SettingsFile::decipher(ciphered, SettingsFile::DefaultKey, text).ok());
    CONTROLLER_DATA reloaded;
    FuzzSupport::FillPattern(reloaded.Bytes());
    OX_FUZZ_CHECK(SettingsFile::applyIniText(text, reloaded.Block()).ok());
    // Only the fields the file holds are compared; the rest of the block is not its business.
    const auto* a = reinterpret_cast<const uint8_t*>(&block);
    for (const SettingsFile::Field& f : SettingsFile::fields())
        OX_FUZZ_CHECK(std::memcmp(a + f.offset, reloaded.Bytes() + f.offset, f.width) == 0);
    OX_FUZZ_CHECK(std::memcmp(a + SettingsFile::MapOffset,
                              reloaded.Bytes() + SettingsFile::MapOffset,
                              sizeof(CONTROLLER_BLOCK::Map)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& path = ScratchFile();
    if (data[0] & 1) {
        std::vector<uint8_t> ciphered;
        const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        OX_FUZZ_CHECK(SettingsFile::encipher(text, SettingsFile::DefaultKey, ciphered).ok());
        WriteBytes(path, ciphered.data(), ciphered.size());
    } else {
        WriteBytes(path, data + 1, size - 1);
    }

    CONTROLLER_DATA controller;
    FuzzSupport::FillPattern(controller.Bytes());
    std::array<uint8_t, CONTROLLER_DATA::BlockSize> before;
    std::memcpy(before.data(), controller.Bytes(), before.size());

    const int kind = SettingsFile::classify(path);
    // An enciphered file is a whole number of cipher blocks, never the old record's 260 bytes.
    const bool oldRecord = !(data[0] & 1) && size - 1 == SettingsFile::OldFormatSize;
    OX_FUZZ_CHECK(kind == (oldRecord ? 2 : 1));
    if (kind == 2) {
        const SettingsFileResult converted = SettingsFile::convert(path, SettingsFile::DefaultKey);
        OX_FUZZ_CHECK(converted.ok());
        OX_FUZZ_CHECK(SettingsFile::classify(path) == 1);
    }
    const SettingsFileResult loaded =
        SettingsFile::load(path, controller, SettingsFile::DefaultKey);
    if (kind == 2)
        OX_FUZZ_CHECK(loaded.ok());
    if (loaded.status == SettingsFileResult::Damaged ||
        loaded.status == SettingsFileResult::CannotOpen)
        FuzzSupport::CheckBlock(controller.Bytes(), before.data(), {}, "refused file");
    if (loaded.ok())
        CheckRoundTrip(controller.Block());
    return 0;
}
