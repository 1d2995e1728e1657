/*
 * Tests the map routines behind the calibration grid on plain arrays: rectangle arithmetic and the
 * value dialog's edits, interpolation, smoothing, fill, clipboard copy, parse and paste, and the
 * dwell counter with its trail. Each routine works on a Map of Rows by Columns cells addressed
 * through Index(r, c), 15 rows by 6 columns, 90 cells. Edits return a Result that the cases
 * compare whole, as the count of cells changed and the count held at a bound. Rectangles are given
 * as {left, top, right, bottom}. The helpers build filled or numbered maps and check that cells
 * outside a clipped rectangle keep their values.
 */
#include "calibration/MapOperations.h"

#include "calibration/MapClipboard.h"
#include "calibration/MapDwell.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using MapOperations::Axis;
using MapOperations::Cells;
using MapOperations::Map;
using MapOperations::Result;

Map Filled(uint16_t value)
{
    Map map;
    map.fill(value);
    return map;
}

// Cell (r, c) = 100 + 10 r + c: every cell tells where it is.
Map Numbered()
{
    Map map;
    for (int r = 0; r < MapOperations::Rows; ++r)
        for (int c = 0; c < MapOperations::Columns; ++c)
            map[size_t(MapOperations::Index(r, c))] = uint16_t(100 + 10 * r + c);
    return map;
}

uint16_t At(const Map& map, int r, int c)
{
    return map[size_t(MapOperations::Index(r, c))];
}

// Cells outside `cells` keep the values of `before`.
void ExpectOutsideUnchanged(const Map& before, const Map& after, Cells cells)
{
    // Clipping first means a rectangle given backwards or past the edge is compared as the
    // operations use it.
    const Cells c = MapOperations::Clip(cells);
    for (int r = 0; r < MapOperations::Rows; ++r)
        for (int k = 0; k < MapOperations::Columns; ++k)
            if (r < c.top || r > c.bottom || k < c.left || k > c.right) {
                EXPECT_EQ(At(before, r, k), At(after, r, k)) << "cell " << r << "," << k;
            }
}

// One table row per arithmetic check: the rectangle, the value every cell starts with, the
// operation and its operand, the value each selected cell must end with, and the expected counts.
struct ArithmeticCase
{
    const char* name;
    Cells cells;
    uint16_t start;
    enum
    {
        Set,
        Add,
        Multiply
    } op;
    int32_t value;
    uint16_t expected; // in every selected cell
    // Cells changed, then cells held at 0 or 9999.
    Result result;
};

TEST(MapOperations, ArithmeticOnRectanglesHoldsResultsAtTheBounds)
{
    // Worked cases: 150 at 101 % is 151.5, held to 152. 9998 + 1 reaches 9999 exactly, so the cell
    // is changed but not held. At 100 % nothing changes, so nothing counts. The backwards {3, 2,
    // 1, 0} covers columns 1 to 3 of rows 0 to 2, nine cells. {4, 13, 9, 20} clips to columns 4 to
    // 5 of rows 13 to 14, four cells.
    const ArithmeticCase cases[] = {
        {"one cell set", {2, 3, 2, 3}, 100, ArithmeticCase::Set, 120, 120, {1, 0}},
        {"one row add", {0, 4, 5, 4}, 100, ArithmeticCase::Add, 7, 107, {6, 0}},
        {"corner subtract", {5, 14, 5, 14}, 100, ArithmeticCase::Add, -30, 70, {1, 0}},
        {"whole map 103 %",
         MapOperations::WholeMap(),
         100,
         ArithmeticCase::Multiply,
         103,
         103,
         {90, 0}},
        {"half a point rounds up", {0, 0, 0, 0}, 150, ArithmeticCase::Multiply, 101, 152, {1, 0}},
        {"below zero held", {0, 0, 1, 1}, 10, ArithmeticCase::Add, -11, 0, {4, 4}},
        {"above 9999 held", {0, 0, 1, 0}, 9990, ArithmeticCase::Add, 10, 9999, {2, 2}},
        {"set beyond range held", {0, 0, 0, 0}, 100, ArithmeticCase::Set, 70000, 9999, {1, 1}},
        {"at the bound, nothing held", {0, 0, 0, 0}, 9998, ArithmeticCase::Add, 1, 9999, {1, 0}},
        {"no change counts none", {0, 0, 5, 14}, 100, ArithmeticCase::Multiply, 100, 100, {0, 0}},
        {"negative percent held at 0", {0, 0, 0, 0}, 100, ArithmeticCase::Multiply, -5, 0, {1, 1}},
        {"corners given backwards", {3, 2, 1, 0}, 100, ArithmeticCase::Set, 1, 1, {9, 0}},
        {"clipped to the map", {4, 13, 9, 20}, 100, ArithmeticCase::Set, 1, 1, {4, 0}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Map map = Filled(t.start);
        const Map before = map;
        Result r;
        switch (t.op) {
        case ArithmeticCase::Set:
            r = MapOperations::Set(map, t.cells, t.value);
            break;
        case ArithmeticCase::Add:
            r = MapOperations::Add(map, t.cells, t.value);
            break;
        case ArithmeticCase::Multiply:
            r = MapOperations::Multiply(map, t.cells, t.value);
            break;
        }
        // The counts are compared as a whole Result.
        EXPECT_EQ(r, t.result);
        // Only the clipped rectangle is checked for the expected value; the rest must match the
        // starting map.
        const Cells c = MapOperations::Clip(t.cells);
        for (int row = c.top; row <= c.bottom; ++row)
            for (int col = c.left; col <= c.right; ++col)
                EXPECT_EQ(At(map, row, col), t.expected);
        ExpectOutsideUnchanged(before, map, t.cells);
    }
}

// The value dialog's four choices, held at the bounds like every operation.
TEST(MapOperations, TheValueDialogsChoicesHoldResultsAtTheBounds)
{
    struct Case
    {
        MapEdit::Mode mode;
        int32_t value;
        uint16_t cell;
        uint16_t expected;
        Result result;
    };
    // Each dialog mode on one cell. Subtract 140 from 100 holds at 0. Subtracting INT32_MIN must
    // end held at 9999. Adding 9999 to an out-of-range 60000 is held at 9999. 9000 at 200 % is
    // 18000, held at 9999. Absolute 100 over 100 changes nothing.
    const Case cases[] = {
        {MapEdit::Mode::Absolute, 9999, 100, 9999, {1, 0}},
        {MapEdit::Mode::Absolute, 100, 100, 100, {0, 0}},
        {MapEdit::Mode::Add, 9999, 60000, 9999, {1, 1}},
        {MapEdit::Mode::Subtract, 40, 100, 60, {1, 0}},
        {MapEdit::Mode::Subtract, 140, 100, 0, {1, 1}},
        {MapEdit::Mode::Subtract, INT32_MIN, 100, 9999, {1, 1}},
        {MapEdit::Mode::Multiply, 103, 100, 103, {1, 0}},
        {MapEdit::Mode::Multiply, 103, 50, 52, {1, 0}}, // 51.5 rounds up
        {MapEdit::Mode::Multiply, 0, 100, 0, {1, 0}},
        {MapEdit::Mode::Multiply, 200, 9000, 9999, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.value << " on " << c.cell);
        Map map = Filled(c.cell);
        // Rectangle {2, 3, 2, 3} is the single cell at row 3, column 2; its neighbour at column 3
        // must keep its value.
        EXPECT_EQ(MapOperations::Edit(map, {2, 3, 2, 3}, c.mode, c.value), c.result);
        EXPECT_EQ(map[size_t(MapOperations::Index(3, 2))], c.expected);
        EXPECT_EQ(map[size_t(MapOperations::Index(3, 3))], c.cell) << "outside the cells";
    }
}

TEST(MapOperations, InterpolationKeepsTheEdgesAndDrawsStraightLines)
{
    Map map = Filled(100);
    // Row 0 from 100 at column 0 to 150 at column 5; column 0 from 100 to 240 at row 14.
    map[size_t(MapOperations::Index(0, 5))] = 150;
    map[size_t(MapOperations::Index(14, 0))] = 240;
    map[size_t(MapOperations::Index(14, 5))] = 290;

    Map rows = map;
    // Row 0 across columns 0 to 5: 100 to 150 in steps of 10.
    MapOperations::Interpolate(rows, {0, 0, 5, 0}, Axis::Rows);
    const uint16_t expectedRow[] = {100, 110, 120, 130, 140, 150};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(At(rows, 0, c), expectedRow[c]);
    ExpectOutsideUnchanged(map, rows, {0, 0, 5, 0});

    Map columns = map;
    // Column 0 down rows 0 to 14: 100 to 240 in steps of 10.
    MapOperations::Interpolate(columns, {0, 0, 0, 14}, Axis::Columns);
    for (int r = 0; r < 15; ++r)
        EXPECT_EQ(At(columns, r, 0), 100 + 10 * r);

    Map both = map;
    // Both axes on the whole map keep the four corners. The edge columns are drawn between their
    // corners: row 7 of column 0 is 100 + 140 × 7 / 14 = 170, and of column 5 is 150 + 140 × 7 /
    // 14 = 220. Row 7 is then drawn between those two.
    MapOperations::Interpolate(both, MapOperations::WholeMap(), Axis::Both);
    EXPECT_EQ(At(both, 0, 0), 100);
    EXPECT_EQ(At(both, 0, 5), 150);
    EXPECT_EQ(At(both, 14, 0), 240);
    EXPECT_EQ(At(both, 14, 5), 290);
    EXPECT_EQ(At(both, 7, 0), 170);
    EXPECT_EQ(At(both, 7, 5), 220);
    EXPECT_EQ(At(both, 7, 3), 200); // 170 + (220 - 170) * 3 / 5

    // One cell, or a single column along rows: nothing to draw between.
    Map one = Numbered();
    // An empty Result and an unchanged map for both.
    EXPECT_EQ(MapOperations::Interpolate(one, {2, 2, 2, 2}, Axis::Both), Result{});
    EXPECT_EQ(MapOperations::Interpolate(one, {2, 0, 2, 14}, Axis::Rows), Result{});
    EXPECT_EQ(one, Numbered());
}

TEST(MapOperations, SmoothingSettlesWithinAPointOfTheNeighboursMean)
{
    Map map = Filled(100);
    map[size_t(MapOperations::Index(7, 3))] = 180;
    // The raised cell's four neighbours are all 100, so one step moves 180 half way there, to 140.
    const Result first = MapOperations::Smooth(map, {3, 7, 3, 7});
    EXPECT_EQ(first.changed, 1);
    EXPECT_EQ(At(map, 7, 3), 140); // half way to the mean of four 100s
    for (int step = 0; step < 20; ++step)
        MapOperations::Smooth(map, {3, 7, 3, 7});
    // A point above its neighbours stays: moving it onto them is what made neighbours swap.
    EXPECT_EQ(At(map, 7, 3), 101);
    // A corner has two neighbours; an even map does not move.
    Map even = Filled(120);
    EXPECT_EQ(MapOperations::Smooth(even, MapOperations::WholeMap()).changed, 0);
    // Each cell is computed from the map before the step, not from cells already moved.
    Map line = Filled(100);
    line[size_t(MapOperations::Index(0, 0))] = 200;
    // Both cells of {0, 0, 1, 0} are computed from the map before the step. The corner (0, 0) has
    // only the two neighbours 100 and 100, so it goes half way from 200 to 100, giving 150.
    MapOperations::Smooth(line, {0, 0, 1, 0});
    EXPECT_EQ(At(line, 0, 0), 150);
    EXPECT_EQ(At(line, 0, 1), 117); // (100 + (200+100+100)/3) / 2 = 116.7, toward the mean
}

// Whole maps smoothed press after press: no press may raise the highest cell or lower the
// lowest, and the presses must soon stop changing anything (a step that changes nothing
// sends nothing and adds no undo step).
TEST(MapOperations, RepeatedSmoothingKeepsTheBoundsAndSettles)
{
    // A map and the most presses it may take before a press changes nothing.
    struct Case
    {
        const char* name;
        Map map;
        int presses; // at most, until nothing changes
    };
    std::vector<Case> cases;
    Map bump = Filled(100);
    bump[size_t(MapOperations::Index(7, 3))] = 101;
    // One point above an even map does not move, so it needs no press.
    cases.push_back({"one point up", bump, 0});
    Map peak = Filled(100);
    peak[size_t(MapOperations::Index(0, 0))] = 160;
    cases.push_back({"a corner 60 points up", peak, 15});
    // Far beyond any real map: the spike spreads over the whole map before it settles.
    Map spike = Filled(100);
    spike[size_t(MapOperations::Index(7, 3))] = 9999;
    cases.push_back({"a cell at the top of the range", spike, 200});
    // Value-initialised maps; every cell is then written in the loop below.
    Map rows{};
    Map columns{};
    Map board{};
    Map wide{};
    Map noise{};
    uint32_t seed = 12345;
    for (int r = 0; r < MapOperations::Rows; ++r)
        for (int k = 0; k < MapOperations::Columns; ++k) {
            const auto i = size_t(MapOperations::Index(r, k));
            rows[i] = uint16_t(50 + 7 * r);
            columns[i] = uint16_t(80 + 13 * k);
            // A checkerboard of 100 and 101, which smoothing leaves as it is.
            board[i] = (r + k) % 2 != 0 ? 101 : 100;
            wide[i] = (r + k) % 2 != 0 ? 140 : 60;
            // A fixed linear congruential sequence gives the same noise each run; (seed >> 16) %
            // 61 is 0 to 60, so the cells range from 70 to 130.
            seed = seed * 1103515245U + 12345U;
            noise[i] = uint16_t(70 + (seed >> 16) % 61);
        }
    cases.push_back({"a ramp down the rows", rows, 40});
    cases.push_back({"a ramp across the columns", columns, 40});
    cases.push_back({"a checkerboard one point apart", board, 0});
    cases.push_back({"a checkerboard 80 points apart", wide, 40});
    cases.push_back({"noise", noise, 40});

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t highest = *std::max_element(c.map.begin(), c.map.end());
        const uint16_t lowest = *std::min_element(c.map.begin(), c.map.end());
        int presses = 0;
        // Press until a press changes nothing or the allowance is passed. After each press the
        // highest cell may not rise above, and the lowest not fall below, their starting values.
        while (presses <= c.presses &&
               MapOperations::Smooth(c.map, MapOperations::WholeMap()).changed > 0) {
            ++presses;
            ASSERT_LE(*std::max_element(c.map.begin(), c.map.end()), highest) << presses;
            ASSERT_GE(*std::min_element(c.map.begin(), c.map.end()), lowest) << presses;
        }
        EXPECT_LE(presses, c.presses) << "still changing";
        const Map settled = c.map;
        // Once settled, one more press returns an empty Result and leaves the map as it was.
        EXPECT_EQ(MapOperations::Smooth(c.map, MapOperations::WholeMap()), Result{});
        EXPECT_EQ(c.map, settled);
    }
}

// Text longer than any map is refused before it is split into lines: a clipboard of
// 100 MB of line ends must cost nothing.
TEST(MapClipboard, TextLongerThanAnyMapIsRefusedUnread)
{
    // A full map of the widest values copies and parses cleanly, and even eight times its size
    // stays under MaxTextBytes.
    const std::string copy = MapClipboard::Copy(Filled(9999), MapOperations::WholeMap(), "RPM/inj");
    EXPECT_EQ(MapClipboard::Parse(copy).refusal.kind, MapClipboard::Refusal::Kind::None);
    EXPECT_LT(copy.size() * 8, MapClipboard::MaxTextBytes) << "room for padding";
    for (const char fill : {'\n', 'a', '1', '\t'}) {
        // One byte past the limit is refused as TooLarge with no rows, whether it is line ends,
        // letters, digits or tabs.
        const std::string text(MapClipboard::MaxTextBytes + 1, fill);
        const MapClipboard::Parsed parsed = MapClipboard::Parse(text);
        EXPECT_EQ(parsed.refusal.kind, MapClipboard::Refusal::Kind::TooLarge) << int(fill);
        EXPECT_EQ(parsed.block.rows, 0);
    }
}

TEST(MapOperations, FillTakesTheCursorsValue)
{
    Map map = Numbered();
    // The cursor arguments are row then column: (3, 4) holds 100 + 30 + 4 = 134, and all four
    // cells of the 2 by 2 corner take it.
    const Result r = MapOperations::Fill(map, {0, 0, 1, 1}, 3, 4);
    EXPECT_EQ(r.changed, 4);
    EXPECT_EQ(At(map, 0, 0), 134);
    EXPECT_EQ(At(map, 1, 1), 134);
    // A cursor at row 15, past the rows 0 to 14, fills nothing.
    EXPECT_EQ(MapOperations::Fill(map, {0, 0, 1, 1}, 15, 0), Result{});
}

TEST(MapClipboard, CopiedTextPastesBackTheSameCells)
{
    const Map map = Numbered();
    // The whole map, a block inside it, and the last single cell each copy, parse, place into
    // their own rectangle and paste back with their values.
    for (const Cells cells : {MapOperations::WholeMap(), Cells{1, 2, 3, 4}, Cells{5, 14, 5, 14}}) {
        const std::string text = MapClipboard::Copy(map, cells, "RPM/inj");
        const auto parsed = MapClipboard::Parse(text);
        ASSERT_EQ(parsed.refusal.kind, MapClipboard::Refusal::Kind::None) << text;
        Map target = Filled(100);
        // The rectangle is the selection, so the parsed block must match its size.
        const auto placed = MapClipboard::Place(parsed.block, cells);
        ASSERT_EQ(placed.refusal.kind, MapClipboard::Refusal::Kind::None);
        MapClipboard::Apply(target, parsed.block, placed.cells);
        const Cells c = MapOperations::Clip(cells);
        for (int r = c.top; r <= c.bottom; ++r)
            for (int k = c.left; k <= c.right; ++k)
                EXPECT_EQ(At(target, r, k), At(map, r, k));
        ExpectOutsideUnchanged(Filled(100), target, cells);
    }
    const std::string corner = MapClipboard::Copy(map, {0, 0, 1, 1}, "RPM/inj");
    // Headings frame the copied cells. The corner label comes first, then column headings 1000 and
    // 2000. Each row starts with its time in ms. Cells are separated by tabs and each line ends
    // with a line end.
    EXPECT_EQ(corner, "RPM/inj\t1000\t2000\n1 ms\t100\t101\n2 ms\t110\t111\n");
}

TEST(MapClipboard, SpreadsheetTextWithOrWithoutHeadings)
{
    struct Case
    {
        const char* name;
        const char* text;
        int rows, columns;
        std::vector<int32_t> values;
    };
    // A first row whose first field is not a number is taken as column headings, and a leading
    // field like "1 ms" as a row heading. Both are dropped from the values. Blanks around a number
    // and a leading + are accepted, and a trailing tab adds no cell.
    const Case cases[] = {
        {"bare cells", "1\t2\n3\t4\n", 2, 2, {1, 2, 3, 4}},
        {"windows line ends, no last end", "1\t2\r\n3\t4", 2, 2, {1, 2, 3, 4}},
        {"headings", "RPM/obr\t1000\t2000\n1 ms\t5\t6\n", 1, 2, {5, 6}},
        {"empty corner", "\t3000\n4 ms\t7\n", 1, 1, {7}},
        {"row headings only", "3 ms\t8\t9\n4 ms\t10\t11\n", 2, 2, {8, 9, 10, 11}},
        {"blanks and trailing tab", " 12 \t+13\t\n", 1, 2, {12, 13}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const auto parsed = MapClipboard::Parse(t.text);
        ASSERT_EQ(parsed.refusal.kind, MapClipboard::Refusal::Kind::None);
        EXPECT_EQ(parsed.block.rows, t.rows);
        EXPECT_EQ(parsed.block.columns, t.columns);
        EXPECT_EQ(parsed.block.values, t.values);
    }
}

TEST(MapClipboard, RefusesWhatCannotBePasted)
{
    using Kind = MapClipboard::Refusal::Kind;
    struct Case
    {
        const char* name;
        const char* text;
        Kind kind;
        int row, column;
    };
    // Refusal positions count rows and columns from 1; a ragged row reports column 0, and an empty
    // text reports 0 and 0. An empty field between tabs is refused, unlike a trailing tab. Values
    // outside 0 to 9999 are refused rather than held.
    const Case cases[] = {
        {"nothing", "\n\n", Kind::Empty, 0, 0},
        {"ragged rows", "1\t2\n3\n", Kind::Ragged, 2, 0},
        {"a word", "1\t2\n3\tabc\n", Kind::NotANumber, 2, 2},
        {"a decimal", "1.5\n", Kind::NotANumber, 1, 1},
        {"words where headings would be", "abc\t1\n", Kind::NotANumber, 1, 1},
        {"an empty cell", "1\t\t3\n", Kind::NotANumber, 1, 2},
        {"above the range", "1\t10000\n", Kind::OutOfRange, 1, 2},
        {"below the range", "-1\n", Kind::OutOfRange, 1, 1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const auto parsed = MapClipboard::Parse(t.text);
        EXPECT_EQ(parsed.refusal.kind, t.kind);
        EXPECT_EQ(parsed.refusal.row, t.row);
        EXPECT_EQ(parsed.refusal.column, t.column);
    }

    // Two rows by three columns.
    MapClipboard::Block block{2, 3, {1, 2, 3, 4, 5, 6}};
    // At the cursor: must fit inside the map.
    EXPECT_EQ(MapClipboard::Place(block, {0, 0, 0, 0}).refusal.kind, Kind::None);
    // At column 4 the block would need columns 4 to 6, past column 5. At row 14 it would need row
    // 15.
    EXPECT_EQ(MapClipboard::Place(block, {4, 0, 4, 0}).refusal.kind, Kind::DoesNotFit);
    EXPECT_EQ(MapClipboard::Place(block, {0, 14, 0, 14}).refusal.kind, Kind::DoesNotFit);
    // Into a selection: must be its size.
    EXPECT_EQ(MapClipboard::Place(block, {1, 1, 3, 2}).refusal.kind, Kind::None);
    // {1, 1, 3, 2} is three columns by two rows, matching the block; {1, 1, 2, 2} is two columns
    // wide and is refused.
    EXPECT_EQ(MapClipboard::Place(block, {1, 1, 2, 2}).refusal.kind, Kind::DoesNotFit);
}

TEST(MapDwell, CountsTimeInTheMarkersCellAndKeepsAShortTrail)
{
    MapDwell dwell;
    dwell.Add(850, 2500, 0.15);  // the grid's example: column "1000", row "3 ms"
    dwell.Add(7200, 16000, 0.3); // beyond the map: the last cell
    dwell.Add(850, 2500, 0.15);
    // Seconds takes (row, column); the two 0.15 s samples add to 0.3 s in the same cell.
    EXPECT_DOUBLE_EQ(dwell.Seconds(2, 0), 0.3);
    EXPECT_DOUBLE_EQ(dwell.Seconds(14, 5), 0.3);
    EXPECT_DOUBLE_EQ(dwell.TotalSeconds(), 0.6);
    // Two of the 90 cells were reached, leaving 88.
    EXPECT_EQ(dwell.CellsNeverReached(), 88);

    const float nan = std::nanf("");
    const float rpm[] = {850, nan, 2100, 2100};
    const float petrol[] = {2.5f, 3.0f, 4.2f, 4.2f};
    dwell.Clear();
    // Each sample adds the given 0.15 s, with petrol times here in ms. The two samples at 2100 and
    // 4.2 add 0.3 s to cell (4, 2). The sample with a NaN speed lands in neither cell checked.
    dwell.AddCapture(rpm, petrol, 0.15);
    EXPECT_DOUBLE_EQ(dwell.Seconds(2, 0), 0.15);
    EXPECT_DOUBLE_EQ(dwell.Seconds(4, 2), 0.3);
    EXPECT_DOUBLE_EQ(dwell.MostSeconds(), 0.3);

    // A trail keeping points no older than 2 s.
    OperatingTrail trail(2.0);
    trail.Add(0.0, 850, 2500);
    trail.Add(1.0, 2100, 4200);
    trail.Add(2.5, 3100, 5200);
    ASSERT_EQ(trail.Points().size(), 2u); // the point at 0 s is older than 2 s
    // The point at 2100 and 4200 lies in column 2, as in the capture above.
    EXPECT_EQ(trail.Points().front().column, 2);
    EXPECT_DOUBLE_EQ(trail.Strength(trail.Points().back(), 2.5), 1.0);
    // The newest point has strength 1.0; the one at 1.0 s, which is 1.5 s old at 2.5 s, has 0.25.
    EXPECT_DOUBLE_EQ(trail.Strength(trail.Points().front(), 2.5), 0.25);
}

} // namespace
