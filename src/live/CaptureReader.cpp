#include "live/CaptureReader.h"

#include "i18n/NativeFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace Capture {

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits on blanks; false when there are more than `capacity` words.
size_t splitWords(std::string_view line, std::string_view* words, size_t capacity)
{
    size_t count = 0;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at == line.size())
            break;
        size_t end = at;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        if (count == capacity)
            return capacity + 1;
        words[count++] = line.substr(at, end - at);
        at = end;
    }
    return count;
}

// The numbers the program writes ("1450", "3.25", "-12") without the general parser: up to
// fifteen digits are exact in a double, and so is a power of ten up to 10^22, so one
// division rounds exactly as the general parser would. Anything else goes to that parser.
bool parseNumber(std::string_view word, double& value)
{
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* at = word.data();
    const char* const end = at + word.size();
    const bool negative = at != end && *at == '-';
    at += negative;
    uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    const char* const start = at;
    while (at != end && unsigned(*at - '0') < 10) {
        digits = digits * 10 + unsigned(*at++ - '0');
        ++count;
    }
    bool simple = at != start;
    if (simple && at != end && *at == '.') {
        const char* const fraction = ++at;
        while (at != end && unsigned(*at - '0') < 10) {
            digits = digits * 10 + unsigned(*at++ - '0');
            ++count;
        }
        decimals = int(at - fraction);
        simple = decimals > 0;
    }
    if (simple && at == end && count <= 15) {
        const double magnitude = double(digits) / PowersOfTen[decimals];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    // Beyond single precision no live value can be, and the plots would take it as infinite.
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end &&
           std::fabs(value) <= double(std::numeric_limits<float>::max());
}

class Parser
{
public:
    explicit Parser(CaptureData& data) : m_data(data) {}

    void Reserve(size_t rows)
    {
        for (auto& column : m_data.main)
            column.reserve(rows);
        m_reserved = rows;
    }

    // False when the first line is not a capture header.
    bool Line(std::string_view line)
    {
        ++m_lineNumber;
        if (!m_headerSeen)
            return header(line);
        row(line);
        return true;
    }
    // A line longer than any the program writes, not kept: no header, no row.
    bool Overlong()
    {
        ++m_lineNumber;
        if (!m_headerSeen)
            return false;
        unreadable();
        return true;
    }
    bool HeaderSeen() const { return m_headerSeen; }

private:
    bool header(std::string_view line)
    {
        std::string_view words[ColumnCount + 1];
        const size_t count = splitWords(line, words, ColumnCount);
        if (count != MainColumnCount && count != ColumnCount)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (words[i] != Channel(int(i)).fileName)
                return false;
        m_headerSeen = true;
        m_data.headerDebug = count == ColumnCount;
        return true;
    }

    void row(std::string_view line)
    {
        // Each word is read as it is found: a million rows are read in one pass.
        double values[ColumnCount];
        size_t count = 0;
        bool ok = true;
        const char* at = line.data();
        const char* const end = at + line.size();
        for (;;) {
            while (at != end && isBlank(*at))
                ++at;
            if (at == end)
                break;
            const char* wordEnd = at;
            while (wordEnd != end && !isBlank(*wordEnd))
                ++wordEnd;
            if (count == ColumnCount ||
                !parseNumber(std::string_view(at, size_t(wordEnd - at)), values[count])) {
                ok = false;
                break;
            }
            ++count;
            at = wordEnd;
        }
        if (ok && count == 0)
            return; // a blank line says nothing
        ok = ok && (count == MainColumnCount || count == ColumnCount);
        if (!ok) {
            unreadable();
            return;
        }
        const size_t rowsBefore = m_data.Rows();
        for (int c = 0; c < MainColumnCount; ++c)
            m_data.main[size_t(c)].push_back(float(values[c]));
        const bool debugValues = count == ColumnCount;
        if (debugValues && !m_debugStarted) {
            // The debug columns start here: the rows before have none. (Not told by the
            // columns being empty: they still are when this is the first row.)
            for (auto& column : m_data.debug) {
                column.reserve(std::max(m_reserved, rowsBefore + 1));
                column.assign(rowsBefore, NoValue);
            }
            m_debugStarted = true;
        }
        if (m_debugStarted)
            for (int c = 0; c < DebugColumnCount; ++c)
                m_data.debug[size_t(c)].push_back(debugValues ? values[MainColumnCount + c]
                                                              : NoValue);
    }

    void unreadable()
    {
        if (m_data.unreadableLines++ == 0)
            m_data.firstUnreadableLine = m_lineNumber;
    }

    CaptureData& m_data;
    size_t m_lineNumber = 0;
    size_t m_reserved = 0;
    bool m_headerSeen = false;
    bool m_debugStarted = false;
};

// Feeds whole lines to the parser; a last line without its end is dropped as torn. A line
// is kept up to MaxLineLength characters only.
class LineFeeder
{
public:
    explicit LineFeeder(Parser& parser) : m_parser(parser) {}

    bool Feed(std::string_view chunk)
    {
        while (!chunk.empty()) {
            const size_t end = chunk.find('\n');
            if (end == std::string_view::npos) {
                keep(chunk);
                return true;
            }
            bool ok;
            if (m_overlong || (m_partial.empty() && end > MaxLineLength)) {
                ok = m_parser.Overlong();
            } else if (m_partial.empty()) {
                ok = m_parser.Line(chunk.substr(0, end));
            } else {
                keep(chunk.substr(0, end));
                ok = m_overlong ? m_parser.Overlong() : m_parser.Line(m_partial);
            }
            m_partial.clear();
            m_overlong = false;
            if (!ok)
                return false;
            chunk.remove_prefix(end + 1);
        }
        return true;
    }
    bool Torn() const { return !m_partial.empty() || m_overlong; }
    // A file that is only a header without its line end is still a capture.
    bool FinishHeader()
    {
        if (m_parser.HeaderSeen() || m_partial.empty())
            return m_parser.HeaderSeen();
        std::string last = std::move(m_partial);
        m_partial.clear();
        return m_parser.Line(last);
    }

private:
    void keep(std::string_view part)
    {
        if (m_overlong)
            return;
        if (m_partial.size() + part.size() > MaxLineLength) {
            m_overlong = true;
            std::string().swap(m_partial);
            return;
        }
        m_partial.append(part);
    }

    Parser& m_parser;
    std::string m_partial;
    bool m_overlong = false;
};

void clear(CaptureData& data)
{
    data = CaptureData{};
}

} // namespace

double CaptureData::Value(int column, size_t row) const
{
    if (column < MainColumnCount)
        return double(main[size_t(column)][row]);
    if (!HasDebug())
        return NoValue;
    return debug[size_t(column - MainColumnCount)][row];
}

ReadStatus ParseCapture(std::string_view text, CaptureData& data)
{
    clear(data);
    Parser parser(data);
    parser.Reserve(size_t(std::count(text.begin(), text.end(), '\n')));
    LineFeeder feeder(parser);
    if (!feeder.Feed(text) || !feeder.FinishHeader()) {
        clear(data);
        return ReadStatus::NotACapture;
    }
    data.tornLastLine = feeder.Torn();
    return ReadStatus::Ok;
}

namespace {

// The whole file at once (`rows` 0), or in pieces handed to `piece`.
ReadStatus readFile(const std::string& path, CaptureData& data, std::string* error, size_t rows,
                    const std::function<bool(const CaptureData&)>& piece)
{
    clear(data);
#if defined(__unix__) || defined(__APPLE__)
    // A capture is a file on disk: a device (/dev/zero) or a pipe would be read forever, and
    // a pipe without a writer would not even open. A folder fails as a read below.
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        if (error)
            *error = path + ": not a capture file (not a regular file)";
        return ReadStatus::NotACapture;
    }
#endif
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(NativeFile::Open(path, "rb"),
                                                         &std::fclose);
    if (!file) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return ReadStatus::CannotOpen;
    }
    constexpr size_t ChunkSize = 1 << 20;
    std::vector<char> buffer(ChunkSize);
    Parser parser(data);
    if (rows == 0) {
        // Counting the lines first lets every column be allocated once, at its final size.
        size_t lines = 0;
        for (;;) {
            const size_t got = std::fread(buffer.data(), 1, ChunkSize, file.get());
            lines += size_t(std::count(buffer.data(), buffer.data() + got, '\n'));
            if (got < ChunkSize)
                break;
        }
        if (std::ferror(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            return ReadStatus::ReadError;
        }
        parser.Reserve(lines);
    }
    LineFeeder feeder(parser);
    bool any = false;
    // Hands the rows read so far on, and empties the columns for the next piece.
    const auto handOn = [&] {
        if (!piece(data))
            return false;
        for (auto& column : data.main)
            column.clear();
        for (auto& column : data.debug)
            column.clear();
        return true;
    };
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, ChunkSize, file.get());
        any = any || got > 0;
        if (!feeder.Feed(std::string_view(buffer.data(), got))) {
            clear(data);
            if (error)
                *error = path + ": not a capture file";
            return ReadStatus::NotACapture;
        }
        if (rows > 0 && data.Rows() >= rows && !handOn())
            return ReadStatus::Stopped;
        if (got < ChunkSize)
            break;
    }
    if (std::ferror(file.get())) {
        clear(data);
        if (error)
            *error = path + ": " + std::strerror(errno);
        return ReadStatus::ReadError;
    }
    if (!any || !feeder.FinishHeader()) {
        clear(data);
        if (error)
            *error = path + ": not a capture file";
        return ReadStatus::NotACapture;
    }
    data.tornLastLine = feeder.Torn();
    if (rows > 0 && data.Rows() > 0 && !handOn())
        return ReadStatus::Stopped;
    return ReadStatus::Ok;
}

} // namespace

ReadStatus ReadCapture(const std::string& path, CaptureData& data, std::string* error)
{
    return readFile(path, data, error, 0, {});
}

ReadStatus ReadCaptureInPieces(const std::string& path, size_t rows, CaptureData& data,
                               const std::function<bool(const CaptureData&)>& piece,
                               std::string* error)
{
    return readFile(path, data, error, std::max<size_t>(rows, 1), piece);
}

} // namespace Capture
