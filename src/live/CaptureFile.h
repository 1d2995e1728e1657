#pragma once

#include "live/CaptureChannels.h"
#include "model/Controller_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The capture file: a text header naming the columns and one row of live values per
// refresh, CR LF line ends, numbers in the C format whatever the locale. Every value of a
// row is followed by one space; every line is flushed as soon as it ends.
namespace Capture {

// Header line without its line end; the eleven debug columns follow when asked for.
std::string Header(bool debugColumns);
// One row with its trailing space, without the line end. Returns the length written into
// `out` (at most RowCapacity bytes); no allocation.
constexpr size_t RowCapacity = 512;
size_t FormatRow(const CONTROLLER_BLOCK& block, bool debugColumns, char* out);
std::string Row(const CONTROLLER_BLOCK& block, bool debugColumns);

} // namespace Capture

// An open capture file. A failed write closes the file with the lines written so far.
class CaptureFile
{
public:
    enum class Status
    {
        Ok,
        OpenFailed,  // the file could not be created or emptied
        WriteFailed, // a line could not be written (a full disk); the file is closed
    };

    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Creates or empties `path` and writes the header with the debug columns as now set.
    Status Open(const std::string& path);
    // Appends one row, with the debug values while the debug columns are on.
    Status WriteRow(const CONTROLLER_BLOCK& block);
    // Appends a row only when a live-value reply has refreshed the block since the previous
    // row: `liveReplies` is the connection's count of them. A row that could only repeat
    // old values is skipped (Ok, nothing written).
    Status WriteRowIfRefreshed(const CONTROLLER_BLOCK& block, uint64_t liveReplies);
    // Appends a row already formatted by Capture::FormatRow (kept from earlier refreshes).
    Status WriteFormattedRow(const char* row, size_t length);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }

    // Set by the debug values window while its "save to file" box is ticked.
    void SetDebugColumns(bool on) { m_debugColumns = on; }
    bool DebugColumns() const { return m_debugColumns; }

private:
    Status writeLine(const char* text, size_t length);

    std::FILE* m_file = nullptr;
    std::string m_path;
    // Bytes of complete lines on disk: a line cut short by a full disk is cut off again.
    uintmax_t m_completeBytes = 0;
    bool m_debugColumns = false;
    // The live-reply count the last row was taken at; none since the file was opened.
    std::optional<uint64_t> m_lastRowReplies;
};
