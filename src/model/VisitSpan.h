#pragma once

#include <cstdint>

// The same ECU back within this long after its link went down continues its visit: the
// service history and the event captures count a visit alike.
inline constexpr int64_t ContinueVisitWithinMs = 5 * 60000;
