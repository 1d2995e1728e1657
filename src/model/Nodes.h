#pragma once

#include "model/NodePath.h"

#include <cstdint>

// The nodes the program reads or writes as a whole, or as a command: the one home of every
// node path outside the parameter catalogue, which names each leaf with its field.
namespace Nodes {

constexpr NodePath Configuration{1, 0, 0}; // group 1: the engine and its sensors
constexpr NodePath Injectors{1, 8, 0};     // the injection rail preset, sent as one node
constexpr NodePath Calibration{2, 0, 0};   // group 2: change-over, map, autocalibration
constexpr NodePath AutocalibrationState{2, 4, 0};
constexpr NodePath AutocalibrationMode{2, 4, 1};
constexpr NodePath EngineBase{2, 4, 4};
constexpr NodePath Live{3, 0, 0};      // the live values, polled on every idle tick
constexpr NodePath FuelState{3, 1, 0}; // petrol or gas, and the change-over
constexpr NodePath ErrorList{4, 1, 0};
constexpr NodePath DeleteErrors{4, 2, 0};
constexpr NodePath TestElement{4, 3, 0};
constexpr NodePath Identity{5, 0, 0};
constexpr NodePath Password{5, 9, 0};
constexpr NodePath NewPassword{5, 10, 0};
constexpr NodePath KeyRequest{5, 11, 0};
constexpr NodePath StoreCommand{5, 14, 0};
constexpr NodePath SwitchRequest{5, 16, 0};
constexpr NodePath Debug{7, 0, 0};

} // namespace Nodes

// Codes that the program and the ECU both give a meaning to.
namespace Codes {

constexpr uint8_t NoTest = 255;             // node 4.3.0: no element under test
constexpr uint8_t UnauthorizedAccess = 200; // an error code: a wrong password was given

} // namespace Codes
