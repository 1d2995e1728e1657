/*
 * Converts between a rectangle of the correction map and tab-separated clipboard text. Copy writes
 * a line of engine-speed headings and then one line per row, led by its injection time. Parse
 * splits pasted text into lines and cells, detects and skips such headings, and checks every cell,
 * stopping with a Refusal at the first problem. Place then decides which map cells a parsed block
 * covers, and Apply writes it. A paste therefore runs Parse, Place and Apply in that order, and
 * only Apply touches the map.
 */
#include "calibration/MapClipboard.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace MapClipboard {

namespace {

using MapOperations::Cells;

std::string_view Trim(std::string_view s)
{
    // Strips only blanks, tabs and carriage returns, so the \r left by "\r\n" line ends drops out
    // of each line and cell.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A whole number, with an optional sign; nothing else in the cell.
bool Number(std::string_view s, int64_t& value)
{
    s = Trim(s);
    // from_chars does not take a leading '+', so it is removed here; a lone '+' then leaves
    // nothing and is refused, while a '-' is left for from_chars to read.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both checks are needed: the number must parse and also fill the whole cell, so "12a" is
    // refused, and so is a value beyond 64 bits.
    return error == std::errc() && end == s.data() + s.size();
}

bool IsNumber(std::string_view s)
{
    int64_t ignored = 0;
    return Number(s, ignored);
}

// A row heading as the grid writes it: digits, optional blanks, "ms".
bool IsTimeHeading(std::string_view s)
{
    s = Trim(s);
    // There must be at least one character before "ms": "3 ms" and "3ms" pass because Number trims
    // the blank before "ms", but "ms" alone does not.
    if (s.size() < 3 || s.substr(s.size() - 2) != "ms")
        return false;
    return IsNumber(s.substr(0, s.size() - 2));
}

// A column heading as the grid writes it: 1000 to 6000 in thousands.
bool IsSpeedHeading(std::string_view s)
{
    int64_t value = 0;
    // Only whole thousands from 1000 up to 1000 times the map's column count count as speed
    // headings, so 2500 is treated as data.
    return Number(s, value) && value % 1000 == 0 && value >= 1000 &&
           value <= 1000 * MapOperations::Columns;
}

std::vector<std::string_view> Split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        // Always yields one more part than there are separators: "a\tb\t" gives "a", "b" and an
        // empty last part, and empty text gives one empty part.
        parts.push_back(
            s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

} // namespace

std::string Copy(const MapOperations::Map& map, Cells cells, std::string_view corner)
{
    // Clip orders the bounds and keeps them inside the map, so a selection dragged up or left
    // copies the same cells.
    const Cells c = MapOperations::Clip(cells);
    std::string text(corner);
    for (int k = c.left; k <= c.right; ++k)
        text.append("\t").append(std::to_string((k + 1) * 1000));
    text += '\n';
    for (int r = c.top; r <= c.bottom; ++r) {
        // Row r is headed "r+1 ms" and column k "(k+1)*1000", which is the same text IsTimeHeading
        // and IsSpeedHeading accept when it is pasted back.
        text.append(std::to_string(r + 1)).append(" ms");
        for (int k = c.left; k <= c.right; ++k)
            text.append("\t").append(std::to_string(map[size_t(MapOperations::Index(r, k))]));
        text += '\n';
    }
    return text;
}

Parsed Parse(std::string_view text)
{
    Parsed parsed;
    // The size is checked before any splitting, so oversized text costs no parsing work.
    if (text.size() > MaxTextBytes) {
        parsed.refusal.kind = Refusal::Kind::TooLarge;
        return parsed;
    }
    std::vector<std::vector<std::string_view>> lines;
    for (std::string_view line : Split(text, '\n'))
        if (!Trim(line).empty())
            lines.push_back(Split(line, '\t'));
    // A spreadsheet leaves a trailing tab on some lines: an empty last cell is no cell.
    for (auto& cells : lines)
        while (cells.size() > 1 && Trim(cells.back()).empty())
            cells.pop_back();

    size_t firstLine = 0;
    size_t firstCell = 0;
    if (!lines.empty()) {
        // The first line counts as headings only when its first cell is neither a number nor a
        // time heading, it has more than one cell, and every other cell is a whole-thousand speed;
        // a line such as "0\t2000" is therefore data.
        const bool cornerRow = !IsNumber(lines[0][0]) && !IsTimeHeading(lines[0][0]) &&
                               lines[0].size() > 1 &&
                               std::all_of(lines[0].begin() + 1, lines[0].end(), IsSpeedHeading);
        if (cornerRow)
            firstLine = 1;
        // The first column counts as headings only if every remaining line starts with a time
        // heading; when no line follows the heading row it stays false.
        bool timeColumn = firstLine < lines.size();
        for (size_t l = firstLine; l < lines.size(); ++l)
            timeColumn = timeColumn && IsTimeHeading(lines[l][0]);
        if (timeColumn)
            firstCell = 1;
    }

    Refusal& refusal = parsed.refusal;
    Block& block = parsed.block;
    for (size_t l = firstLine; l < lines.size(); ++l) {
        const int row = int(l - firstLine) + 1;
        const int count = int(lines[l].size() - firstCell);
        // The first data line sets the width and every later line must match it, so a ragged paste
        // is refused before anything is placed.
        if (row == 1) {
            block.columns = count;
        } else if (count != block.columns) {
            refusal = {Refusal::Kind::Ragged, row, 0, count, block.columns, 0, {}};
            return parsed;
        }
        for (size_t k = firstCell; k < lines[l].size(); ++k) {
            const int column = int(k - firstCell) + 1;
            int64_t value = 0;
            if (!Number(lines[l][k], value)) {
                refusal = {Refusal::Kind::NotANumber,     row, column, 0, 0, 0,
                           std::string(Trim(lines[l][k]))};
                return parsed;
            }
            // The range is checked here, before any map is touched. The reported value is clamped
            // to 32 bits so that a huge 64-bit number still fits in the refusal.
            if (value < MapOperations::CellMin || value > MapOperations::CellMax) {
                refusal = {Refusal::Kind::OutOfRange,
                           row,
                           column,
                           0,
                           0,
                           int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)),
                           {}};
                return parsed;
            }
            block.values.push_back(int32_t(value));
        }
        ++block.rows;
    }
    // Text with only blank lines, or only a heading row, ends here as Empty.
    if (block.values.empty())
        refusal.kind = Refusal::Kind::Empty;
    return parsed;
}

Placement Place(const Block& block, Cells selection)
{
    const Cells s = MapOperations::Clip(selection);
    Placement placement;
    // A single selected cell acts as a cursor, and the block grows down and right from it. A
    // larger selection must match the block's size exactly. A 3-row block at a cursor on the map's
    // last row fails because its bottom lies past the map.
    const bool oneCell = s.left == s.right && s.top == s.bottom;
    if (oneCell)
        placement.cells = {s.left, s.top, s.left + block.columns - 1, s.top + block.rows - 1};
    else
        placement.cells = s;
    const Cells& p = placement.cells;
    const bool fits =
        oneCell ? p.right < MapOperations::Columns && p.bottom < MapOperations::Rows
                : p.right - p.left + 1 == block.columns && p.bottom - p.top + 1 == block.rows;
    // An empty block never fits, and the refusal carries its rows and columns for the message.
    if (!fits || block.rows == 0 || block.columns == 0) {
        placement.refusal.kind = Refusal::Kind::DoesNotFit;
        placement.refusal.count = block.rows;
        placement.refusal.expected = block.columns;
    }
    return placement;
}

MapOperations::Result Apply(MapOperations::Map& map, const Block& block, Cells placed)
{
    MapOperations::Result result;
    size_t i = 0;
    for (int r = placed.top; r <= placed.bottom; ++r)
        for (int k = placed.left; k <= placed.right && i < block.values.size(); ++k) {
            uint16_t& cell = map[size_t(MapOperations::Index(r, k))];
            // The narrowing cast relies on Parse having kept every value within the cell range.
            const auto value = uint16_t(block.values[i++]);
            if (cell != value)
                ++result.changed;
            cell = value;
        }
    return result;
}

} // namespace MapClipboard
