#pragma once

#include "model/Controller_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class IniFile;

// One thing that keeps a settings text from loading as its writer meant it. `format` is an
// English sentence with %1, %2 ... standing for `args`; a window translates it by that text
// and fills in the arguments, a tool prints `text()`.
struct SettingsProblem
{
    enum Kind
    {
        NoSettings,     // none of the settings keys (an empty file among others)
        NoMap,          // settings, but not the map
        NotText,        // a line holds bytes no settings text holds: the file is damaged
        UnreadableLine, // a line that is neither a [section] nor KEY=VALUE
        UnknownKey,     // a key that no settings file holds
        NotANumber,     // a value or a map cell that is not an integer
        OutOfRange,     // a value or a map cell outside what its field allows
        MapCellCount,   // the map does not hold its 90 cells
        MapUnended,     // the map ends in a piece without its comma
    };
    Kind kind;
    int line = 0;    // from 1; 0 for the text as a whole
    std::string key; // the key concerned, as the catalogue names it; empty when none is known
    const char* format = "";
    std::vector<std::string> args;
    // A value of a setting the screens show: args[0] is the setting's name as they give it
    // (English, the translation key), and args[4] is " " and the unit of the value and its
    // range ("V", "bar"; English, the translation key), or empty. A window translates both.
    bool named = false;
    std::string unit;

    std::string text() const;
};

// Outcome of a settings-file operation; the window turns it into the text it shows.
struct SettingsFileResult
{
    enum Status
    {
        Ok,
        CannotOpen, // the file cannot be read
        Damaged,    // it does not decipher (or is not an old-format record)
        Refused,    // it deciphers but does not hold settings as written; `problems` say why
        WriteError, // the file could not be written; `message` says why
        InvalidKey, // the configured cipher key is unusable; `message` says why
        TooLarge,   // larger than any settings file; `message` names the limit
    };
    Status status = Ok;
    std::string message;
    std::vector<SettingsProblem> problems; // Refused: lines that are no text, then the rest
    // Refused old record that is one all the same: only one value is out of range.
    bool oldRecordWithWrongValues = false;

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

// What a chosen file is, before it is read.
struct FileClass
{
    enum Kind
    {
        Unreadable,    // cannot be opened for reading; `why` says what the system said
        OldFormat,     // exactly 260 bytes long: the old binary record
        CurrentFormat, // anything else: an enciphered settings text, or a file to refuse
    };
    Kind kind;
    std::string why;
};
FileClass classify(const std::string& path);

SettingsFileResult save(const std::string& path, const CONTROLLER_BLOCK& block,
                        std::string_view key);
inline SettingsFileResult save(const std::string& path, const CONTROLLER_DATA& data,
                               std::string_view key)
{
    return save(path, data.Block(), key);
}
// Reads a current-format file into the block. A file that does not decipher, or whose text
// `problems` finds fault with, changes nothing. Values are checked against the ECU the block
// describes: the cylinders and coils against its channel count, once its identity is read.
SettingsFileResult load(const std::string& path, CONTROLLER_BLOCK& block, std::string_view key);
inline SettingsFileResult load(const std::string& path, CONTROLLER_DATA& data, std::string_view key)
{
    return load(path, data.Block(), key);
}
// Whether an old-format file holds settings at all: the record's values are checked as the
// text they convert to, so a file of any other kind that happens to be 260 bytes long is
// refused before it is converted.
SettingsFileResult checkOldFile(const std::string& path);
// Rewrites an old-format file at the same path in the current format, after that check.
SettingsFileResult convert(const std::string& path, std::string_view key);

// The pieces of the operations above, for tools that work on the text itself.
std::string iniText(const CONTROLLER_BLOCK& block);
std::string oldRecordIniText(const std::vector<uint8_t>& record);
// Everything that keeps `text` from loading: lines that are not settings, keys no settings
// file holds, values outside what the catalogue allows for their field (on an ECU with
// `channels` injector channels; 0 for any ECU), a map that is missing or not 90 comma-ended
// cells. Empty when the text loads as written.
std::vector<SettingsProblem> textProblems(std::string_view text, int channels = 0);
SettingsFileResult checkOldRecord(const std::vector<uint8_t>& record);
// The comma-ended pieces of a map text, then what follows the last comma when anything does.
std::vector<std::string_view> mapPieces(std::string_view map);
// Applies a text that has no problems; any other leaves the block as it was.
SettingsFileResult applyIniText(std::string_view text, CONTROLLER_BLOCK& block, int channels = 0);
SettingsFileResult encipher(std::string_view text, std::string_view key, std::vector<uint8_t>& out);
SettingsFileResult decipher(const std::vector<uint8_t>& data, std::string_view key,
                            std::string& text);
SettingsFileResult readFile(const std::string& path, std::vector<uint8_t>& data);
SettingsFileResult writeFile(const std::string& path, const std::vector<uint8_t>& data);

} // namespace SettingsFile
