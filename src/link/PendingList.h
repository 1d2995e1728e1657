#pragma once

#include "link/Outbox.h"

#include <string>
#include <string_view>
#include <vector>

// One value the installer changed that the ECU has not acknowledged, as the screens show it.
struct PendingValue
{
    std::string_view meaning; // the leaf's short name, else its catalogue line (translated by the caller)
    std::string unit;         // the unit the screens show, for both values; empty for none
    int cell = -1;            // a correction map cell (row * columns + column), else -1
    std::string ecuValue;     // empty when the ECU's value is not known
    std::string newValue;
    bool words = false;       // the values are the screens' words (translated by the caller)
};

// Every changed leaf (every changed map cell) in block order; a leaf set back to the value
// the ECU holds is no change and is left out.
std::vector<PendingValue> DescribePending(const Outbox& outbox, const CONTROLLER_DATA& data);
