#include "live/CaptureFile.h"

#include "i18n/NativeFile.h"

#include <charconv>
#include <cstring>
#include <filesystem>

namespace Capture {

namespace {

// Appends values each followed by one space. The general format with 6 significant digits
// is the C one ("%g"): no locale, no trailing zeros.
class RowWriter
{
public:
    explicit RowWriter(char* out) : m_begin(out), m_at(out) {}

    template <class T> void Integer(T value)
    {
        m_at = std::to_chars(m_at, m_begin + RowCapacity - 1, value).ptr;
        *m_at++ = ' ';
    }
    template <class T> void Number(T value)
    {
        m_at = std::to_chars(m_at, m_begin + RowCapacity - 1, value, std::chars_format::general, 6)
                   .ptr;
        *m_at++ = ' ';
    }
    size_t Length() const { return size_t(m_at - m_begin); }

private:
    char* m_begin;
    char* m_at;
};

} // namespace

std::string Header(bool debugColumns)
{
    std::string header;
    const int columns = debugColumns ? ColumnCount : MainColumnCount;
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            header += ' ';
        header += Channel(c).fileName;
    }
    return header;
}

size_t FormatRow(const CONTROLLER_BLOCK& b, bool debugColumns, char* out)
{
    RowWriter row(out);
    const int columns = debugColumns ? ColumnCount : MainColumnCount;
    for (int c = 0; c < columns; ++c) {
        const ChannelInfo& channel = Channel(c);
        const double value = channel.value(b);
        if (channel.written == Written::Whole)
            row.Integer(static_cast<long long>(value));
        else
            row.Number(float(value));
    }
    return row.Length();
}

int64_t RowClock::Take(int64_t atMs)
{
    const int64_t lastRowMs = m_firstMs + (m_rows - 1) * RowMs;
    if (!m_started || atMs - lastRowMs > LongestFilledGapMs) {
        m_started = true;
        m_firstMs = atMs;
        m_rows = 1;
        return 1;
    }
    // Row k belongs to the refresh at first + k·RowMs; a refresh takes its row from half a
    // refresh before its time, so a timer's jitter neither doubles nor drops rows.
    const int64_t due = (atMs - m_firstMs + RowMs / 2) / RowMs + 1 - m_rows;
    if (due <= 0)
        return 0;
    m_rows += due;
    return due;
}

int64_t RowClock::TakeReply(int64_t atMs)
{
    const int64_t due = Take(atMs);
    if (due > 0)
        return due;
    ++m_rows;
    return 1;
}

std::string Row(const CONTROLLER_BLOCK& block, bool debugColumns)
{
    char buffer[RowCapacity];
    return std::string(buffer, FormatRow(block, debugColumns, buffer));
}

} // namespace Capture

CaptureFile::~CaptureFile()
{
    Close();
}

CaptureFile::Status CaptureFile::Open(const std::string& path)
{
    Close();
    // Binary, so the line ends are CR LF on every system.
    m_file = NativeFile::Open(path, "wb");
    if (!m_file)
        return Status::OpenFailed;
    m_path = path;
    m_completeBytes = 0;
    m_clock.Restart();
    const std::string header = Capture::Header(m_debugColumns);
    return writeLine(header.data(), header.size());
}

CaptureFile::Status CaptureFile::WriteRow(const CONTROLLER_BLOCK& block)
{
    if (!m_file)
        return Status::WriteFailed;
    char buffer[Capture::RowCapacity];
    size_t length = Capture::FormatRow(block, m_debugColumns, buffer);
    return writeLine(buffer, length);
}

CaptureFile::Status CaptureFile::WriteRowsAt(const CONTROLLER_BLOCK& block, int64_t nowMs)
{
    if (!m_file)
        return Status::WriteFailed;
    const int64_t due = m_clock.Take(nowMs);
    char buffer[Capture::RowCapacity];
    const size_t length = due > 0 ? Capture::FormatRow(block, m_debugColumns, buffer) : 0;
    for (int64_t i = 0; i < due; ++i)
        if (const Status status = writeLine(buffer, length); status != Status::Ok)
            return status;
    return Status::Ok;
}

CaptureFile::Status CaptureFile::WriteFormattedRow(const char* row, size_t length)
{
    if (!m_file || length > Capture::RowCapacity)
        return Status::WriteFailed;
    return writeLine(row, length);
}

CaptureFile::Status CaptureFile::writeLine(const char* text, size_t length)
{
    // The line and its end go to the file in one write, so a program killed at any moment
    // leaves whole lines only.
    // Rows fit the buffer on the stack; only a long header takes the heap.
    char small[Capture::RowCapacity + 2];
    std::string large;
    char* line = small;
    if (length > Capture::RowCapacity) {
        large.resize(length + 2);
        line = large.data();
    }
    std::memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    bool written =
        std::fwrite(line, 1, length + 2, m_file) == length + 2 && std::fflush(m_file) == 0;
    if (written) {
        m_completeBytes += length + 2;
        return Status::Ok;
    }
    Close();
    // Not every file can be shortened (a device); the rows before stay in any case.
    std::error_code ignored;
    const std::filesystem::path file = NativeFile::Path(m_path);
    if (std::filesystem::is_regular_file(file, ignored))
        std::filesystem::resize_file(file, m_completeBytes, ignored);
    return Status::WriteFailed;
}

void CaptureFile::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
