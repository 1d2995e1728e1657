#pragma once

#include "model/NodePath.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The value dialog's arithmetic on the correction map: a number typed by the installer
// either replaces the selected cells or is added to them. Cells are 16 bits wide and never
// wrap round: results are held between 0 and 65535.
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

uint16_t EditedCell(uint16_t cell, Mode mode, int32_t value);

// Edits the cells of the rectangle, rows top to bottom and columns left to right. Cells
// outside the 15 x 6 map are left alone.
void Apply(uint16_t* map, Cells cells, Mode mode, int32_t value);

} // namespace MapEdit
