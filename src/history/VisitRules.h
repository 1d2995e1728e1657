#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "model/ParameterCatalogue.h"
#include "model/VisitSpan.h"
#include "model/ShownValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a visit of an ECU records and how two configurations compare, without a database:
// the store keeps bytes, these rules give them names, units and shown values.
namespace VisitRules {

// A visit keeps groups 1 and 2 of the block (configuration and calibration): enough to
// restore the ECU and to compare two visits.
inline constexpr size_t ConfigurationSize = offsetof(CONTROLLER_BLOCK, Ster);
using ::ContinueVisitWithinMs;
using Bytes = std::vector<uint8_t>;

// What happened during a visit, as stored (the text is the column value).
enum class EventKind
{
    Change,                  // a write the ECU acknowledged: node, old and new bytes
    FileLoaded,              // a settings file loaded and sent; detail: the file name
    FileSaved,               // the configuration saved to a settings file; detail: its name
    Stored,                  // store in the ECU
    FactorySettings,         // factory settings restored
    PasswordSet,             // a controller password was set (never the password)
    AutocalibrationFinished, //
    ErrorsRead,              // detail: the codes, separated by spaces
    ErrorsDeleted,           //
    VisitRestored,           // the ECU put back as the visit downloaded it at its start
    PasswordAsked,           // the ECU asked for its password before it let the visit in
};
const char* EventKindText(EventKind kind);
// False for a text no version of the program writes.
bool EventKindFromText(const std::string& text, EventKind* kind);

// The error codes a visit saw, for its report: every code read, in the order first read,
// each with whether it was deleted from the ECU after it was last read.
class ErrorCodesSeen
{
public:
    struct Code
    {
        int code;
        bool deleted;
        bool operator==(const Code&) const = default;
    };
    // A list read from the ECU: its codes are held (again).
    void Read(const std::vector<int>& codes);
    // The ECU was told to delete its codes: those it held are deleted.
    void Deleted();
    bool AnyRead() const { return m_read; }
    const std::vector<Code>& Codes() const { return m_codes; }

private:
    bool m_read = false;
    std::vector<Code> m_codes;
};
// An "errors-read" event's detail, "3 112", as codes.
std::vector<int> ErrorCodesOfDetail(const std::string& detail);

// The visit's configuration: groups 1 and 2 of the block.
Bytes ConfigurationOf(const CONTROLLER_BLOCK& block);
// Puts a stored configuration back into a block; a short or long one changes nothing.
bool ApplyConfiguration(const Bytes& configuration, CONTROLLER_BLOCK& block);

// The identity the visit keeps from group 5, with the password bytes cleared.
Bytes IdentityOf(const CONTROLLER_BLOCK& block);

// The version label as the main window shows it: prefix/1.06.00/suffix.
std::string FirmwareText(const CONTROLLER_BLOCK& block);

// A leaf that belongs in a report and in a comparison: the named configuration and
// change-over settings, the injection offset and the correction factor (not the map, not
// reserved bytes, not the values autocalibration reports while it runs).
bool IsSetting(const ParameterInfo& info);

// One value as the installer reads it (model/ShownValue).
using ::ShownValue;
inline ShownValue ShowValue(const ParameterInfo& info, const CONTROLLER_BLOCK& block)
{
    return ::ShowValue(info, reinterpret_cast<const uint8_t*>(&block));
}
// A setting as rows to read: one by its name, or, for a field of named bits, one per bit by
// the bit's name with its words ("turbocharged: yes").
struct ShownSetting
{
    std::string name; // English, the translation key
    ShownValue shown;
};
std::vector<ShownSetting> ShowSetting(const ParameterInfo& info, const CONTROLLER_BLOCK& block);
// A setting the installation report lists: those the screens set, not the values that are
// only carried in settings files with no unit or meaning the installer knows (the gas level
// gauge points, the pressure sensor code, the injection offset, the gas time limit).
bool InReport(const ParameterInfo& info);
// The map cell (row, column) by its place, as the translation key reads it filled in:
// "correction map, 3 ms, 2000 rpm".
inline constexpr const char* MapCellPattern = "correction map, %1 ms, %2 rpm";
std::string MapCellName(int row, int column);

// One setting that differs between two configurations.
struct Difference
{
    std::string name; // the setting's name (SettingName), or the map cell's
    std::string unit;
    std::string before;
    std::string after;
    int cell = -1;      // a map cell (row * columns + column), else -1
    bool words = false; // before and after are the screens' words for the values
};
std::vector<Difference> Compare(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after);
std::vector<Difference> CompareConfigurations(const Bytes& before, const Bytes& after);
// What one acknowledged write of `node` changed: its old and new payload bytes.
std::vector<Difference> CompareNodeBytes(NodePath node, const Bytes& before, const Bytes& after);

// The configuration as the ECU acknowledged it: the downloaded one with every acknowledged
// write applied, so a change knows its old bytes and a visit its end.
class AcknowledgedConfiguration
{
public:
    void Reset(const CONTROLLER_BLOCK& downloaded);
    bool Valid() const { return m_valid; }
    // Applies a write of `node`; returns the node's bytes as they were before it.
    Bytes Acknowledge(NodePath node, const uint8_t* bytes, size_t count);
    Bytes Configuration() const { return ConfigurationOf(m_data.Block()); }
    const CONTROLLER_BLOCK& Block() const { return m_data.Block(); }

private:
    CONTROLLER_DATA m_data;
    bool m_valid = false;
};

// What an acknowledged write outside the settings did.
enum class Command
{
    None,         // a write of settings (groups 1 and 2, not the autocalibration run)
    Store,        // 5.14 with 1
    Factory,      // 5.14 with 2
    Password,     // 5.10: a new controller password
    DeleteErrors, // 4.2
    Other,        // anything else: tests, requests, the autocalibration run
};
Command CommandOf(NodePath node, uint8_t firstByte);

// The bytes a write of `node` carries for this block (the link's serialisation).
Bytes NodeBytes(const CONTROLLER_BLOCK& block, NodePath node);
// "1.1.1" to a path; false for anything else.
bool ParseNodeText(const std::string& text, NodePath* node);

} // namespace VisitRules
