#pragma once

#include "model/ParameterCatalogue.h"

#include <cstdint>
#include <string>

// One value as the installer reads it: the number with its unit in the unit shown on the
// screens (volts, millimetres, bar, seconds), and that unit. A list setting's value is the
// screens' word for it (English, the translation key).
struct ShownValue
{
    std::string value;
    std::string unit;
    bool word = false;
};

// The leaf `info` of the block whose bytes start at `block`. The map and byte strings have
// no single shown value: their value is empty.
ShownValue ShowValue(const ParameterInfo& info, const uint8_t* block);
// A whole number stored in the leaf as ShowValue shows it: a list setting's word, a named
// code's name, else the number as the screens show it.
ShownValue ShowStored(const ParameterInfo& info, long long stored);
// A number stored in the leaf's steps, as the screens show it, without list words: for
// ranges and for values no field could hold.
ShownValue ShowNumber(const ParameterInfo& info, long long stored);
