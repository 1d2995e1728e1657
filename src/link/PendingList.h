#pragma once

#include "link/Outbox.h"

#include <string>
#include <string_view>
#include <vector>

// One value the installer changed that the ECU has not acknowledged, as people read it.
struct PendingValue
{
    std::string_view meaning; // the leaf's short name, else its catalogue line (translated by the caller)
    std::string_view unit;
    int cell = -1;            // a correction map cell (row * columns + column), else -1
    std::string ecuValue;     // empty when the ECU's value is not known
    std::string newValue;
};

// Every changed leaf (every changed map cell) in block order.
std::vector<PendingValue> DescribePending(const Outbox& outbox, const CONTROLLER_DATA& data);
