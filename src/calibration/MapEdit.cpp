#include "calibration/MapEdit.h"

#include <algorithm>
#include <limits>

namespace MapEdit {

namespace {

constexpr int Rows = 15;
constexpr int Columns = 6;
constexpr int64_t CellMax = std::numeric_limits<uint16_t>::max();

} // namespace

std::optional<int32_t> ParseValue(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

uint16_t EditedCell(uint16_t cell, Mode mode, int32_t value)
{
    int64_t result = int64_t(value);
    switch (mode) {
    case Mode::Absolute:
        break;
    case Mode::Add:
        result = int64_t(cell) + value;
        break;
    case Mode::Subtract:
        result = int64_t(cell) - value;
        break;
    case Mode::Multiply:
        // Whole numbers throughout: half a point rounds up.
        result = (int64_t(cell) * value + (value >= 0 ? 50 : -50)) / 100;
        break;
    }
    return static_cast<uint16_t>(std::clamp<int64_t>(result, 0, CellMax));
}

void Apply(uint16_t* map, Cells cells, Mode mode, int32_t value)
{
    const int top = std::max(cells.top, 0);
    const int bottom = std::min(cells.bottom, Rows - 1);
    const int left = std::max(cells.left, 0);
    const int right = std::min(cells.right, Columns - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            uint16_t& cell = map[Columns * r + c];
            cell = EditedCell(cell, mode, value);
        }
}

} // namespace MapEdit
