#pragma once

#include <cstdint>

// The calibration screen's rules that need no widgets beyond what the catalogue describes
// of each change-over setting: which firmware has the direction and overlap settings, and
// the map cell of the operating point.
namespace ChangeOverRules {

// Firmware from 1.06.00 on (or unknown, 0) has the rising/falling and overlap settings.
inline bool HasDirectionAndOverlap(uint32_t firmwareVersion)
{
    return firmwareVersion == 0 || firmwareVersion >= 10600;
}

// Map cell (0-based row = petrol time band, column = engine speed band) of an operating
// point; beyond the map's last row or column it stays in the last one.
struct MapCell
{
    int row = 0;
    int column = 0;
    bool operator==(const MapCell&) const = default;
};
MapCell OperatingPointCell(uint16_t rpm, uint16_t petrolUs);

} // namespace ChangeOverRules
