#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An INI text held in memory: sections and keys in the order they were first written,
// lines ended by CR LF when written. Names compare without regard to case; surrounding
// blanks of names are significant only when writing (the stored spelling is kept).
class IniFile
{
public:
    IniFile() = default;
    static IniFile Parse(std::string_view text);
    // Reads a file; an absent file gives an empty IniFile and `existed` false.
    static IniFile Load(const std::string& path, bool* existed = nullptr);

    std::string Text() const;
    // Writes beside the target and replaces it atomically. False (with `error`) on failure;
    // the old file is then intact.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // Decimal, or hexadecimal with "0x" or "$"; `fallback` when missing or not an integer.
    long long ReadInteger(std::string_view section, std::string_view key, long long fallback) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    bool SectionExists(std::string_view section) const;

    // The integer rule of ReadInteger (surrounding blanks allowed); nullopt when not one.
    static std::optional<long long> ParseInteger(std::string_view text);
    // Writes `data` to a fresh file beside `path`, then renames it over `path`, so readers
    // see either the old or the new content. False (with `error`) on failure.
    static bool WriteFileAtomically(const std::string& path, std::string_view data,
                                    std::string* error = nullptr);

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
    };
    Section* find(std::string_view section);
    const Section* find(std::string_view section) const;
    std::vector<Section> m_sections;
};
