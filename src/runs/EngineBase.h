#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"

#include <cstdint>
#include <functional>
#include <optional>

// The engine base value (node 2.4.4) that the ECU's autocalibration starts from, computed
// from the engine configuration in group 1. Nothing when there are no cylinders to divide
// the displacement by.
std::optional<uint16_t> ComputeEngineBase(const CONTROLLER_BLOCK& block);

// Puts the engine base value into the block and sends node 2.4.4 with `send`. False, with
// nothing stored or sent, when there is no engine base value.
bool SendEngineBase(CONTROLLER_BLOCK& block, const std::function<bool(NodePath)>& send);
