#pragma once

#include "calibration/MapOperations.h"

#include <string>
#include <string_view>
#include <vector>

// The correction map as spreadsheets copy and paste it: lines of tab-separated cells. A copy
// carries the grid's headings (a corner text, the engine speeds across, the injection times
// down); a paste takes such text with or without them.
namespace MapClipboard {

// The rectangle as text: the corner, "1000".."6000" over its columns, "1 ms".."15 ms"
// before its rows, the cells as whole numbers; lines end in "\n".
std::string Copy(const MapOperations::Map& map, MapOperations::Cells cells,
                 std::string_view corner);

// Pasted cells, row by row.
struct Block
{
    int rows = 0;
    int columns = 0;
    std::vector<int32_t> values;
};

struct Refusal
{
    enum class Kind
    {
        None,
        Empty,      // no cells in the text
        Ragged,     // `row` has `count` cells where the first row has `expected`
        NotANumber, // the cell at `row`, `column` holds `text`
        OutOfRange, // the cell at `row`, `column` holds `value`, outside the cell range
        DoesNotFit, // `count` rows by `expected` columns do not fit the place
        TooLarge,   // more text than any map's cells, refused before it is read
    };
    Kind kind = Kind::None;
    int row = 0;    // from 1, in the pasted text's own cells (headings not counted)
    int column = 0; // from 1
    int count = 0;
    int expected = 0;
    int32_t value = 0;
    std::string text;
};

struct Parsed
{
    Block block;
    Refusal refusal; // kind None when the text is a block of cells
};

// A whole map with its headings is under 1 KB, and a spreadsheet's padding does not make it
// sixteen times larger: longer text is no map, and is refused before it is read, so that a
// huge clipboard neither stalls the window nor fills the memory.
constexpr size_t MaxTextBytes = 16 * 1024;

// Reads pasted text. Headings are recognised and dropped: a first line whose first cell is
// not a number (the corner, empty or words) is the row of engine speeds, and a first column
// of injection times ("3 ms") is the column of headings. Cells may be padded with blanks;
// "\r\n" line ends and a last line end are taken.
Parsed Parse(std::string_view text);

// Where a block goes: into the selection when it has more than one cell (the block must be
// the selection's size), else at the cursor, the selection's top-left cell (the block must
// fit inside the map from there). Returns the cells written, or a DoesNotFit refusal.
struct Placement
{
    MapOperations::Cells cells;
    Refusal refusal;
};
Placement Place(const Block& block, MapOperations::Cells selection);

// Writes a placed block into the map and says how many cells changed.
MapOperations::Result Apply(MapOperations::Map& map, const Block& block,
                            MapOperations::Cells placed);

} // namespace MapClipboard
