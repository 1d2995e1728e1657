#include "live/CaptureCsv.h"

#include "i18n/IniFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace Capture {

namespace {

// A field with a comma, a quote or a line end is quoted, its quotes doubled.
void appendField(std::string& out, const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendNumber(std::string& out, double value)
{
    if (value != value)
        return; // no value: an empty field
    char buffer[32];
    char* end;
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // Whole numbers in full: debug long words need all their digits.
        end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
    } else {
        // Six significant digits, as the capture file writes; this also rounds away what
        // a scale factor adds (138 × 0.1 is 13.8).
        end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    }
    out.append(buffer, end);
}

} // namespace

std::string CsvTitle(int column, const std::string& name)
{
    const char* unit = Channel(column).unit;
    return *unit ? name + " [" + unit + "]" : name;
}

std::string CsvTitle(int column)
{
    return CsvTitle(column, Channel(column).name);
}

std::vector<CsvColumn> AllCsvColumns(const CaptureData& data)
{
    std::vector<CsvColumn> columns;
    for (int c = 0; c < ColumnCount; ++c)
        if (data.HasColumn(c))
            columns.push_back({c, CsvTitle(c)});
    return columns;
}

std::string CsvHeader(const std::vector<CsvColumn>& columns, const std::string& timeTitle)
{
    std::string out;
    appendField(out, timeTitle);
    for (const CsvColumn& c : columns) {
        out += ',';
        appendField(out, c.title);
    }
    out += "\r\n";
    return out;
}

void AppendCsvRows(std::string& out, const CaptureData& data, const std::vector<CsvColumn>& columns,
                   size_t first, size_t last, size_t rowsBefore)
{
    last = std::min(last, data.Rows());
    first = std::min(first, last);
    out.reserve(out.size() + (last - first) * (8 + 8 * columns.size()));
    for (size_t row = first; row < last; ++row) {
        char time[32];
        // Time from the start of the file, so a selection keeps its place in the drive.
        const int n =
            std::snprintf(time, sizeof time, "%.2f", double(rowsBefore + row) * RowSeconds);
        out.append(time, size_t(n));
        for (const CsvColumn& c : columns) {
            out += ',';
            appendNumber(out, data.Scaled(c.column, row));
        }
        out += "\r\n";
    }
}

std::string CsvText(const CaptureData& data, const std::vector<CsvColumn>& columns,
                    const std::string& timeTitle, size_t first, size_t last)
{
    std::string out = CsvHeader(columns, timeTitle);
    AppendCsvRows(out, data, columns, first, last, 0);
    return out;
}

bool WriteCsv(const std::string& path, const CaptureData& data,
              const std::vector<CsvColumn>& columns, const std::string& timeTitle, size_t first,
              size_t last, std::string* error)
{
    return IniFile::WriteFileAtomically(path, CsvText(data, columns, timeTitle, first, last),
                                        error);
}

} // namespace Capture
