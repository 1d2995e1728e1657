#pragma once

#include "history/VisitRules.h"
#include "model/SettingsFile.h"

#include <array>
#include <string>
#include <vector>

// What writing a whole configuration (groups 1 and 2) over another would change, before it
// is written: the settings and map cells that differ, in the screens' names and units (from
// VisitRules::Compare), which groups differ and so are sent, and what this ECU cannot hold.
namespace ConfigurationDiff {

inline constexpr int MapCells = CONTROLLER_DATA::MapRows * CONTROLLER_DATA::MapColumns;

// How much a map cell changes, by its size and sign: 0 unchanged, 1 to 3 up (under 5 %,
// under 15 %, 15 % and more of the old value), -1 to -3 down.
int CellShade(uint16_t before, uint16_t after);

struct Cell
{
    uint16_t before = 0;
    uint16_t after = 0;
    int shade = 0;
    bool differs() const { return before != after; }
};

// Rows added where a group's bytes differ and no setting named by the screens does (the
// reserved bytes and the autocalibration run's values): the group is still sent.
inline constexpr const char* OtherConfigurationValues = "other values of the configuration";
inline constexpr const char* OtherCalibrationValues = "other values of the calibration";

struct Result
{
    // The settings that differ, by name (not the map: see `cells`), then one row per group
    // that differs in values no screen names.
    std::vector<VisitRules::Difference> settings;
    std::array<Cell, MapCells> cells{};
    int changedCells = 0;
    bool configurationDiffers = false; // group 1, node 1.0.0
    bool calibrationDiffers = false;   // group 2, node 2.0.0
    // What the new configuration holds that this ECU cannot (out of range; cylinders or coils
    // above its channel count): named as a refused settings file's values are.
    std::vector<SettingsProblem> refused;

    bool Same() const { return !configurationDiffers && !calibrationDiffers; }
    bool Sendable() const { return !Same() && refused.empty(); }
    // The nodes a write of the new configuration sends, in order: only the groups that differ.
    std::vector<NodePath> Nodes() const;
};

// `after` written over `before` on an ECU with `channels` injector channels (0: not known,
// any ECU). Only groups 1 and 2 of either block are read.
Result Compare(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after, int channels);

// `after` with the items the installer left out put back as `before` holds them: the settings
// whose rows of `Compare(before, after, …).settings` are marked in `leftOut` (a setting shown
// in several rows goes back whole), and the whole map when `mapLeftOut`. The rows of values no
// screen names cannot be left out.
CONTROLLER_BLOCK Chosen(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after,
                        const std::vector<bool>& leftOut, bool mapLeftOut);

// The configuration of a visit (VisitRules::ConfigurationOf) put over a copy of `base`, the
// rest of the block kept: false for stored bytes of another size.
bool BlockOf(const VisitRules::Bytes& configuration, const CONTROLLER_BLOCK& base,
             CONTROLLER_BLOCK* block);

} // namespace ConfigurationDiff
