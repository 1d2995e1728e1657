#pragma once

#include "model/NodePath.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The value dialog's terms: what the typed number does to the selected cells (the
// arithmetic itself is `MapOperations::Edit`), the selection, and the typed number.
namespace MapEdit {

enum class Mode
{
    Absolute, // the cell becomes the value
    Add,      // the value is added to the cell
    Subtract, // the value is taken from the cell
    Multiply, // the cell is multiplied by the value in percent (103 raises it by 3 %)
};

// Inclusive bounds in map coordinates (column 0-5, row 0-14).
struct Cells
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The typed text as a whole number: an optional sign and decimal digits, nothing else.
// Nothing for an empty field, other characters or a number beyond 32 bits.
std::optional<int32_t> ParseValue(std::string_view text);

} // namespace MapEdit
