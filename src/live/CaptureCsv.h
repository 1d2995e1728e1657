#pragma once

#include "live/CaptureReader.h"

#include <string>
#include <vector>

// A capture as comma-separated values for a spreadsheet: a header of names with units,
// '.' decimals whatever the locale, one line per row, the time of the row first.
namespace Capture {

struct CsvColumn
{
    int column;
    std::string title; // as the reader of the file should see it, translated by the caller
};

// "Engine speed [rpm]": a column's title with its name as given (translated by the caller),
// or untranslated.
std::string CsvTitle(int column, const std::string& name);
std::string CsvTitle(int column);
// Every column the capture has, with untranslated titles.
std::vector<CsvColumn> AllCsvColumns(const CaptureData& data);

// The header line, `timeTitle` first; then rows [first, last) of `data`, which come after
// `rowsBefore` rows of the file (a piece of it read by ReadCaptureInPieces), appended to `out`.
std::string CsvHeader(const std::vector<CsvColumn>& columns, const std::string& timeTitle);
void AppendCsvRows(std::string& out, const CaptureData& data, const std::vector<CsvColumn>& columns,
                   size_t first, size_t last, size_t rowsBefore);
// Rows [first, last); `timeTitle` heads the first column (seconds from the file's start).
std::string CsvText(const CaptureData& data, const std::vector<CsvColumn>& columns,
                    const std::string& timeTitle, size_t first, size_t last);
// Writes through the atomic writer: the target holds the old file or the whole new one.
bool WriteCsv(const std::string& path, const CaptureData& data,
              const std::vector<CsvColumn>& columns, const std::string& timeTitle, size_t first,
              size_t last, std::string* error = nullptr);

} // namespace Capture
