#pragma once

#include "calibration/MapEdit.h"

#include <array>
#include <cstdint>

// What the map page does to a rectangle of the correction map in one key press. Every
// operation works on a copy of the 90 cells and reports how many cells it changed and how
// many results it had to hold at the bounds, so that the window can say so and send node
// 2.0.0 once, or not at all when nothing changed.
namespace MapOperations {

constexpr int Rows = 15;
constexpr int Columns = 6;
constexpr int CellCount = Rows * Columns;
// The range the value dialog lets an installer type: a percentage beyond 9999 is a typing
// slip, not a correction.
constexpr int32_t CellMin = 0;
constexpr int32_t CellMax = 9999;

using Map = std::array<uint16_t, CellCount>;
using Cells = MapEdit::Cells;

struct Result
{
    int changed = 0; // cells whose value differs afterwards
    int held = 0;    // results that fell outside CellMin..CellMax and were held at the bound
    bool operator==(const Result&) const = default;
};

enum class Axis
{
    Rows,    // along each row, between the selection's left and right cells
    Columns, // along each column, between its top and bottom cells
    Both,    // bilinear, from the selection's four corners
};

// The rectangle clipped to the map, with its corners in order; an empty rectangle (right
// before left or bottom before top after clipping) selects nothing.
Cells Clip(Cells cells);
constexpr Cells WholeMap()
{
    return {0, 0, Columns - 1, Rows - 1};
}
constexpr int Index(int row, int column)
{
    return row * Columns + column;
}

Result Set(Map& map, Cells cells, int32_t value);
Result Add(Map& map, Cells cells, int32_t points);
// 103 raises every cell by 3 %, 50 halves it; rounded to the nearest whole number.
Result Multiply(Map& map, Cells cells, int32_t percent);
// Straight lines between the selection's edge cells; the edges themselves stay.
Result Interpolate(Map& map, Cells cells, Axis axis);
// One step: each cell moves half way toward the mean of its neighbours (up, down, left,
// right, inside the map), all computed from the map as it was before the step, to the
// nearest point. A cell never passes the mean, so no step raises the highest value nor
// lowers the lowest, and repeated steps stop changing anything (a cell within a point of its
// neighbours' mean stays).
Result Smooth(Map& map, Cells cells);
// Every selected cell takes the value of the cell at the cursor.
Result Fill(Map& map, Cells cells, int row, int column);
// The value dialog's four choices: set, add, subtract, multiply by a percentage.
Result Edit(Map& map, Cells cells, MapEdit::Mode mode, int32_t value);

} // namespace MapOperations
