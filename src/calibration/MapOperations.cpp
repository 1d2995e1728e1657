#include "calibration/MapOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace MapOperations {

namespace {

// Writes one result into the map, held at the bounds, and counts what happened.
void Put(Map& map, int row, int column, int64_t value, Result& result)
{
    if (value < CellMin || value > CellMax)
        ++result.held;
    const auto cell = static_cast<uint16_t>(std::clamp<int64_t>(value, CellMin, CellMax));
    uint16_t& target = map[size_t(Index(row, column))];
    if (target != cell)
        ++result.changed;
    target = cell;
}

template <class Rule> Result ForEach(Map& map, Cells cells, Rule rule)
{
    Result result;
    const Cells c = Clip(cells);
    for (int r = c.top; r <= c.bottom; ++r)
        for (int k = c.left; k <= c.right; ++k)
            Put(map, r, k, rule(r, k, int64_t(map[size_t(Index(r, k))])), result);
    return result;
}

int64_t Nearest(double v)
{
    return std::llround(v);
}

} // namespace

Cells Clip(Cells cells)
{
    Cells c{std::min(cells.left, cells.right), std::min(cells.top, cells.bottom),
            std::max(cells.left, cells.right), std::max(cells.top, cells.bottom)};
    c.left = std::max(c.left, 0);
    c.top = std::max(c.top, 0);
    c.right = std::min(c.right, Columns - 1);
    c.bottom = std::min(c.bottom, Rows - 1);
    return c;
}

Result Set(Map& map, Cells cells, int32_t value)
{
    return ForEach(map, cells, [value](int, int, int64_t) { return int64_t(value); });
}

Result Add(Map& map, Cells cells, int32_t points)
{
    return ForEach(map, cells, [points](int, int, int64_t v) { return v + points; });
}

Result Multiply(Map& map, Cells cells, int32_t percent)
{
    return ForEach(map, cells, [percent](int, int, int64_t v) {
        // Whole numbers throughout: half a point rounds away from zero.
        const int64_t scaled = v * percent;
        return scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
    });
}

Result Interpolate(Map& map, Cells cells, Axis axis)
{
    const Cells c = Clip(cells);
    if (c.left > c.right || c.top > c.bottom)
        return {};
    const Map before = map;
    auto at = [&before](int r, int k) { return double(before[size_t(Index(r, k))]); };
    const double width = c.right - c.left;
    const double height = c.bottom - c.top;
    return ForEach(map, c, [&](int r, int k, int64_t v) -> int64_t {
        const double fx = width > 0 ? (k - c.left) / width : 0.0;
        const double fy = height > 0 ? (r - c.top) / height : 0.0;
        switch (axis) {
        case Axis::Rows:
            if (width == 0)
                return v;
            return Nearest(at(r, c.left) + (at(r, c.right) - at(r, c.left)) * fx);
        case Axis::Columns:
            if (height == 0)
                return v;
            return Nearest(at(c.top, k) + (at(c.bottom, k) - at(c.top, k)) * fy);
        case Axis::Both:
            break;
        }
        const double top = at(c.top, c.left) + (at(c.top, c.right) - at(c.top, c.left)) * fx;
        const double bottom =
            at(c.bottom, c.left) + (at(c.bottom, c.right) - at(c.bottom, c.left)) * fx;
        return Nearest(top + (bottom - top) * fy);
    });
}

Result Smooth(Map& map, Cells cells)
{
    const Map before = map;
    return ForEach(map, cells, [&before](int r, int k, int64_t v) -> int64_t {
        int64_t sum = 0;
        int64_t count = 0;
        const int neighbours[4][2] = {{r - 1, k}, {r + 1, k}, {r, k - 1}, {r, k + 1}};
        for (const auto& n : neighbours)
            if (n[0] >= 0 && n[0] < Rows && n[1] >= 0 && n[1] < Columns) {
                sum += before[size_t(Index(n[0], n[1]))];
                ++count;
            }
        // Half the distance to the mean, (sum - v·count) / (2·count), rounded to the nearest
        // point with a half rounded toward the cell's own value. Each move is then shorter
        // than the distance to the mean, so the sum of squared differences between
        // neighbours falls at every step that changes a cell: repeated steps settle instead
        // of swapping neighbours forever, and no cell passes its neighbours' values.
        const int64_t distance = sum - v * count;
        const int64_t size = distance < 0 ? -distance : distance;
        const int64_t step = size <= count ? 0 : (size - count + 2 * count - 1) / (2 * count);
        return distance < 0 ? v - step : v + step;
    });
}

Result Fill(Map& map, Cells cells, int row, int column)
{
    if (row < 0 || row >= Rows || column < 0 || column >= Columns)
        return {};
    const int64_t value = map[size_t(Index(row, column))];
    return ForEach(map, cells, [value](int, int, int64_t) { return value; });
}

Result Edit(Map& map, Cells cells, MapEdit::Mode mode, int32_t value)
{
    switch (mode) {
    case MapEdit::Mode::Absolute:
        return Set(map, cells, value);
    case MapEdit::Mode::Add:
        return Add(map, cells, value);
    case MapEdit::Mode::Subtract:
        return Add(map, cells, value == INT32_MIN ? INT32_MAX : -value);
    case MapEdit::Mode::Multiply:
        return Multiply(map, cells, value);
    }
    return {};
}

} // namespace MapOperations
