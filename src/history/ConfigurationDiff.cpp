/*
 * Works out what writing one configuration over another would change: which of the two groups
 * differ, the named settings that differ, a per-cell shade for the map, and what this ECU would
 * refuse. Compare builds the Result that the difference view shows. Chosen takes the installer's
 * left-out marks on that Result's rows and rebuilds the block to send, so it depends on rows
 * coming in the order Compare lists them. Group membership is decided by byte offset, with
 * CalibrationBegin as the boundary.
 */
#include "history/ConfigurationDiff.h"

#include "model/Nodes.h"

#include <cstdlib>
#include <cstring>

namespace ConfigurationDiff {

namespace {

// First byte of group 2: settings below this offset belong to the configuration group, the rest up
// to ConfigurationSize to the calibration group.
constexpr size_t CalibrationBegin = offsetof(CONTROLLER_BLOCK, CHANGE_OVER_RPM_ON);

bool groupDiffers(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after, NodePath node)
{
    // As the link would send them: the bytes between the fields never count.
    return VisitRules::NodeBytes(before, node) != VisitRules::NodeBytes(after, node);
}

} // namespace

int CellShade(uint16_t before, uint16_t after)
{
    if (before == after)
        return 0;
    const int sign = after > before ? 1 : -1;
    // Scaled by 100 so percentages compare in integers: 200 to 220 gives 2000, which is at least 5
    // × 200 but under 15 × 200, so shade 2.
    const long change = std::labs(long(after) - long(before)) * 100;
    // From nothing, any change is large.
    if (before == 0 || change >= 15L * before)
        return 3 * sign;
    return (change >= 5L * before ? 2 : 1) * sign;
}

std::vector<NodePath> Result::Nodes() const
{
    std::vector<NodePath> nodes;
    if (configurationDiffers)
        nodes.push_back(::Nodes::Configuration);
    if (calibrationDiffers)
        nodes.push_back(::Nodes::Calibration);
    return nodes;
}

CONTROLLER_BLOCK Chosen(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after,
                        const std::vector<bool>& leftOut, bool mapLeftOut)
{
    CONTROLLER_BLOCK chosen = after;
    auto* out = reinterpret_cast<uint8_t*>(&chosen);
    const auto* old = reinterpret_cast<const uint8_t*>(&before);
    const auto* now = reinterpret_cast<const uint8_t*>(&after);
    // The rows come leaf by leaf in catalogue order, as VisitRules::Compare lists them.
    size_t row = 0;
    for (const ParameterInfo& info : ParameterCatalogue()) {
        if (!VisitRules::IsSetting(info) ||
            std::memcmp(old + info.offset, now + info.offset, info.width) == 0)
            continue;
        // Only this one setting is changed in the probe, so Compare shows exactly how many rows
        // this setting takes in the full list.
        CONTROLLER_BLOCK probe = before;
        std::memcpy(reinterpret_cast<uint8_t*>(&probe) + info.offset, now + info.offset,
                    info.width);
        size_t rows = 0;
        for (const VisitRules::Difference& d : VisitRules::Compare(before, probe))
            rows += d.cell < 0;
        bool left = false;
        // The setting goes back whole if any of its rows is marked; rows beyond the end of
        // `leftOut` count as kept.
        for (size_t r = row; r < row + rows; ++r)
            left = left || (r < leftOut.size() && leftOut[r]);
        if (left)
            std::memcpy(out + info.offset, old + info.offset, info.width);
        row += rows;
    }
    // The map cells are never rows of `settings`, so the map is restored only as a whole, by this
    // flag.
    if (mapLeftOut)
        std::copy(std::begin(before.Map), std::end(before.Map), chosen.Map);
    return chosen;
}

Result Compare(const CONTROLLER_BLOCK& before, const CONTROLLER_BLOCK& after, int channels)
{
    Result r;
    r.configurationDiffers = groupDiffers(before, after, ::Nodes::Configuration);
    r.calibrationDiffers = groupDiffers(before, after, ::Nodes::Calibration);
    bool namedInConfiguration = false;
    bool namedInCalibration = false;
    // When both groups match, the settings are not compared at all; map cells are still filled so
    // the view can show them.
    if (!r.Same()) {
        for (VisitRules::Difference& d : VisitRules::Compare(before, after)) {
            if (d.cell >= 0)
                continue;
            r.settings.push_back(std::move(d));
        }
        for (const ParameterInfo& info : ParameterCatalogue()) {
            // Only bytes inside the two groups count; later fields are never sent by this write.
            if (!VisitRules::IsSetting(info) || info.offset >= VisitRules::ConfigurationSize)
                continue;
            const auto* a = reinterpret_cast<const uint8_t*>(&before) + info.offset;
            const auto* b = reinterpret_cast<const uint8_t*>(&after) + info.offset;
            if (std::memcmp(a, b, info.width) != 0)
                (info.offset < CalibrationBegin ? namedInConfiguration : namedInCalibration) = true;
        }
    }
    for (int i = 0; i < MapCells; ++i) {
        Cell& c = r.cells[size_t(i)];
        c.before = before.Map[i];
        c.after = after.Map[i];
        c.shade = CellShade(c.before, c.after);
        if (c.differs()) {
            ++r.changedCells;
            // The map lies in group 2, so a changed cell already accounts for a calibration
            // difference.
            namedInCalibration = true;
        }
    }
    if (r.configurationDiffers && !namedInConfiguration)
        r.settings.push_back({OtherConfigurationValues, "", "", "", -1, false});
    if (r.calibrationDiffers && !namedInCalibration)
        r.settings.push_back({OtherCalibrationValues, "", "", "", -1, false});
    // Checked as a settings file holding it would be when loaded: what a file may not bring
    // to this ECU, no other configuration may either.
    if (!r.Same())
        r.refused = SettingsFile::textProblems(SettingsFile::iniText(after), channels);
    return r;
}

bool BlockOf(const VisitRules::Bytes& configuration, const CONTROLLER_BLOCK& base,
             CONTROLLER_BLOCK* block)
{
    // Works on a copy, so `block` is left untouched when the stored bytes are of another size.
    CONTROLLER_BLOCK copy = base;
    if (!VisitRules::ApplyConfiguration(configuration, copy))
        return false;
    *block = copy;
    return true;
}

} // namespace ConfigurationDiff
