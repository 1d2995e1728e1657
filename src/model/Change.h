#pragma once

#include "model/NodePath.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The window a change was made in: each takes back only its own changes.
enum class ChangeSource : uint8_t
{
    Other,
    Configuration,
    ChangeOver,
    MapPage,
    TpsCaptures,
    ValueDialog,
    Load, // a settings file, a visit or factory settings through the difference view
};

// One setting (or one map cell) a change altered, as the screens show it.
struct ChangedValue
{
    std::string_view
        meaning;        // the leaf's short name, else its catalogue line (translated by the caller)
    std::string unit;   // the unit the screens show, for both values; empty for none
    int cell = -1;      // a correction map cell (row * columns + column), else -1
    std::string before; // empty when not known
    std::string after;
    bool words = false; // the values are the screens' words (translated by the caller)
};

// One edit of the installer: the bytes it changed in one node, before and after. The same
// record is the write owed to the ECU, the entry undo takes back and, once the ECU
// acknowledged it, the event the history keeps.
struct Change
{
    uint32_t operation = 0; // one id per edit: a whole-map smooth is one change
    NodePath node{};
    ChangeSource source = ChangeSource::Other;
    std::vector<uint16_t> offsets; // block offsets, ascending
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    bool undone = false;
    // Whether the ECU acknowledged the bytes the change stands at now (after, or before once
    // undone): a change never reaches the history twice for the same state.
    bool acknowledged = false;

    // How many map cells it changed (0 for a setting).
    int Cells() const;
};

// Every setting and map cell whose bytes differ between `before` and `after` (whole blocks)
// among `offsets`, in block order. Where `known` is given, a value with any byte not known
// has an empty `before`.
std::vector<ChangedValue> DescribeBytes(const uint8_t* before, const uint8_t* after,
                                        const std::vector<uint16_t>& offsets,
                                        const std::vector<bool>* known = nullptr);
// The change's values; `rest` supplies the bytes of its leaves it did not change.
std::vector<ChangedValue> DescribeChange(const Change& change, const uint8_t* rest);
