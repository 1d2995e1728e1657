/*
 * Places an operating point in a map cell by whole thousands, capped at the last cell.
 */
#include "calibration/ChangeOverRules.h"

#include <algorithm>

namespace ChangeOverRules {

MapCell OperatingPointCell(uint16_t rpm, uint16_t petrolUs)
{
    return {std::min(petrolUs / 1000, 14), std::min(rpm / 1000, 5)};
}

} // namespace ChangeOverRules
