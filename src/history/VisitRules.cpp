/*
 * Turns an ECU controller block into the byte sets a visit stores and back: the configuration
 * prefix, the identity range with its password fields cleared, and each node's write payload. It
 * also turns two blocks into named, readable differences. Compare walks the parameter catalogue,
 * keeps only IsSetting leaves whose bytes differ, expands fields of named bits into one row per
 * bit through ShowSetting, then lists each changed map cell. CompareConfigurations and
 * CompareNodeBytes first rebuild blocks from stored bytes and then call Compare.
 * AcknowledgedConfiguration must be seeded by Reset before Acknowledge applies writes, so that
 * each write can return the node's previous bytes.
 */
#include "history/VisitRules.h"

#include "model/Nodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace VisitRules {

namespace {

// Each event kind paired with its stored column text. EventKindText and EventKindFromText both
// scan this table, so a new kind needs a row here, or it is written as an empty text and can never
// be read back.
constexpr struct
{
    EventKind kind;
    const char* text;
} EventTexts[] = {
    {EventKind::Change, "change"},
    {EventKind::FileLoaded, "file-loaded"},
    {EventKind::FileSaved, "file-saved"},
    {EventKind::Stored, "stored"},
    {EventKind::FactorySettings, "factory-settings"},
    {EventKind::PasswordSet, "password-set"},
    {EventKind::AutocalibrationFinished, "autocalibration-finished"},
    {EventKind::ErrorsRead, "errors-read"},
    {EventKind::ErrorsDeleted, "errors-deleted"},
    {EventKind::VisitRestored, "visit-restored"},
    {EventKind::PasswordAsked, "password-asked"},
};

// The identity is the half-open byte range from ECU_Channel_Count up to, but not including, SIM_1
// in the block's layout.
constexpr size_t IdentityBegin = offsetof(CONTROLLER_BLOCK, ECU_Channel_Count);
constexpr size_t IdentityEnd = offsetof(CONTROLLER_BLOCK, SIM_1);

// Looks up the "Map" parameter once, on the first call, and keeps it in a function-local static.
// It can be null, which Compare checks before it reads the unit.
const ParameterInfo* mapInfo()
{
    static const ParameterInfo* info = FindParameter("Map");
    return info;
}

} // namespace

// Gives an empty text for a kind that has no row in the table.
const char* EventKindText(EventKind kind)
{
    for (const auto& entry : EventTexts)
        if (entry.kind == kind)
            return entry.text;
    return "";
}

// Matches exactly and is case-sensitive. When it returns false, `*kind` is left untouched.
bool EventKindFromText(const std::string& text, EventKind* kind)
{
    for (const auto& entry : EventTexts)
        if (text == entry.text) {
            *kind = entry.kind;
            return true;
        }
    return false;
}

// Marks that a list was read even when the list is empty. A code already held keeps its first
// position and loses its deleted flag; a new code is appended. Example: held {3 deleted}, then
// Read({112, 3}) gives {3 not deleted, 112 not deleted}.
void ErrorCodesSeen::Read(const std::vector<int>& codes)
{
    m_read = true;
    for (int code : codes) {
        auto it = std::find_if(m_codes.begin(), m_codes.end(),
                               [code](const Code& c) { return c.code == code; });
        if (it == m_codes.end())
            m_codes.push_back({code, false});
        else
            it->deleted = false;
    }
}

// Marks only the codes held so far. A code read later comes back through Read as not deleted.
void ErrorCodesSeen::Deleted()
{
    for (Code& c : m_codes)
        c.deleted = true;
}

// strtol skips leading blanks and takes a sign; a character that starts no number is stepped over
// one at a time. Examples: "3 112" gives {3, 112}, "3,x12" gives {3, 12}, and "3-4" gives {3, -4}.
std::vector<int> ErrorCodesOfDetail(const std::string& detail)
{
    std::vector<int> codes;
    const char* p = detail.c_str();
    while (*p) {
        char* end = nullptr;
        const long code = std::strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        codes.push_back(int(code));
        p = end;
    }
    return codes;
}

// Takes the block's raw object bytes from its start up to ConfigurationSize, that is, everything
// before Ster.
Bytes ConfigurationOf(const CONTROLLER_BLOCK& block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    return Bytes(bytes, bytes + ConfigurationSize);
}

// The size must match exactly. Otherwise the block is left unchanged and false is returned.
bool ApplyConfiguration(const Bytes& configuration, CONTROLLER_BLOCK& block)
{
    if (configuration.size() != ConfigurationSize)
        return false;
    std::memcpy(&block, configuration.data(), ConfigurationSize);
    return true;
}

// Works on a copy, so the caller's block keeps its passwords. Whatever part of the two password
// fields lies inside the identity range is therefore stored as zeros.
Bytes IdentityOf(const CONTROLLER_BLOCK& block)
{
    CONTROLLER_BLOCK copy = block;
    std::memset(copy.ECU_Password, 0, sizeof copy.ECU_Password);
    std::memset(copy.ECU_New_Password, 0, sizeof copy.ECU_New_Password);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
    return Bytes(bytes + IdentityBegin, bytes + IdentityEnd);
}

// Inserts the dots counted from the right: 10600 becomes "106.00" and then "1.06.00". A number too
// short for a dot's place gets that dot at the front instead.
std::string FirmwareText(const CONTROLLER_BLOCK& block)
{
    std::string version = std::to_string(block.ECU_Firmware_Version);
    version.insert(version.size() > 2 ? version.size() - 2 : 0, ".");
    version.insert(version.size() > 5 ? version.size() - 5 : 0, ".");
    return std::to_string(block.ECU_Version_Prefix) + '/' + version + '/' +
           std::to_string(block.ECU_Version_Suffix);
}

// A parameter with no name, or with "Reserved" in its name, is excluded. The path then decides:
// all of group 1 counts, and in group 2 only subgroups 1 and 3 and the single node 2.4.13.
bool IsSetting(const ParameterInfo& info)
{
    if (info.name.empty() || info.name.find("Reserved") != std::string_view::npos)
        return false;
    const NodePath p = info.path;
    if (p.a == 1)
        return true;
    return p.a == 2 && (p.b == 1 || p.b == 3 || (p.b == 4 && p.c == 13));
}

// Without named bits, the field becomes one row under its SettingName. With named bits, only the
// field's first byte is read, and each bit gives a row holding its set or clear word, with an
// empty unit and the word flag on.
std::vector<ShownSetting> ShowSetting(const ParameterInfo& info, const CONTROLLER_BLOCK& block)
{
    const auto bits = NamedBits(info);
    if (bits.empty())
        return {{std::string(SettingName(info)), ShowValue(info, block)}};
    const uint8_t value = reinterpret_cast<const uint8_t*>(&block)[info.offset];
    std::vector<ShownSetting> rows;
    for (const NamedBit& bit : bits)
        rows.push_back({std::string(bit.name),
                        {std::string((value & bit.mask) ? bit.set : bit.clear), "", true}});
    return rows;
}

// The five fields are matched by their start offset, so any parameter that starts at one of those
// offsets is left out of the report.
bool InReport(const ParameterInfo& info)
{
    constexpr size_t carriedOnly[] = {
        offsetof(CONTROLLER_BLOCK, GAS_LEVEL_SENSOR_Min),
        offsetof(CONTROLLER_BLOCK, GAS_LEVEL_SENSOR_Max),
        offsetof(CONTROLLER_BLOCK, PRESSURE_SENSOR_Type),
        offsetof(CONTROLLER_BLOCK, CHANGE_OVER_Max_gas_Injection_Time),
        offsetof(CONTROLLER_BLOCK, Injection_Offset),
    };
    return IsSetting(info) &&
           std::find(std::begin(carriedOnly), std::end(carriedOnly), info.offset) ==
               std::end(carriedOnly);
}

// The row and column are 0-based. %1 becomes row + 1 and %2 becomes (column + 1) * 1000, so
// MapCellName(2, 1) gives "correction map, 3 ms, 2000 rpm".
std::string MapCellName(int row, int column)
{
    std::string name = MapCellPattern;
    name.replace(name.find("%1"), 2, std::to_string(row + 1));
    name.replace(name.find("%2"), 2, std::to_string((column + 1) * 1000));
    return name;
}

std::vector<Difference> Compare(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after)
{
    std::vector<Difference> out;
    for (const ParameterInfo& info : ParameterCatalogue()) {
        if (!IsSetting(info))
            continue;
        const auto* a = reinterpret_cast<const uint8_t*>(&before) + info.offset;
        const auto* b = reinterpret_cast<const uint8_t*>(&after) + info.offset;
        // Raw bytes over the field's width are compared first, so unchanged fields are never
        // formatted.
        if (std::memcmp(a, b, info.width) == 0)
            continue;
        const std::vector<ShownSetting> old = ShowSetting(info, before);
        const std::vector<ShownSetting> now = ShowSetting(info, after);
        // Remembers how many rows existed before this field, to tell afterwards whether it added
        // any.
        const size_t found = out.size();
        // Rows are paired by index and the shorter list sets the bound. The unit is the old one
        // unless that is empty.
        for (size_t i = 0; i < old.size() && i < now.size(); ++i) {
            const ShownValue& a = old[i].shown;
            const ShownValue& b = now[i].shown;
            if (a.value != b.value)
                out.push_back({old[i].name, a.unit.empty() ? b.unit : a.unit, a.value, b.value,
                               -1, a.word || b.word});
        }
        // Only bits that name nothing changed: the field still differs, said in its bytes.
        if (out.size() == found) {
            const ShownValue a = ShowValue(info, before);
            const ShownValue b = ShowValue(info, after);
            out.push_back({std::string(SettingName(info)), a.unit.empty() ? b.unit : a.unit,
                           a.value, b.value, -1, a.word || b.word});
        }
    }
    // All map cells share the unit of the "Map" parameter, or have none if the catalogue lacks it.
    const std::string mapUnit = mapInfo() ? std::string(mapInfo()->unit) : std::string();
    for (int r = 0; r < CONTROLLER_DATA::MapRows; ++r)
        for (int c = 0; c < CONTROLLER_DATA::MapColumns; ++c) {
            // Cells are stored row-major, so the cell at row 2, column 1 gets index 2 * MapColumns
            // + 1.
            const int i = r * CONTROLLER_DATA::MapColumns + c;
            if (before.Map[i] != after.Map[i])
                out.push_back({MapCellName(r, c), mapUnit, std::to_string(before.Map[i]),
                               std::to_string(after.Map[i]), i, false});
        }
    return out;
}

std::vector<Difference> CompareConfigurations(const Bytes& before, const Bytes& after)
{
    // Both blocks start zeroed. A stored configuration of the wrong size leaves its block all
    // zero, and every setting whose bytes are not zero then shows as a difference.
    CONTROLLER_BLOCK a{};
    CONTROLLER_BLOCK b{};
    ApplyConfiguration(before, a);
    ApplyConfiguration(after, b);
    return Compare(a, b);
}

std::vector<Difference> CompareNodeBytes(NodePath node, const Bytes& before, const Bytes& after)
{
    // Each payload is parsed at `node` into its own fresh CONTROLLER_DATA, and the two resulting
    // blocks are compared in full.
    CONTROLLER_DATA a;
    CONTROLLER_DATA b;
    a.ParseNode(node, before.data(), before.size());
    b.ParseNode(node, after.data(), after.size());
    return Compare(a.Block(), b.Block());
}

// Until Reset is called, Valid is false and Acknowledge applies writes onto whatever m_data
// already held.
void AcknowledgedConfiguration::Reset(const CONTROLLER_BLOCK& downloaded)
{
    m_data.Block() = downloaded;
    m_valid = true;
}

// The old bytes must be serialised before ParseNode overwrites the node, or the change would
// report its new bytes twice.
Bytes AcknowledgedConfiguration::Acknowledge(NodePath node, const uint8_t* bytes, size_t count)
{
    Bytes old = NodeBytes(m_data.Block(), node);
    m_data.ParseNode(node, bytes, count);
    return old;
}

// Serialises `node` through a temporary copy of the block. A negative count gives empty bytes.
Bytes NodeBytes(const CONTROLLER_BLOCK& block, NodePath node)
{
    CONTROLLER_DATA data;
    data.Block() = block;
    const int32_t count = data.SerializeNode(node);
    return Bytes(data.SerializeBuffer(), data.SerializeBuffer() + std::max(0, count));
}

// Writes to group 1, to group 2 outside subgroup 4, and to 2.4.13 are settings and give None
// whatever their first byte. On the store node, 1 means Store, 2 means Factory, and any other
// value means Other.
Command CommandOf(NodePath node, uint8_t firstByte)
{
    if (node.a == 1 || (node.a == 2 && node.b != 4) || (node.a == 2 && node.b == 4 && node.c == 13))
        return Command::None;
    if (node == Nodes::StoreCommand)
        return firstByte == 1 ? Command::Store : firstByte == 2 ? Command::Factory : Command::Other;
    if (node == Nodes::NewPassword)
        return Command::Password;
    if (node == Nodes::DeleteErrors)
        return Command::DeleteErrors;
    return Command::Other;
}

// sscanf returns 3 only for exactly three numbers. A trailing character fills `tail` and makes the
// count 4, so "1.2.3x" is refused. Each part must also fit 0 to 255.
bool ParseNodeText(const std::string& text, NodePath* node)
{
    unsigned a = 0, b = 0, c = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u%c", &a, &b, &c, &tail) != 3 || a > 255 || b > 255 ||
        c > 255)
        return false;
    *node = NodePath{uint8_t(a), uint8_t(b), uint8_t(c)};
    return true;
}

} // namespace VisitRules
