#include "history/VisitRules.h"

#include "model/Nodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace VisitRules {

namespace {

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
};

constexpr size_t IdentityBegin = offsetof(CONTROLLER_BLOCK, ECU_Channel_Count);
constexpr size_t IdentityEnd = offsetof(CONTROLLER_BLOCK, SIM_1);

const ParameterInfo* mapInfo()
{
    static const ParameterInfo* info = FindParameter("Map");
    return info;
}

} // namespace

const char* EventKindText(EventKind kind)
{
    for (const auto& entry : EventTexts)
        if (entry.kind == kind)
            return entry.text;
    return "";
}

bool EventKindFromText(const std::string& text, EventKind* kind)
{
    for (const auto& entry : EventTexts)
        if (text == entry.text) {
            *kind = entry.kind;
            return true;
        }
    return false;
}

Bytes ConfigurationOf(const CONTROLLER_BLOCK& block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    return Bytes(bytes, bytes + ConfigurationSize);
}

bool ApplyConfiguration(const Bytes& configuration, CONTROLLER_BLOCK& block)
{
    if (configuration.size() != ConfigurationSize)
        return false;
    std::memcpy(&block, configuration.data(), ConfigurationSize);
    return true;
}

Bytes IdentityOf(const CONTROLLER_BLOCK& block)
{
    CONTROLLER_BLOCK copy = block;
    std::memset(copy.ECU_Password, 0, sizeof copy.ECU_Password);
    std::memset(copy.ECU_New_Password, 0, sizeof copy.ECU_New_Password);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
    return Bytes(bytes + IdentityBegin, bytes + IdentityEnd);
}

std::string FirmwareText(const CONTROLLER_BLOCK& block)
{
    std::string version = std::to_string(block.ECU_Firmware_Version);
    version.insert(version.size() > 2 ? version.size() - 2 : 0, ".");
    version.insert(version.size() > 5 ? version.size() - 5 : 0, ".");
    return std::to_string(block.ECU_Version_Prefix) + '/' + version + '/' +
           std::to_string(block.ECU_Version_Suffix);
}

bool IsSetting(const ParameterInfo& info)
{
    if (info.name.empty() || info.name.find("Reserved") != std::string_view::npos)
        return false;
    const NodePath p = info.path;
    if (p.a == 1)
        return true;
    return p.a == 2 && (p.b == 1 || p.b == 3 || (p.b == 4 && p.c == 13));
}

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
        if (std::memcmp(a, b, info.width) == 0)
            continue;
        const ShownValue old = ShowValue(info, before);
        const ShownValue now = ShowValue(info, after);
        out.push_back({std::string(SettingName(info)), old.unit.empty() ? now.unit : old.unit,
                       old.value, now.value, -1, old.word || now.word});
    }
    const std::string mapUnit = mapInfo() ? std::string(mapInfo()->unit) : std::string();
    for (int r = 0; r < CONTROLLER_DATA::MapRows; ++r)
        for (int c = 0; c < CONTROLLER_DATA::MapColumns; ++c) {
            const int i = r * CONTROLLER_DATA::MapColumns + c;
            if (before.Map[i] != after.Map[i])
                out.push_back({MapCellName(r, c), mapUnit, std::to_string(before.Map[i]),
                               std::to_string(after.Map[i]), i, false});
        }
    return out;
}

std::vector<Difference> CompareConfigurations(const Bytes& before, const Bytes& after)
{
    CONTROLLER_BLOCK a{};
    CONTROLLER_BLOCK b{};
    ApplyConfiguration(before, a);
    ApplyConfiguration(after, b);
    return Compare(a, b);
}

std::vector<Difference> CompareNodeBytes(NodePath node, const Bytes& before, const Bytes& after)
{
    CONTROLLER_DATA a;
    CONTROLLER_DATA b;
    a.ParseNode(node, before.data(), before.size());
    b.ParseNode(node, after.data(), after.size());
    return Compare(a.Block(), b.Block());
}

void AcknowledgedConfiguration::Reset(const CONTROLLER_BLOCK& downloaded)
{
    m_data.Block() = downloaded;
    m_valid = true;
}

Bytes AcknowledgedConfiguration::Acknowledge(NodePath node, const uint8_t* bytes, size_t count)
{
    Bytes old = NodeBytes(m_data.Block(), node);
    m_data.ParseNode(node, bytes, count);
    return old;
}

Bytes NodeBytes(const CONTROLLER_BLOCK& block, NodePath node)
{
    CONTROLLER_DATA data;
    data.Block() = block;
    const int32_t count = data.SerializeNode(node);
    return Bytes(data.SerializeBuffer(), data.SerializeBuffer() + std::max(0, count));
}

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
