#pragma once

#include "model/Controller_data.h"

#include <cstdint>
#include <optional>

// The engine base value (node 2.4.4) that the ECU's autocalibration starts from, computed
// from the engine configuration in group 1. Nothing when there are no cylinders to divide
// the displacement by.
std::optional<uint16_t> ComputeEngineBase(const CONTROLLER_BLOCK& block);
