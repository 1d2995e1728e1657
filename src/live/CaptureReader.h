#pragma once

#include "live/CaptureFile.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reading a capture file back, column by column, for the viewer and the CSV export. The
// reader takes every file the program has ever written: debug values that start mid-file
// under an eleven-name header, a header naming them, a last line cut short by a crash, and
// lines it cannot read, which are counted and skipped.
namespace Capture {

// One row per live refresh.
constexpr double RowSeconds = RowMs / 1000.0;

struct CaptureData
{
    // The eleven main columns; single precision is what the file holds for most of them.
    std::array<std::vector<float>, MainColumnCount> main;
    // The debug columns, exact (long words need more than single precision); empty when
    // no row carries debug values, NaN in rows without them.
    std::array<std::vector<double>, DebugColumnCount> debug;
    bool headerDebug = false;
    size_t unreadableLines = 0;
    size_t firstUnreadableLine = 0; // line number from 1; 0 when every line was read
    bool tornLastLine = false;

    size_t Rows() const { return main[0].size(); }
    bool HasDebug() const { return !debug[0].empty(); }
    bool HasColumn(int column) const { return column < MainColumnCount || HasDebug(); }
    // The number as written in the file; NaN where the row has no such value.
    double Value(int column, size_t row) const;
    // The value in the channel's unit (battery in volts).
    double Scaled(int column, size_t row) const
    {
        return Value(column, row) * Channel(column).scale;
    }
};

enum class ReadStatus
{
    Ok,
    CannotOpen,
    NotACapture, // no capture header on the first line
    ReadError,
    Stopped, // the handler of a piece asked to stop
};

// No line the program writes comes near this; the rest of a longer one is skipped unkept,
// so a line of any length costs no more memory than this.
constexpr size_t MaxLineLength = 4096;

// Reads a whole file. On failure `data` is left empty and `error` says why.
ReadStatus ReadCapture(const std::string& path, CaptureData& data, std::string* error = nullptr);
// The same, handing the rows on in pieces of about `rows` rows so that a file of any size
// takes bounded memory: each piece is in `data` when `piece` is called, and its columns are
// emptied after it (the counts of unreadable lines and the rest go on over the whole file).
// `piece` returns false to stop: Stopped then.
ReadStatus ReadCaptureInPieces(const std::string& path, size_t rows, CaptureData& data,
                               const std::function<bool(const CaptureData&)>& piece,
                               std::string* error = nullptr);
// The same rules on text in memory.
ReadStatus ParseCapture(std::string_view text, CaptureData& data);

} // namespace Capture
