/*
 * Reads, edits and writes INI-style settings files while keeping the text the user wrote. Load
 * reads the file in chunks up to a size limit, rejects bytes that are not UTF-8, and hands the
 * text to Parse. Parse runs Scan and records every line (sections, entries, blank and comment
 * lines) in m_lines, beside case-insensitive indexes of sections and keys. Writes change only the
 * section and entry tables. Text replays m_lines, rewrites an entry only when its value changed,
 * adds keys new to a section after that section's last line, and appends sections the text never
 * had. Save refuses after a failed load or a refused write; otherwise it writes a temporary file
 * and renames it over the target, or writes a device or pipe in place.
 */
#include "i18n/IniFile.h"

#include "i18n/NativeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Only space and tab are trimmed. Scan removes a trailing carriage return separately.
constexpr std::string_view kBlanks = " \t";

// The result views the same buffer as `s`. An all-blank text gives an empty view.
std::string_view trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Folds ASCII letters only, whatever the locale. UTF-8 bytes of other letters pass unchanged, so
// "Ä" and "ä" stay different names.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The form under which names are compared: blanks around it dropped, letters folded.
std::string folded(std::string_view name)
{
    // Trimming comes before folding, so " Key " and "key" reach the same index entry.
    name = trim(name);
    std::string out(name);
    for (char& c : out)
        c = lower(c);
    return out;
}

// The length of the line break or control character starting at `at`, 0 when there is none.
size_t controlLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    // C0 controls include tab, CR and LF, so a value holding a tab counts as broken too.
    if (c < 0x20 || c == 0x7F)
        return 1;
    // C1 controls (U+0080 to U+009F, among them NEL) are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && at + 1 < text.size() && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F)
        return 2;
    // U+2028 and U+2029, the line and paragraph separators.
    if (c == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 &&
        (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9))
        return 3;
    return 0;
}

// Whether a text is UTF-8 as every file of this system is written: no NUL, no stray or
// overlong sequence. Gives the offset of the first fault.
std::optional<size_t> notUtf8At(std::string_view text)
{
    // Walks the text one whole sequence at a time and checks its lead byte, its continuation bytes
    // and the decoded code point.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        if (c == 0)
            return i;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned lowest = 0;
        // Lead bytes C0 and C1 could only start overlong pairs, and F5 and above would go past
        // U+10FFFF. Continuation bytes 80 to BF met as a lead fall to the else branch.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte.
        if (i + length > text.size())
            return i;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        unsigned code = c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90
        // 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += length;
    }
    return std::nullopt;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

// Reports a multi-byte control at the offset of its first byte.
std::optional<size_t> IniFile::ControlCharacterAt(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (controlLength(text, i) > 0)
            return i;
    return std::nullopt;
}

// Each run of control characters becomes at most one space, and only between visible text, so
// "a\r\nb" gives "a b" and "\tx\t" gives "x". A space already before the break is not doubled.
std::string IniFile::OneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool broken = false;
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = controlLength(text, i)) {
            broken = true;
            i += length;
            continue;
        }
        if (broken && !out.empty() && out.back() != ' ')
            out += ' ';
        broken = false;
        out += text[i++];
    }
    return std::string(trim(out));
}

// Accepts an optional sign, then a "0x"/"0X" or "$" hex prefix. "0x" alone is too short to count
// as a prefix, so its 'x' then fails as a decimal digit. Hex digits may be in either case.
std::optional<long long> IniFile::ParseInteger(std::string_view text)
{
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    unsigned long long value = 0;
    // Allowing a magnitude of 2^63 lets "-9223372036854775808" parse.
    constexpr unsigned long long kLimit = 1ULL << 63; // magnitude of the most negative value
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f')
            digit = lower(c) - 'a' + 10;
        else
            return std::nullopt;
        // Checked before multiplying, so value * base + digit can never pass kLimit or wrap
        // around.
        if (value > (kLimit - static_cast<unsigned long long>(digit)) / base)
            return std::nullopt;
        value = value * base + static_cast<unsigned long long>(digit);
    }
    // A positive 2^63 does not fit a long long.
    if (!negative && value == kLimit)
        return std::nullopt;
    // Negates in unsigned arithmetic, so the most negative value needs no signed overflow.
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
}

// Line numbers count every line, including the skipped ones, so Parse can line the original text
// up with the visits. The last line is visited even without a line end.
void IniFile::Scan(std::string_view text, const std::function<void(const ScannedLine&)>& visit)
{
    // A text editor may have put a byte order mark before the first section.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    bool inSection = false;
    std::string_view section;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = trim(line);
        // A comment marker counts only at the start of a line, so a ';' after a value stays part
        // of the value.
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        ScannedLine scanned{ScannedLine::Other, number, line, {}, {}, {}};
        // A '[' line without ']' becomes BrokenSection and ends the current section. Key lines
        // after it are Orphan until the next good header, and text after a ']' is ignored.
        if (trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            inSection = close != std::string_view::npos;
            section = inSection ? trim(trimmed.substr(1, close - 1)) : std::string_view{};
            scanned.kind = inSection ? ScannedLine::Section : ScannedLine::BrokenSection;
            scanned.section = section;
        } else if (const size_t eq = line.find('='); eq != std::string_view::npos) {
            scanned.kind = inSection ? ScannedLine::Entry : ScannedLine::Orphan;
            scanned.section = section;
            scanned.key = line.substr(0, eq);
            scanned.value = trim(line.substr(eq + 1));
        }
        visit(scanned);
    }
}

IniFile IniFile::Parse(std::string_view text)
{
    IniFile ini;
    Section* current = nullptr;
    // SIZE_MAX marks lines that belong to no section.
    size_t currentIndex = SIZE_MAX;
    // Lines the scanner skips (blank, comments) are kept too: they lie between the visited
    // ones, so the text is walked alongside.
    int consumed = 0;
    // Splits lines the same way Scan does, so `consumed` stays in step with the scanner's numbers.
    std::string_view rest = text;
    // Takes the next line of the text as it stands, without its line end.
    auto keepNextPlain = [&] {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ini.m_lines.push_back(Line{std::string(line), SIZE_MAX, false, {}, {}});
    };
    // Copies the lines before `number` as plain text, then drops the visited line from `rest`
    // because the scanner supplies it.
    auto keepUpTo = [&](int number) {
        while (consumed < number - 1 && !rest.empty()) {
            keepNextPlain();
            ++consumed;
        }
        // The visited line itself is taken from the scanner.
        const size_t end = rest.find('\n');
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++consumed;
    };
    Scan(text, [&](const ScannedLine& line) {
        keepUpTo(line.number);
        Line scanned{std::string(line.text), SIZE_MAX, false, {}, {}};
        switch (line.kind) {
        case ScannedLine::Section:
            // A repeated header, matched after folding, reuses the earlier section, so its keys
            // merge into one table.
            current = &ini.findOrAdd(line.section);
            currentIndex = size_t(current - ini.m_sections.data());
            scanned.section = currentIndex;
            break;
        case ScannedLine::BrokenSection:
            current = nullptr;
            currentIndex = SIZE_MAX;
            break;
        // Scan gives Entry only after a good header, which has already set `current`.
        case ScannedLine::Entry:
            set(*current, line.key, line.value);
            scanned.section = currentIndex;
            scanned.entry = true;
            // The line keeps its folded key and the value as read, so Text can tell whether the
            // value has changed since.
            scanned.key = folded(line.key);
            scanned.value = std::string(line.value);
            break;
        // These lines are kept as they stand, but their keys never enter the tables, so ReadString
        // never sees them.
        case ScannedLine::Orphan:
        case ScannedLine::Other:
            break;
        }
        ini.m_lines.push_back(std::move(scanned));
    });
    // Blank and comment lines after the last visited one.
    while (!rest.empty())
        keepNextPlain();
    return ini;
}

IniFile::ReadStatus IniFile::ReadFile(const std::string& path, std::string& data,
                                      std::string* error)
{
    data.clear();
    std::FILE* f = NativeFile::Open(path, "rb");
    if (!f) {
        if (error)
            *error = "Cannot open " + path + ": " + std::strerror(errno);
        return ReadStatus::CannotOpen;
    }
    // Read in chunks, so a small file costs only its own size; reading stops one chunk past
    // the limit, which is enough to know the file is too large.
    char chunk[16 * 1024];
    size_t n;
    do {
        n = std::fread(chunk, 1, sizeof chunk, f);
        data.append(chunk, n);
    } while (n == sizeof chunk && data.size() <= MaxFileSize);
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose can change it.
    const int readErrno = errno;
    std::fclose(f);
    if (failed) {
        data.clear();
        if (error)
            *error = "Cannot read " + path + ": " + std::strerror(readErrno);
        return ReadStatus::ReadError;
    }
    if (data.size() > MaxFileSize) {
        data.clear();
        if (error)
            *error = path + " is larger than " + std::to_string(MaxFileSize / 1024) +
                     " KiB, far more than such a file ever holds; it was not read";
        return ReadStatus::TooLarge;
    }
    return ReadStatus::Ok;
}

IniFile IniFile::Load(const std::string& path, bool* existed, std::string* error)
{
    std::string text;
    std::string why;
    ReadStatus status = ReadFile(path, text, &why);
    // Only a name with nothing behind it is absent. A file the user may not read, or a link
    // whose target is gone, is there: taken as absent, the first saved setting would replace
    // it and lose everything it held.
    bool absent = false;
    if (status == ReadStatus::CannotOpen) {
        std::error_code ec;
        // symlink_status does not follow the link, so a dangling link is found as a link, not as
        // not_found.
        const auto kind = std::filesystem::symlink_status(NativeFile::Path(path), ec).type();
        absent = kind == std::filesystem::file_type::not_found;
    }
    if (status == ReadStatus::Ok) {
        // Text that is not UTF-8 is treated as a read error and keeps the file from being parsed.
        if (const auto at = notUtf8At(text)) {
            why = path + " holds bytes that are not UTF-8 text (at byte " + std::to_string(*at) +
                  "); it was not read";
            status = ReadStatus::ReadError;
        }
    }
    if (existed)
        *existed = !absent;
    // An absent file gives an empty IniFile with no load error, so a later Save can create the
    // file.
    if (absent)
        return {};
    if (status != ReadStatus::Ok) {
        if (error)
            *error = why;
        // The load error is kept so that Save refuses to replace a file that could not be read.
        IniFile unread;
        unread.m_loadError = why;
        return unread;
    }
    return Parse(text);
}

std::string IniFile::sectionText(const Section& s) const
{
    // Uses CRLF, as Text does for every line, so a file read with LF line ends is written back
    // with CRLF.
    std::string out = "[" + s.name + "]\r\n";
    for (const Entry& e : s.entries)
        out += e.key + "=" + e.value + "\r\n";
    return out;
}

std::string IniFile::Text() const
{
    std::string out;
    // Where each section's keys written since the parse go: after its last line.
    std::vector<size_t> lastLine(m_sections.size(), SIZE_MAX);
    // Records each section's last tagged line. A section whose header appears twice gets its new
    // keys after the later occurrence.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].section != SIZE_MAX)
            lastLine[m_lines[i].section] = i;
    std::vector<std::vector<bool>> written(m_sections.size());
    for (size_t s = 0; s < m_sections.size(); ++s)
        written[s].assign(m_sections[s].entries.size(), false);

    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.entry) {
            const Section& s = m_sections[line.section];
            // A line's key is folded the same way as the index, and entries are never removed, so
            // `at` always finds it.
            const size_t at = s.index.at(line.key);
            // A key read twice is written once, where it first stood, with the value read.
            if (!written[line.section][at]) {
                written[line.section][at] = true;
                const Entry& e = s.entries[at];
                // An unchanged value keeps the exact original line, spacing included. A changed
                // one is rewritten as key=value under the first spelling of the key.
                out += e.value == line.value ? line.text : e.key + "=" + e.value;
                out += "\r\n";
            }
        } else {
            out += line.text;
            out += "\r\n";
        }
        // After a section's last line, its keys not yet written follow in entry order. Example:
        // "[A]" with "x=1", then WriteString("A", "y", "2"), gives the lines "[A]", "x=1", "y=2".
        if (line.section != SIZE_MAX && lastLine[line.section] == i) {
            const Section& s = m_sections[line.section];
            for (size_t e = 0; e < s.entries.size(); ++e) {
                if (written[line.section][e])
                    continue;
                written[line.section][e] = true;
                out += s.entries[e].key + "=" + s.entries[e].value + "\r\n";
            }
        }
    }
    // Sections that have no line in the text are appended, each after a blank line, except when
    // nothing came before.
    bool first = m_lines.empty();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        if (lastLine[s] != SIZE_MAX)
            continue;
        if (!first)
            out += "\r\n";
        first = false;
        out += sectionText(m_sections[s]);
    }
    return out;
}

bool IniFile::Save(const std::string& path, std::string* error) const
{
    // A load error wins over a write error, and either one leaves the file on disk untouched.
    if (!m_loadError.empty()) {
        if (error)
            *error = m_loadError + "; it is left as it was";
        return false;
    }
    if (!m_writeError.empty()) {
        if (error)
            *error = "Cannot write " + path + ": " + m_writeError + "; it is left as it was";
        return false;
    }
    return WriteFileAtomically(path, Text(), error);
}

namespace {

// A fresh name beside the target so that the final rename stays on one file system. The
// name is short and never built from the target's, so any name the folder can hold can be
// saved.
std::filesystem::path tempNameBeside(const std::filesystem::path& folder, std::random_device& rd)
{
    // Eight hex digits from random_device make the name. A name already taken is caught by the
    // exclusive create, and the caller retries.
    char name[24];
    std::snprintf(name, sizeof name, ".ox%08x.tmp", static_cast<unsigned>(rd()));
    return folder / name;
}

#ifdef _WIN32
// FormatMessageW allocates the text, which LocalFree releases. Trailing line ends, spaces and
// periods are cut, and "error N" is the fallback.
std::string windowsErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text) {
        out = NativeFile::Utf8(std::filesystem::path(std::wstring(text, length)));
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                                out.back() == '.'))
            out.pop_back();
    }
    if (text)
        ::LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out;
}

// The same steps in Windows' own calls, which take wide names: the temporary is flushed to
// the disk (FlushFileBuffers), then moved over the target in one step that returns only once
// the move is on the disk too (MOVEFILE_WRITE_THROUGH), which stands in for syncing the folder.
bool writeAtomicallyWindows(const std::string& path, std::string_view text, std::string* error)
{
    const std::filesystem::path target = NativeFile::Path(path);
    std::random_device rd;
    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD failure = ERROR_SUCCESS;
    // Tries up to eight names and gives up at once on any failure other than the name already
    // existing.
    for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = tempNameBeside(target.parent_path(), rd);
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        failure = ::GetLastError();
        if (file == INVALID_HANDLE_VALUE && failure != ERROR_FILE_EXISTS &&
            failure != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (error)
            *error = "Cannot write " + path + ": " + windowsErrorText(failure);
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        // WriteFile takes a DWORD count, so large texts go in chunks of at most 1 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        ok = ::WriteFile(file, text.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    ok = ok && ::FlushFileBuffers(file);
    failure = ok ? ERROR_SUCCESS : ::GetLastError();
    // The handle is always closed, and a failed close fails the write too.
    ok = ::CloseHandle(file) && ok;
    // The move runs only after a clean write and close. If it fails, the temporary file is deleted
    // and the target keeps its old content.
    if (ok && !::MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        if (error)
            *error = "Cannot replace " + path + ": " + windowsErrorText(failure);
        return false;
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        if (error)
            *error = "Cannot write " + path + ": " + windowsErrorText(failure);
        return false;
    }
    return true;
}
#endif

} // namespace

#if defined(__unix__) || defined(__APPLE__)
namespace {

// A device or a pipe takes the data as itself: renaming a file over it would put a regular
// file in place of /dev/null.
bool writeInPlace(const std::string& path, std::string_view text, std::string* error)
{
    // Not blocking on a pipe that nobody reads: that is refused at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    bool ok = fd >= 0;
    if (ok) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (size_t done = 0; ok && done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            // An interrupted write is retried. A write of zero bytes or an error ends the loop as
            // a failure.
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
    }
    // errno is saved before close can change it.
    const int writeErrno = errno;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok && error)
        *error = "Cannot write " + path + ": " + std::strerror(writeErrno);
    return ok;
}

} // namespace
#endif

bool IniFile::SameFile(const std::string& a, const std::string& b)
{
#if defined(__unix__) || defined(__APPLE__)
    // stat follows links. A missing file on either side gives false.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#else
    std::error_code ec;
    return std::filesystem::equivalent(NativeFile::Path(a), NativeFile::Path(b), ec);
#endif
}

bool IniFile::WriteFileAtomically(const std::string& path, std::string_view text,
                                  std::string* error)
{
#ifdef _WIN32
    return writeAtomicallyWindows(path, text, error);
#else
#if defined(__unix__) || defined(__APPLE__)
    struct stat target {};
    // An existing path that is not a regular file is handled here: directories are refused with
    // EISDIR and everything else is written in place. stat follows links, so a link to a device is
    // written through.
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        if (S_ISDIR(target.st_mode)) {
            if (error)
                *error = "Cannot write " + path + ": " + std::strerror(EISDIR);
            return false;
        }
        return writeInPlace(path, text, error);
    }
#endif
    std::random_device rd;
    std::string temp;
    std::FILE* f = nullptr;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (int attempt = 0; attempt < 8 && !f; ++attempt) {
        temp = tempNameBeside(folder, rd).string();
        // Mode "x" fails when the name exists, so another file is never opened. Only EEXIST leads
        // to another try.
        f = std::fopen(temp.c_str(), "wbx");
        if (!f && errno != EEXIST)
            break;
    }
    if (!f) {
        if (error)
            *error = "Cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // An empty text has no buffer to hand over (its data may be null).
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fflush comes first so the stdio buffer reaches the kernel before fsync pushes it to the
    // disk.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    const int writeErrno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (error)
            *error = "Cannot write " + path + ": " + std::strerror(writeErrno);
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    // Replaces the target in one step. If the rename fails, the temporary file is removed and the
    // target is left as it was.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error)
            *error = "Cannot replace " + path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    // The rename lives in the folder: until the folder reaches the disk, a power cut may
    // bring back the old name. The file is whole either way, so a failure here is not one.
    const std::filesystem::path synced = folder.empty() ? std::filesystem::path(".") : folder;
    const int dir = ::open(synced.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#endif
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const
{
    // The section and the key are both matched after folding. The value comes back as stored,
    // trimmed if it was parsed.
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const auto it = s->index.find(folded(key));
    if (it == s->index.end())
        return std::nullopt;
    return s->entries[it->second].value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const
{
    auto v = ReadString(section, key);
    return v ? *v : std::string(fallback);
}

// A missing key and an unparsable value both give the fallback.
long long IniFile::ReadInteger(std::string_view section, std::string_view key,
                               long long fallback) const
{
    auto v = ReadString(section, key);
    if (!v)
        return fallback;
    return ParseInteger(*v).value_or(fallback);
}

// A missing key gives the fallback without a range check. A value that is present but unparsable
// or outside [min, max] gives nullopt, so the caller can tell a bad value from an absent one.
std::optional<long long> IniFile::ReadInteger(std::string_view section, std::string_view key,
                                              long long fallback, long long min,
                                              long long max) const
{
    const auto text = ReadString(section, key);
    if (!text)
        return fallback;
    const auto value = ParseInteger(*text);
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // A refused write leaves the tables unchanged. Only the first refusal is recorded, and it
    // makes every later Save fail.
    const bool nameBroken = ControlCharacterAt(section) || ControlCharacterAt(key);
    if (nameBroken || ControlCharacterAt(value)) {
        if (m_writeError.empty())
            m_writeError = std::string(nameBroken ? "the name" : "the value") + " of [" +
                           OneLine(section) + "] " + OneLine(key) +
                           " holds a line break or control character";
        return false;
    }
    set(findOrAdd(section), key, value);
    return true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value)
{
    // The result is not checked. Decimal digits hold no control characters, so only a broken
    // section or key name can fail here.
    WriteString(section, key, std::to_string(value));
}

bool IniFile::SectionExists(std::string_view section) const
{
    return find(section) != nullptr;
}

void IniFile::set(Section& section, std::string_view key, std::string_view value)
{
    // Keys are indexed folded. A new key is appended with its spelling as given, and an existing
    // one keeps the spelling first seen.
    const auto [it, added] = section.index.try_emplace(folded(key), section.entries.size());
    if (added)
        section.entries.push_back(Entry{std::string(key), std::string(value)});
    else
        section.entries[it->second].value = std::string(value); // the first spelling stays
}

IniFile::Section& IniFile::findOrAdd(std::string_view section)
{
    // Sections are indexed folded. The returned reference lasts only until the next section is
    // added, since m_sections may reallocate.
    const auto [it, added] = m_index.try_emplace(folded(section), m_sections.size());
    if (added)
        m_sections.push_back(Section{std::string(section), {}, {}});
    return m_sections[it->second];
}

IniFile::Section* IniFile::find(std::string_view section)
{
    // A missing section gives null, and the lookup never adds one.
    const auto it = m_index.find(folded(section));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

const IniFile::Section* IniFile::find(std::string_view section) const
{
    const auto it = m_index.find(folded(section));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}
