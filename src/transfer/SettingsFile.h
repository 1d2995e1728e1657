#pragma once

#include "model/Controller_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class IniFile;

// Outcome of a settings-file operation; the window turns it into the text it shows.
struct SettingsFileResult
{
    enum Status
    {
        Ok,
        CannotOpen,      // the file cannot be read
        Damaged,         // it does not decipher (or is not an old-format record)
        ConversionError, // a Map piece is not an integer; `message` says which
        WriteError,      // the file could not be written; `message` says why
        InvalidKey,      // the configured cipher key is unusable; `message` says why
        TooLarge,        // larger than any settings file; `message` names the limit
    };
    Status status = Ok;
    std::string message;

    bool ok() const { return status == Ok; }
};

// Vehicle settings files (".md4"): an INI text of the configuration and calibration fields,
// enciphered as a whole, and the older 260-byte binary record. All work is done in memory;
// files are replaced atomically so a failed write leaves the old file intact.
namespace SettingsFile {

// One single-value key of the file and the block field it holds.
struct Field
{
    const char* section;
    const char* key;
    uint16_t offset; // in the controller data block
    uint8_t width;
    int16_t oldOffset; // in the 260-byte record; -1 when the record lacks it
};
// The single-value keys in the order they are written and read; "Map" follows them.
std::span<const Field> fields();
inline constexpr size_t MapOffset = offsetof(CONTROLLER_BLOCK, Map);
inline constexpr int MapRows = CONTROLLER_DATA::MapRows;
inline constexpr int MapColumns = CONTROLLER_DATA::MapColumns;

inline constexpr std::string_view DefaultKey = "MERIDIANWOLF";
inline constexpr size_t OldFormatSize = 260;

// The cipher key: [Security] SettingsFileKey of Setup.ini, else the default (an empty value
// counts as absent).
std::string keyFromSetup(const IniFile& setup);

// 0: cannot be opened for reading; 2: exactly 260 bytes (old format); 1: anything else.
int classify(const std::string& path);

SettingsFileResult save(const std::string& path, const CONTROLLER_BLOCK& block,
                        std::string_view key);
inline SettingsFileResult save(const std::string& path, const CONTROLLER_DATA& data,
                               std::string_view key)
{
    return save(path, data.Block(), key);
}
// Reads a current-format file into the block. A file that does not decipher changes nothing.
SettingsFileResult load(const std::string& path, CONTROLLER_BLOCK& block, std::string_view key);
inline SettingsFileResult load(const std::string& path, CONTROLLER_DATA& data, std::string_view key)
{
    return load(path, data.Block(), key);
}
// Rewrites an old-format file at the same path in the current format.
SettingsFileResult convert(const std::string& path, std::string_view key);

// The pieces of the operations above, for tools that work on the text itself.
std::string iniText(const CONTROLLER_BLOCK& block);
std::string oldRecordIniText(const std::vector<uint8_t>& record);
SettingsFileResult applyIniText(std::string_view text, CONTROLLER_BLOCK& block);
SettingsFileResult encipher(std::string_view text, std::string_view key, std::vector<uint8_t>& out);
SettingsFileResult decipher(const std::vector<uint8_t>& data, std::string_view key,
                            std::string& text);
SettingsFileResult readFile(const std::string& path, std::vector<uint8_t>& data);
SettingsFileResult writeFile(const std::string& path, const std::vector<uint8_t>& data);

} // namespace SettingsFile
