// A vehicle settings file through classify, load and convert, as the data transfer window
// takes it. The first byte chooses what the rest is: even, the file's bytes as they are;
// odd, an INI text the target enciphers first, so the fuzzer also reaches the reading of
// the deciphered text. Checked: a refused file changes nothing in the block; a file the
// load takes changes the block exactly as its text means, worked out here from the INI
// reader and the catalogue; an old record is converted exactly when every value it holds
// is one its field allows, and then loads as the record means; a refused record is left
// as it was on disk.

#include "FuzzSupport.h"
#include "i18n/IniFile.h"
#include "model/SettingsFile.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Block = std::array<uint8_t, CONTROLLER_DATA::BlockSize>;
constexpr int kMapCells = SettingsFile::MapRows * SettingsFile::MapColumns;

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

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ValueRange Allowed(const SettingsFile::Field& f)
{
    std::string_view name = f.key;
    while (name.back() == ' ')
        name.remove_suffix(1);
    const ParameterInfo* info = FindParameter(name);
    OX_FUZZ_CHECK(info != nullptr);
    return AllowedValues(*info);
}

void Put(uint8_t* block, size_t offset, int width, long long value)
{
    block[offset] = static_cast<uint8_t>(value);
    if (width == 2)
        block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

unsigned Get(const uint8_t* bytes, size_t offset, int width)
{
    return width == 1 ? bytes[offset] : unsigned(bytes[offset]) | unsigned(bytes[offset + 1]) << 8;
}

// The block a loaded text must leave: each key the text holds sets its field, a map of
// exactly 90 cells sets the map, an overlapping time of 0 becomes 119, nothing else
// changes. Nullopt when a value the text holds is no number its field allows, which the
// load must then have refused.
std::optional<Block> Meant(const std::string& text, const Block& before)
{
    const IniFile ini = IniFile::Parse(text);
    Block meant = before;
    for (const SettingsFile::Field& f : SettingsFile::fields()) {
        if (const auto stored = ini.ReadString(f.section, f.key)) {
            const auto value = IniFile::ParseInteger(*stored);
            if (!value || !Allowed(f).contains(*value))
                return std::nullopt;
            Put(meant.data(), f.offset, f.width, *value);
        }
        if (f.offset == offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Overlapping_Time) &&
            meant[f.offset] == 0)
            meant[f.offset] = CONTROLLER_DATA::DefaultOverlappingTime;
    }
    const auto map = ini.ReadString("CALLIBRATION", "Map");
    if (!map)
        return std::nullopt;
    const std::vector<std::string_view> cells = SettingsFile::mapPieces(*map);
    if (cells.size() != size_t(kMapCells) || map->back() != ',')
        return std::nullopt;
    for (int cell = 0; cell < kMapCells; ++cell) {
        const auto value = IniFile::ParseInteger(cells[size_t(cell)]);
        if (!value || *value < 0 || *value > 0xFFFF)
            return std::nullopt;
        Put(meant.data(), SettingsFile::MapOffset + 2 * size_t(cell), 2, *value);
    }
    return meant;
}

// Whether every value of an old record is one its field allows, from the record's offsets
// and the catalogue alone.
bool RecordHoldsSettings(const uint8_t* record)
{
    for (const SettingsFile::Field& f : SettingsFile::fields())
        if (f.oldOffset >= 0 && !Allowed(f).contains(Get(record, size_t(f.oldOffset), f.width)))
            return false;
    return true;
}

// Saving a loaded block and loading it back gives the same block, as long as the block
// holds only allowed values; a block holding others makes a file the load refuses.
void CheckRoundTrip(const Block& block)
{
    bool allowed = true;
    for (const SettingsFile::Field& f : SettingsFile::fields())
        allowed = allowed && Allowed(f).contains(Get(block.data(), f.offset, f.width));
    const auto& typed = *reinterpret_cast<const CONTROLLER_BLOCK*>(block.data());
    CONTROLLER_DATA reloaded;
    FuzzSupport::FillPattern(reloaded.Bytes());
    Block before;
    std::memcpy(before.data(), reloaded.Bytes(), before.size());
    const SettingsFileResult r =
        SettingsFile::applyIniText(SettingsFile::iniText(typed), reloaded.Block());
    OX_FUZZ_CHECK(r.ok() == allowed);
    if (!allowed) {
        FuzzSupport::CheckBlock(reloaded.Bytes(), before.data(), {}, "refused save");
        return;
    }
    for (const SettingsFile::Field& f : SettingsFile::fields())
        OX_FUZZ_CHECK(std::memcmp(block.data() + f.offset, reloaded.Bytes() + f.offset, f.width) ==
                      0);
    OX_FUZZ_CHECK(std::memcmp(block.data() + SettingsFile::MapOffset,
                              reloaded.Bytes() + SettingsFile::MapOffset,
                              sizeof(CONTROLLER_BLOCK::Map)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& path = ScratchFile();
    const bool enciphered = data[0] & 1;
    if (enciphered) {
        std::vector<uint8_t> ciphered;
        const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        OX_FUZZ_CHECK(SettingsFile::encipher(text, SettingsFile::DefaultKey, ciphered).ok());
        WriteBytes(path, ciphered.data(), ciphered.size());
    } else {
        WriteBytes(path, data + 1, size - 1);
    }

    CONTROLLER_DATA controller;
    FuzzSupport::FillPattern(controller.Bytes());
    Block before;
    std::memcpy(before.data(), controller.Bytes(), before.size());

    const SettingsFile::FileClass kind = SettingsFile::classify(path);
    // An enciphered file is a whole number of cipher blocks, never the old record's 260 bytes.
    const bool oldRecord = !enciphered && size - 1 == SettingsFile::OldFormatSize;
    OX_FUZZ_CHECK(kind.kind == (oldRecord ? SettingsFile::FileClass::OldFormat
                                          : SettingsFile::FileClass::CurrentFormat));
    if (oldRecord) {
        const bool holdsSettings = RecordHoldsSettings(data + 1);
        const SettingsFileResult checked = SettingsFile::checkOldFile(path);
        const SettingsFileResult converted = SettingsFile::convert(path, SettingsFile::DefaultKey);
        OX_FUZZ_CHECK(checked.ok() == holdsSettings);
        OX_FUZZ_CHECK(converted.ok() == holdsSettings);
        if (!holdsSettings) {
            OX_FUZZ_CHECK(converted.status == SettingsFileResult::Refused);
            OX_FUZZ_CHECK(!converted.problems.empty());
            OX_FUZZ_CHECK(ReadBytes(path) == std::vector<uint8_t>(data + 1, data + size));
            return 0;
        }
        OX_FUZZ_CHECK(SettingsFile::classify(path).kind == SettingsFile::FileClass::CurrentFormat);
    }

    const SettingsFileResult loaded =
        SettingsFile::load(path, controller, SettingsFile::DefaultKey);
    std::string text;
    std::vector<uint8_t> stored = ReadBytes(path);
    const bool deciphers = SettingsFile::decipher(stored, SettingsFile::DefaultKey, text).ok();
    OX_FUZZ_CHECK(deciphers || !loaded.ok());
    if (oldRecord)
        OX_FUZZ_CHECK(loaded.ok());
    if (!loaded.ok()) {
        FuzzSupport::CheckBlock(controller.Bytes(), before.data(), {}, "refused file");
        OX_FUZZ_CHECK(!deciphers || !SettingsFile::textProblems(text).empty());
        OX_FUZZ_CHECK(loaded.status != SettingsFileResult::Refused || !loaded.problems.empty());
        return 0;
    }
    OX_FUZZ_CHECK(SettingsFile::textProblems(text).empty());
    const std::optional<Block> meant = Meant(text, before);
    OX_FUZZ_CHECK(meant.has_value());
    FuzzSupport::CheckBlock(controller.Bytes(), meant->data(), {}, "loaded file");
    if (oldRecord) {
        // The record's own values, read at its offsets.
        const uint8_t* record = data + 1;
        for (const SettingsFile::Field& f : SettingsFile::fields())
            if (f.oldOffset >= 0)
                OX_FUZZ_CHECK(Get(controller.Bytes(), f.offset, f.width) ==
                              Get(record, size_t(f.oldOffset), f.width));
        for (int cell = 0; cell < kMapCells; ++cell)
            OX_FUZZ_CHECK(controller.Block().Map[cell] ==
                          Get(record, 54 + 2 * size_t(cell), 2)); // the record's map
    }
    CheckRoundTrip(*meant);
    return 0;
}
