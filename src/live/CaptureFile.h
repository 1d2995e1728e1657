#pragma once

#include "live/CaptureChannels.h"
#include "model/Controller_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The capture file: a text header naming the columns and one row of live values per
// refresh, CR LF line ends, numbers in the C format whatever the locale. Every value of a
// row is followed by one space; every line is flushed as soon as it ends. The file has no
// time column: row n is n refreshes after the first, so the writers keep one row to every
// RowMs of time, repeating the last values when no reply came in between.
namespace Capture {

constexpr int64_t RowMs = 150;
// A gap this long without live values is a lost link, not a slow reply: it is not filled
// with rows that repeat old values (the same second after which windows stop showing them).
constexpr int64_t LongestFilledGapMs = 1000;

// Keeps a file's rows on time: says how many rows a refresh at a given time owes the file.
class RowClock
{
public:
    // Rows to write at `atMs` (milliseconds on the writer's clock), counted as written: 1 for
    // the first, 0 while the next row's time has not come, more than 1 when refreshes passed
    // without a row. After a gap longer than LongestFilledGapMs the clock starts again.
    int64_t Take(int64_t atMs);
    // The same for a reply, which always gets its row: one that came early (the reply
    // before it was late) takes the next refresh's row.
    int64_t TakeReply(int64_t atMs);
    void Restart() { m_started = false; }

private:
    bool m_started = false;
    int64_t m_firstMs = 0;
    int64_t m_rows = 0;
};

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
    // Appends the rows due at `nowMs` (milliseconds on the caller's clock): one for every
    // RowMs since the previous row, each with the block as it is now, so that the rows keep
    // their time however often replies come. A refresh earlier than the next row's time
    // writes nothing.
    Status WriteRowsAt(const CONTROLLER_BLOCK& block, int64_t nowMs);
    // No live values for a while (the link lost): the next row starts the clock again.
    void Pause() { m_clock.Restart(); }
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
    Capture::RowClock m_clock;
};
