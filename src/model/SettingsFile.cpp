/*
 * Saves the controller data block as INI text enciphered with Blowfish in ECB mode, and loads such
 * a file back only after checking every line of it; it also checks and converts 260-byte
 * old-format records. The key table is built once from the catalogue's held leaves and shared by
 * writing, reading and checking. Saving runs iniText, encipher and writeFile; loading runs
 * readFile, decipher and applyIniText, which calls textProblems first and leaves the block
 * untouched when any problem is found. An old record is turned into INI text by oldRecordIniText,
 * so it passes through the same textProblems as a current file before convert overwrites it.
 */
#include "model/SettingsFile.h"

#include "cipher/Blowfish.h"
#include "i18n/IniFile.h"
#include "i18n/NativeFile.h"
#include "model/Controller_data.h"
#include "model/ParameterCatalogue.h"
#include "model/ShownValue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Sections are written and matched as these literals spell them; a different spelling makes every
// key of existing files unknown.
constexpr const char* kConfiguration = "CONFIGURATION";
constexpr const char* kCalibration = "CALLIBRATION";
// The map's cell count, 90 as the checks and their messages count it.
constexpr int kMapCells = SettingsFile::MapRows * SettingsFile::MapColumns;
constexpr size_t kMapOffset = SettingsFile::MapOffset;
// applyIniText compares each field's offset with this one to replace a loaded zero overlapping
// time by the default.
constexpr size_t kOverlappingTimeOffset = offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Overlapping_Time);

using SettingsFile::Field;

// The single-value keys in the order they are written and read: the catalogue's leaves that
// the files hold, the map apart.
const std::vector<Field>& fieldTable()
{
    // Built on first use; leaves that are not held and the map, which is written as one comma
    // text, are left out. A leaf whose path starts with 1 goes to the configuration section, every
    // other leaf to the calibration section.
    static const std::vector<Field> table = [] {
        std::vector<Field> out;
        for (const ParameterInfo& info : ParameterCatalogue()) {
            if (!info.file.held || info.type == ParameterType::U16Array)
                continue;
            // A leaf with no key of its own is written under its block field name.
            const std::string_view key = info.file.key.empty() ? info.name : info.file.key;
            // Catalogue names and keys are literals, so their text ends in a zero.
            out.push_back({info.path.a == 1 ? kConfiguration : kCalibration, key.data(),
                           info.offset, uint8_t(info.width), info.file.oldOffset});
        }
        return out;
    }();
    return table;
}
// Looked up once; only the map's old-format offset is used here.
const ParameterInfo& mapInfo()
{
    static const ParameterInfo& info = *FindParameter("Map");
    return info;
}

// The one key of an old record with no field in the block: converting writes it beside the
// injection offset, loading does not read it.
constexpr Field kAutomaticGasBack = {kCalibration, "CHANGE_OVER_Automatic_Gas_Back", 0, 1, 52};

// Low byte first: the bytes 0x34, 0x12 read 0x1234 = 4660. A width of 1 reads one byte, any other
// width reads two.
unsigned readUnsigned(const uint8_t* bytes, size_t offset, int width)
{
    return width == 1 ? bytes[offset] : unsigned(bytes[offset]) | unsigned(bytes[offset + 1]) << 8;
}

// Keeps only the low bits: 300 stored with width 1 becomes 44, so callers pass values already
// checked to fit.
void writeUnsigned(uint8_t* bytes, size_t offset, int width, long long value)
{
    const auto v = static_cast<unsigned long long>(value);
    bytes[offset] = static_cast<uint8_t>(v);
    if (width == 2)
        bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// Every cell, the last one included, is followed by a comma ("12,34,...,"); checkMap reports a map
// without that final comma as unended.
std::string mapText(const uint8_t* bytes, size_t offset)
{
    std::string text;
    for (int cell = 0; cell < kMapCells; ++cell) {
        text += std::to_string(readUnsigned(bytes, offset + 2 * cell, 2));
        text += ',';
    }
    return text;
}

// The cipher's own message explains why the key was refused.
SettingsFileResult keyError(const EKeyError& e)
{
    return {SettingsFileResult::InvalidKey, e.what(), {}};
}

SettingsFileResult refused(std::vector<SettingsProblem> problems, std::string message)
{
    return {SettingsFileResult::Refused, std::move(message), std::move(problems)};
}

// What a key of the file may hold: a value in `range`, or (for the map) 90 cells in it.
struct KeyRule
{
    const char* section;
    std::string_view name; // as the catalogue names it: no surrounding blanks
    ValueRange range;
    // True only for the Map rule, whose range then applies to each cell.
    bool map = false;
};

// Rules keep the key without padding, so a padded key in the field table still matches a key the
// file writes without it.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A name the catalogue lacks gets the whole unsigned range of its width: 0 to 255, or 0 to 65535.
ValueRange rangeOf(std::string_view name, int width)
{
    if (const ParameterInfo* info = FindParameter(name))
        return AllowedValues(*info);
    return {0, width == 1 ? 0xFF : 0xFFFF};
}

// The keys a settings file may hold: those saving writes, and the one that converting an
// old record writes and loading does not read. `index` finds a rule by section and key
// under the reader's own comparison of names.
struct KeyRules
{
    std::vector<KeyRule> rules;
    // Maps section and key to the rule's index, so lookups use the same name comparison as the
    // reader of the files.
    IniFile index;

    // Rules come in field-table order, then the old-record key, then Map; each rule's index is
    // stored under its section and name.
    KeyRules()
    {
        for (const Field& f : fieldTable())
            rules.push_back({f.section, trimmed(f.key), rangeOf(trimmed(f.key), f.width)});
        rules.push_back({kAutomaticGasBack.section, kAutomaticGasBack.key,
                         rangeOf(kAutomaticGasBack.key, kAutomaticGasBack.width)});
        rules.push_back({kCalibration, "Map", rangeOf("Map", 2), true});
        for (size_t i = 0; i < rules.size(); ++i)
            index.WriteInteger(rules[i].section, rules[i].name, static_cast<long long>(i));
    }
    const KeyRule* find(std::string_view section, std::string_view key) const
    {
        // -1 stands for a section and key that no rule has.
        const long long i = index.ReadInteger(section, key, -1);
        return i < 0 ? nullptr : &rules[static_cast<size_t>(i)];
    }
};

// Built once and shared read-only by every check.
const KeyRules& keyRules()
{
    static const KeyRules rules;
    return rules;
}

// Length of the UTF-8 sequence starting at `s[i]`, or 0 when none starts there. Control
// characters other than the tab count as no text: a settings text never holds them, while
// a damaged cipher block almost always deciphers to some.
size_t textCharLength(std::string_view s, size_t i)
{
    // A tab is text, every other control character is not.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\t')
        return 1;
    if (c < 0x20 || c == 0x7F)
        return 0;
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned minimum;
    unsigned code;
    // "é" is C3 A9: C3 & 0xE0 is 0xC0, so n = 2 and the code is 3 << 6 | 0x29 = 0xE9, which is at
    // least 0x80, so the length is 2. The overlong C0 80 gives code 0, below 0x80, and so length
    // 0.
    if ((c & 0xE0) == 0xC0) {
        n = 2, minimum = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, minimum = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, minimum = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the line is not text.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Surrogate halves and codes above 0x10FFFF are not characters.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : n;
}

// An empty line is text; a single bad byte makes the whole line not text.
bool isText(std::string_view line)
{
    for (size_t i = 0; i < line.size();) {
        const size_t n = textCharLength(line, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A piece of the text as a message quotes it: long pieces are cut on a character boundary.
std::string quoted(std::string_view text)
{
    constexpr size_t kLongest = 60;
    if (text.size() <= kLongest)
        return std::string(text);
    // 57 bytes plus "..." keep the quote within 60 bytes.
    size_t cut = kLongest - 3;
    // Steps back over continuation bytes so that no character is split: if byte 57 continues a
    // two-byte character beginning at 56, the cut falls at 56.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

SettingsProblem problem(SettingsProblem::Kind kind, int line, std::string key, const char* format,
                        std::vector<std::string> args = {})
{
    // Value-initialised, so `named` stays false unless a caller sets it.
    SettingsProblem p{};
    p.kind = kind;
    p.line = line;
    p.key = std::move(key);
    p.format = format;
    p.args = std::move(args);
    return p;
}

// A setting's value and range as the screens show them; raw numbers where they would not
// read alike (a value too large for the way the screens split it).
struct ShownRange
{
    std::string value, min, max, unit;
};
// The fallback gives raw numbers with no unit, so value and range always read in the same terms.
ShownRange shownRange(const ParameterInfo& info, long long value, ValueRange range)
{
    const ShownValue v = ShowNumber(info, value);
    const ShownValue lo = ShowNumber(info, range.min);
    const ShownValue hi = ShowNumber(info, range.max);
    // A value that reads as one of the range's ends would say nothing (65536 steps of 1/1024
    // and 65535 both read 64.00).
    if (v.unit != lo.unit || v.unit != hi.unit || v.value == lo.value || v.value == hi.value)
        return {std::to_string(value), std::to_string(range.min), std::to_string(range.max), {}};
    return {v.value, lo.value, hi.value, v.unit};
}

void checkValue(const KeyRule& rule, int line, std::string_view value, int channels,
                std::vector<SettingsProblem>& out)
{
    const std::string key(rule.name);
    // Only catalogue leaves get screen names, scaled values and ranges that depend on the channel
    // count.
    const ParameterInfo* info = FindParameter(rule.name);
    const auto v = IniFile::ParseInteger(value);
    const ValueRange range = info ? AllowedValues(*info, channels) : rule.range;
    // A value that parses and lies in the range raises no problem.
    if (v && range.contains(*v))
        return;
    // A key outside the catalogue is reported by its key with raw numbers.
    if (!info) {
        out.push_back(!v ? problem(SettingsProblem::NotANumber, line, key,
                                   "%1 value '%2' is not a number", {key, quoted(value)})
                         : problem(SettingsProblem::OutOfRange, line, key,
                                   "%1 value %2 is outside %3 to %4",
                                   {key, std::to_string(*v), std::to_string(range.min),
                                    std::to_string(range.max)}));
        return;
    }
    // Named as the screens name the setting, in their units.
    const std::string name(SettingName(*info));
    SettingsProblem p;
    if (!v) {
        p = problem(SettingsProblem::NotANumber, line, key, "%1: '%2' is not a number",
                    {name, quoted(value), {}, {}, {}});
    } else {
        const ShownRange shown = shownRange(*info, *v, range);
        // The ECU is named only when its channel count lowered the largest value below the
        // catalogue's largest value for any ECU: 9 cylinders on a 4-channel ECU read "outside 1 to
        // 4 ..., what this ECU with 4 channels allows".
        const bool ecuBound = BoundedByChannels(*info) && range.max != AllowedValues(*info).max;
        // %5 is the unit with a leading space, placed after both the value and the maximum; %6 is
        // the channel count.
        p = problem(SettingsProblem::OutOfRange, line, key,
                    ecuBound ? "%1: %2%5 is outside %3 to %4%5, what this ECU with %6 channels "
                               "allows"
                             : "%1: %2%5 is outside %3 to %4%5",
                    {name, shown.value, shown.min, shown.max,
                     shown.unit.empty() ? std::string() : " " + shown.unit,
                     std::to_string(channels)});
        p.unit = shown.unit;
    }
    // text() then puts the file's key before the screen name.
    p.named = true;
    out.push_back(std::move(p));
}

void checkMap(const KeyRule& rule, int line, std::string_view map,
              std::vector<SettingsProblem>& out)
{
    const std::string key(rule.name);
    const std::vector<std::string_view> pieces = SettingsFile::mapPieces(map);
    const bool unended = !map.empty() && map.back() != ',';
    // "1,2," holds two ended cells; "1,2,3" holds three pieces but is unended, so two cells are
    // checked and "3" is reported on its own. An empty map holds 0 cells.
    const size_t cells = pieces.size() - (unended ? 1 : 0);
    for (size_t i = 0; i < cells; ++i) {
        const std::string cell = std::to_string(i + 1);
        const auto v = IniFile::ParseInteger(pieces[i]);
        if (!v)
            out.push_back(problem(SettingsProblem::NotANumber, line, key,
                                  "Map cell %1 '%2' is not a number", {cell, quoted(pieces[i])}));
        else if (!rule.range.contains(*v))
            out.push_back(problem(SettingsProblem::OutOfRange, line, key,
                                  "Map cell %1 value %2 is outside %3 to %4",
                                  {cell, std::to_string(*v), std::to_string(rule.range.min),
                                   std::to_string(rule.range.max)}));
    }
    if (unended)
        out.push_back(problem(SettingsProblem::MapUnended, line, key,
                              "Map ends in '%1' without its comma", {quoted(pieces.back())}));
    // Only ended cells are counted, so an unended map can also be reported as short.
    if (cells != static_cast<size_t>(kMapCells))
        out.push_back(problem(SettingsProblem::MapCellCount, line, key,
                              "Map holds %1 cells, not %2",
                              {std::to_string(cells), std::to_string(kMapCells)}));
}

} // namespace

// Each %1 to %9 that has an argument is replaced by it; a placeholder with no argument is copied
// as it stands. Only single-digit placeholders are known.
std::string SettingsProblem::text() const
{
    // A tool's reader edits the text by its keys: the key first, the screens' name beside it.
    std::vector<std::string> filled = args;
    // With key K and screen name N, the first argument becomes "K (N)".
    if (named && !filled.empty() && !key.empty())
        filled[0] = key + " (" + filled[0] + ")";
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && size_t(p[1] - '1') < filled.size()) {
            out += filled[size_t(p[1] - '1')];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

namespace SettingsFile {

std::span<const Field> fields()
{
    return fieldTable();
}

// An empty value falls back to the default key, just as a missing one does.
std::string keyFromSetup(const IniFile& setup)
{
    std::string key = setup.ReadString("Security", "SettingsFileKey", DefaultKey);
    return key.empty() ? std::string(DefaultKey) : key;
}

// Sorts files by size alone: a folder or a file that cannot be opened is unreadable, exactly 260
// bytes is the old format, and any other size, including one that could not be measured, is the
// current format.
FileClass classify(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(NativeFile::Path(path), ec))
        return {FileClass::Unreadable, "it is a folder"};
    std::FILE* f = NativeFile::Open(path, "rb");
    if (!f)
        return {FileClass::Unreadable, std::strerror(errno)};
    const bool sized = std::fseek(f, 0, SEEK_END) == 0;
    const long size = sized ? std::ftell(f) : -1;
    std::fclose(f);
    if (size == static_cast<long>(OldFormatSize))
        return {FileClass::OldFormat, "it is 260 bytes long, as an old-format record is"};
    return {FileClass::CurrentFormat, {}};
}

// Fields are written in table order, with the map last in the calibration section.
std::string iniText(const CONTROLLER_BLOCK& block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    IniFile ini;
    for (const Field& f : fieldTable())
        ini.WriteInteger(f.section, f.key, readUnsigned(bytes, f.offset, f.width));
    ini.WriteString(kCalibration, "Map", mapText(bytes, kMapOffset));
    return ini.Text();
}

std::string oldRecordIniText(const std::vector<uint8_t>& record)
{
    // A record that is too short gives empty text, which textProblems reports as holding no
    // settings.
    if (record.size() < OldFormatSize)
        return {};
    const uint8_t* bytes = record.data();
    IniFile ini;
    for (const Field& f : fieldTable()) {
        if (f.oldOffset < 0)
            continue;
        // Field keys are zero-terminated literals, so strcmp compares them by text; the old-record
        // key is written just before the injection offset.
        if (std::strcmp(f.key, "Injection_Offset") == 0)
            ini.WriteInteger(kAutomaticGasBack.section, kAutomaticGasBack.key,
                             readUnsigned(bytes, kAutomaticGasBack.oldOffset, 1));
        ini.WriteInteger(f.section, f.key, readUnsigned(bytes, f.oldOffset, f.width));
    }
    // The map is read from the record at the map's old-format offset.
    ini.WriteString(kCalibration, "Map", mapText(bytes, size_t(mapInfo().file.oldOffset)));
    return ini.Text();
}

// Splits at each comma: "a,,b" gives "a", "" and "b", "1,2," gives "1" and "2", and text after the
// last comma becomes a final piece.
std::vector<std::string_view> mapPieces(std::string_view map)
{
    std::vector<std::string_view> pieces;
    for (size_t comma; (comma = map.find(',')) != std::string_view::npos;) {
        pieces.push_back(map.substr(0, comma));
        map.remove_prefix(comma + 1);
    }
    if (!map.empty())
        pieces.push_back(map);
    return pieces;
}

std::vector<SettingsProblem> textProblems(std::string_view text, int channels)
{
    std::vector<SettingsProblem> problems;
    // Bytes that are no text come first: the reader would skip or misread such a line.
    std::vector<bool> notText;
    // Lines are split at '\n' with one trailing '\r' dropped; a text ending in '\n' adds no empty
    // line after it.
    for (std::string_view rest = text; !rest.empty();) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        notText.push_back(!isText(line));
        if (notText.back())
            problems.push_back(problem(SettingsProblem::NotText, int(notText.size()), {},
                                       "line %1 holds bytes that are not text: the file is damaged",
                                       {std::to_string(notText.size())}));
    }
    const KeyRules& rules = keyRules();
    bool anySetting = false;
    bool anyMap = false;
    IniFile::Scan(text, [&](const IniFile::ScannedLine& line) {
        using Line = IniFile::ScannedLine;
        // notText is indexed by Scan's line number, so both passes must count lines the same way;
        // lines already reported as not text are not reported a second time.
        if (line.kind == Line::Section || notText[size_t(line.number - 1)])
            return;
        if (line.kind == Line::BrokenSection || line.kind == Line::Other) {
            problems.push_back(problem(SettingsProblem::UnreadableLine, line.number, {},
                                       "'%1' is neither a [section] nor a KEY=VALUE line",
                                       {quoted(line.text)}));
            return;
        }
        // Only entries inside a section can match a rule; a key outside every section is always
        // unknown.
        const KeyRule* rule =
            line.kind == Line::Entry ? rules.find(line.section, line.key) : nullptr;
        if (!rule) {
            if (line.kind == Line::Orphan)
                problems.push_back(problem(SettingsProblem::UnknownKey, line.number, {},
                                           "unknown key '%1' outside any section",
                                           {quoted(line.key)}));
            else
                problems.push_back(problem(SettingsProblem::UnknownKey, line.number, {},
                                           "unknown key '%1' in [%2]",
                                           {quoted(line.key), quoted(line.section)}));
            return;
        }
        anySetting = true;
        if (rule->map) {
            anyMap = true;
            checkMap(*rule, line.number, line.value, problems);
        } else {
            checkValue(*rule, line.number, line.value, channels, problems);
        }
    });
    // "No settings" is put first, so the message built from the first problem names it; the
    // missing map is reported only when some setting was found.
    if (!anySetting)
        problems.insert(problems.begin(), problem(SettingsProblem::NoSettings, 0, {},
                                                  "the file holds none of the settings keys"));
    else if (!anyMap)
        problems.push_back(problem(SettingsProblem::NoMap, 0, "Map",
                                   "the file holds no map (key Map in [%1])", {kCalibration}));
    return problems;
}

SettingsFileResult applyIniText(std::string_view text, CONTROLLER_BLOCK& block, int channels)
{
    std::vector<SettingsProblem> problems = textProblems(text, channels);
    if (!problems.empty()) {
        // The refusal's message is the first problem's text; the full list goes with it.
        std::string message = problems.front().text();
        return refused(std::move(problems), std::move(message));
    }
    // Every value is now known to fit its field, and the map to hold its 90 cells.
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    const IniFile ini = IniFile::Parse(text);
    for (const Field& f : fieldTable()) {
        // A key missing from the file keeps the field's current value.
        const long long current = readUnsigned(bytes, f.offset, f.width);
        writeUnsigned(bytes, f.offset, f.width, ini.ReadInteger(f.section, f.key, current));
        // A loaded zero overlapping time is replaced by the default after the field is written.
        if (f.offset == kOverlappingTimeOffset && bytes[f.offset] == 0)
            bytes[f.offset] = CONTROLLER_DATA::DefaultOverlappingTime;
    }
    const std::string map = ini.ReadString(kCalibration, "Map", std::string_view{});
    const std::vector<std::string_view> cells = mapPieces(map);
    // The checks leave exactly 90 ended numeric cells, so mapPieces yields 90 pieces and each
    // parse has a value.
    for (int cell = 0; cell < kMapCells; ++cell)
        writeUnsigned(bytes, kMapOffset + 2 * cell, 2, *IniFile::ParseInteger(cells[size_t(cell)]));
    return {};
}

// A refused key gives InvalidKey and leaves `out` as the cipher left it.
SettingsFileResult encipher(std::string_view text, std::string_view key, std::vector<uint8_t>& out)
{
    TBlowfish cipher;
    cipher.CipherMode = ECB;
    try {
        cipher.InitialiseString(std::string(key));
        cipher.EncStream(TMemoryStream(text.begin(), text.end()), out);
    } catch (const EKeyError& e) {
        return keyError(e);
    }
    cipher.Burn();
    return {};
}

// A refused key gives InvalidKey; an error while deciphering the data gives Damaged.
SettingsFileResult decipher(const std::vector<uint8_t>& data, std::string_view key,
                            std::string& text)
{
    TBlowfish cipher;
    cipher.CipherMode = ECB;
    try {
        cipher.InitialiseString(std::string(key));
    } catch (const EKeyError& e) {
        return keyError(e);
    }
    TMemoryStream plain;
    try {
        cipher.DecStream(data, plain);
    } catch (const EKeyError& e) {
        return {SettingsFileResult::Damaged, e.what(), {}};
    }
    cipher.Burn();
    text.assign(plain.begin(), plain.end());
    // The plain text is zeroed once it has been copied into `text`.
    std::fill(plain.begin(), plain.end(), 0);
    return {};
}

// The size limit is applied by IniFile::ReadFile, reported as TooLarge; a folder is reported as a
// file that cannot be opened.
SettingsFileResult readFile(const std::string& path, std::vector<uint8_t>& data)
{
    std::error_code ec;
    if (std::filesystem::is_directory(NativeFile::Path(path), ec))
        return {SettingsFileResult::CannotOpen, std::string("Cannot open ").append(path), {}};
    std::string bytes;
    std::string error;
    switch (IniFile::ReadFile(path, bytes, &error)) {
    case IniFile::ReadStatus::Ok:
        data.assign(bytes.begin(), bytes.end());
        return {};
    case IniFile::ReadStatus::TooLarge:
        return {SettingsFileResult::TooLarge, error, {}};
    case IniFile::ReadStatus::CannotOpen:
        return {SettingsFileResult::CannotOpen, std::string("Cannot open ").append(path), {}};
    case IniFile::ReadStatus::ReadError:
        break;
    }
    // A read error, or any status the switch does not name, is reported as unreadable.
    return {SettingsFileResult::CannotOpen, std::string("Cannot read ").append(path), {}};
}

SettingsFileResult writeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // What could not be read back is not written.
    if (data.size() > IniFile::MaxFileSize)
        return {SettingsFileResult::TooLarge,
                path + " would be larger than " + std::to_string(IniFile::MaxFileSize / 1024) +
                    " KiB, more than a settings file may hold; it was not written",
                {}};
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Written atomically through IniFile, together with its error text.
    if (!IniFile::WriteFileAtomically(path, bytes, &error))
        return {SettingsFileResult::WriteError, error, {}};
    return {};
}

SettingsFileResult save(const std::string& path, const CONTROLLER_BLOCK& block,
                        std::string_view key)
{
    std::vector<uint8_t> data;
    if (auto r = encipher(iniText(block), key, data); !r.ok())
        return r;
    return writeFile(path, data);
}

// Values are checked against the channel count already held by the block being loaded into.
SettingsFileResult load(const std::string& path, CONTROLLER_BLOCK& block, std::string_view key)
{
    std::vector<uint8_t> data;
    if (auto r = readFile(path, data); !r.ok())
        return r;
    std::string text;
    if (auto r = decipher(data, key, text); !r.ok())
        return r;
    SettingsFileResult applied = applyIniText(text, block, block.ECU_Channel_Count);
    // Only refusals get the path prefix; other failures carry their own messages.
    if (applied.status == SettingsFileResult::Refused)
        applied.message = path + ": " + applied.message;
    return applied;
}

SettingsFileResult checkOldRecord(const std::vector<uint8_t>& record)
{
    // The size must be exactly 260 bytes, not merely at least that.
    if (record.size() != OldFormatSize)
        return {SettingsFileResult::Damaged, "it is not 260 bytes long", {}};
    std::vector<SettingsProblem> problems = textProblems(oldRecordIniText(record));
    if (problems.empty())
        return {};
    // The lines are those of a text the user never sees.
    bool valuesOnly = true;
    // Lines are cleared, and the record counts as mostly sound only while every problem is a value
    // out of range.
    for (SettingsProblem& p : problems) {
        p.line = 0;
        valuesOnly = valuesOnly && p.kind == SettingsProblem::OutOfRange;
    }
    std::string message = problems.front().text();
    SettingsFileResult result = refused(std::move(problems), std::move(message));
    // Any other 260-byte file (even one of zeros) puts several of the narrow settings
    // (cylinders, nozzle, sensor and probe types, flags) out of range at once; a record with
    // one value wrong is a settings file with a wrong value.
    constexpr size_t WrongValuesOfARecord = 1;
    // True only for a single out-of-range problem, since a refusal holds at least one.
    result.oldRecordWithWrongValues = valuesOnly && result.problems.size() <= WrongValuesOfARecord;
    return result;
}

// The old record at `path`, read into `record` and checked.
static SettingsFileResult readOldRecord(const std::string& path, std::vector<uint8_t>& record)
{
    if (auto r = readFile(path, record); !r.ok())
        return r;
    SettingsFileResult checked = checkOldRecord(record);
    if (!checked.ok())
        checked.message = path +
                          (checked.oldRecordWithWrongValues
                               ? " is an old-format settings file with a value out of range: "
                               : " is not an old-format settings file: ") +
                          checked.message;
    return checked;
}

SettingsFileResult checkOldFile(const std::string& path)
{
    std::vector<uint8_t> record;
    return readOldRecord(path, record);
}

// Only a record that passes its check is converted; the file is then overwritten in place with the
// enciphered current-format text.
SettingsFileResult convert(const std::string& path, std::string_view key)
{
    std::vector<uint8_t> record;
    if (auto r = readOldRecord(path, record); !r.ok())
        return r;
    std::vector<uint8_t> data;
    if (auto r = encipher(oldRecordIniText(record), key, data); !r.ok())
        return r;
    return writeFile(path, data);
}

} // namespace SettingsFile
