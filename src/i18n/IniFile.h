#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An INI text held in memory: sections and keys in the order they were first written,
// lines ended by CR LF when written. Names compare without regard to case; surrounding
// blanks of names are significant only when writing (the stored spelling is kept).
// Reading and writing take time in proportion to the text.
class IniFile
{
public:
    // No INI or settings file of this system comes near this; a larger file is refused
    // unread rather than let it hold the program up or fill the memory.
    static constexpr size_t MaxFileSize = 256 * 1024;

    // One line of an INI text as the reader sees it; blank and comment lines are skipped.
    struct ScannedLine
    {
        enum Kind
        {
            Section,       // "[name]": `section` is the trimmed name
            BrokenSection, // "[" without "]": the keys after it belong to no section
            Entry,         // "key=value" inside a section: `section` is the current one
            Orphan,        // "key=value" before any section or after a broken header
            Other,         // anything else; the reader ignores it
        };
        Kind kind;
        int number;            // from 1
        std::string_view text; // the line without its end
        std::string_view section;
        std::string_view key;   // as written, blanks included
        std::string_view value; // trimmed
    };
    static void Scan(std::string_view text, const std::function<void(const ScannedLine&)>& visit);

    static IniFile Parse(std::string_view text);
    // Reads a file; an absent file gives an empty IniFile and `existed` false. Anything else
    // at that name that cannot be read (no permission, a dangling or looping link, a folder,
    // a file larger than MaxFileSize, bytes that are not UTF-8 text) gives an empty IniFile,
    // `existed` true and `error` set; such an IniFile refuses to be saved, so the file is
    // never replaced by what little was written into it.
    static IniFile Load(const std::string& path, bool* existed = nullptr,
                        std::string* error = nullptr);

    enum class ReadStatus
    {
        Ok,
        CannotOpen,
        TooLarge,
        ReadError,
    };
    // The whole file into `data`, refusing one larger than MaxFileSize without reading past
    // it (so devices and pipes that never end are refused too). `error` names the path.
    static ReadStatus ReadFile(const std::string& path, std::string& data,
                               std::string* error = nullptr);

    // A parsed text comes back line for line: comments, blank lines and lines the reader
    // ignores stay where they were, a changed value is written on its own line, a new key
    // after the last line of its section and a new section at the end.
    std::string Text() const;
    // Writes beside the target and replaces it atomically. False (with `error`) on failure;
    // the old file is then intact. Refused as a whole after a refused WriteString, so a file
    // never silently lacks a value its writer meant to keep.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // Decimal, or hexadecimal with "0x" or "$"; `fallback` when missing or not an integer.
    long long ReadInteger(std::string_view section, std::string_view key, long long fallback) const;
    // A key that must hold an integer from `min` to `max` (a port, a count): `fallback` when
    // absent, nullopt when written but not such an integer, never a value cut to fit.
    std::optional<long long> ReadInteger(std::string_view section, std::string_view key,
                                         long long fallback, long long min, long long max) const;
    // Refused (false, nothing stored, and Save refuses) when the section, key or value holds
    // a line break or control character: written out, it would start lines of its own, such
    // as a section and keys nobody chose.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    bool SectionExists(std::string_view section) const;

    // The one rule of what an INI line cannot hold: the position of the first line break or
    // control character of a UTF-8 text (C0 and C1 controls, DEL, the Unicode line and
    // paragraph separators), nullopt when there is none.
    static std::optional<size_t> ControlCharacterAt(std::string_view text);
    // The text made one line under that rule: each run of line breaks and control characters
    // becomes one blank, and blanks at either end go. For fields whose text is written to an
    // INI file (a pasted address block becomes one line).
    static std::string OneLine(std::string_view text);

    // The integer rule of ReadInteger (surrounding blanks allowed); nullopt when not one.
    static std::optional<long long> ParseInteger(std::string_view text);
    // Writes `data` to a fresh file beside `path`, then renames it over `path`, so readers
    // see either the old or the new content. False (with `error`) on failure.
    // An existing `path` that is no regular file (a device such as /dev/null, a pipe) is
    // written as itself, never replaced; a folder is refused.
    static bool WriteFileAtomically(const std::string& path, std::string_view data,
                                    std::string* error = nullptr);
    // Whether two names reach one file (the same name, a link, another spelling of the
    // path); false when either does not exist.
    static bool SameFile(const std::string& a, const std::string& b);

private:
    struct Entry
    {
        std::string key;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> index; // folded key → position in `entries`
    };
    Section* find(std::string_view section);
    const Section* find(std::string_view section) const;
    Section& findOrAdd(std::string_view section);
    static void set(Section& section, std::string_view key, std::string_view value);

    // A line of the parsed text: kept as it was unless it holds an entry.
    struct Line
    {
        std::string text;
        size_t section = SIZE_MAX; // a header or an entry of this section
        bool entry = false;
        std::string key;   // folded
        std::string value; // the value as read, to write an unchanged line as it was
    };
    std::string sectionText(const Section& section) const;

    std::vector<Section> m_sections;
    std::vector<Line> m_lines;                       // empty unless parsed
    std::unordered_map<std::string, size_t> m_index; // folded name → position in `m_sections`
    std::string m_loadError;  // why Load left the file unread; Save refuses while it is set
    std::string m_writeError; // the first WriteString refused; Save refuses while it is set
};
