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
    m_lastRowReplies.reset();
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

CaptureFile::Status CaptureFile::WriteRowIfRefreshed(const CONTROLLER_BLOCK& block,
                                                     uint64_t liveReplies)
{
    if (m_file && m_lastRowReplies == liveReplies)
        return Status::Ok;
    m_lastRowReplies = liveReplies;
    return WriteRow(block);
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
