#include "i18n/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace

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
    constexpr unsigned long long kLimit = 1ULL << 63; // magnitude of the most negative value
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f')
            digit = lower(c) - 'a' + 10;
        else
            return std::nullopt;
        if (value > (kLimit - static_cast<unsigned long long>(digit)) / base)
            return std::nullopt;
        value = value * base + static_cast<unsigned long long>(digit);
    }
    if (!negative && value == kLimit)
        return std::nullopt;
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
}

IniFile IniFile::Parse(std::string_view text)
{
    IniFile ini;
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            if (close == std::string_view::npos) {
                current = nullptr; // a broken header: its keys belong to no section
                continue;
            }
            const std::string_view name = trim(trimmed.substr(1, close - 1));
            current = ini.find(name);
            if (!current) {
                ini.m_sections.push_back(Section{std::string(name), {}});
                current = &ini.m_sections.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = trim(line.substr(eq + 1));
        bool replaced = false;
        for (Entry& e : current->entries)
            if (sameName(e.key, key)) {
                e.value = std::string(value);
                replaced = true;
                break;
            }
        if (!replaced)
            current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path, bool* existed)
{
    std::ifstream in(path, std::ios::binary);
    if (existed)
        *existed = static_cast<bool>(in);
    if (!in)
        return {};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return Parse(buffer.str());
}

std::string IniFile::Text() const
{
    std::string out;
    bool first = true;
    for (const Section& s : m_sections) {
        if (!first)
            out += "\r\n";
        first = false;
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Entry& e : s.entries) {
            out += e.key;
            out += '=';
            out += e.value;
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::Save(const std::string& path, std::string* error) const
{
    return WriteFileAtomically(path, Text(), error);
}

bool IniFile::WriteFileAtomically(const std::string& path, std::string_view text,
                                  std::string* error)
{
    std::random_device rd;
    std::string temp;
    std::FILE* f = nullptr;
    // A fresh name beside the target so that the final rename stays on one file system.
    for (int attempt = 0; attempt < 8 && !f; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
        temp = path + suffix;
        f = std::fopen(temp.c_str(), "wbx");
        if (!f && errno != EEXIST)
            break;
    }
    if (!f) {
        if (error)
            *error = "Cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
#if defined(__unix__) || defined(__APPLE__)
    ok = ::fsync(fileno(f)) == 0 && ok;
#endif
    const int writeErrno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (error)
            *error = "Cannot write " + path + ": " + std::strerror(writeErrno);
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error)
            *error = "Cannot replace " + path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const
{
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    for (const Entry& e : s->entries)
        if (sameName(e.key, key))
            return e.value;
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const
{
    auto v = ReadString(section, key);
    return v ? *v : std::string(fallback);
}

long long IniFile::ReadInteger(std::string_view section, std::string_view key,
                               long long fallback) const
{
    auto v = ReadString(section, key);
    if (!v)
        return fallback;
    return ParseInteger(*v).value_or(fallback);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Section* s = find(section);
    if (!s) {
        m_sections.push_back(Section{std::string(section), {}});
        s = &m_sections.back();
    }
    for (Entry& e : s->entries)
        if (sameName(e.key, key)) {
            e.value = std::string(value);
            return;
        }
    s->entries.push_back(Entry{std::string(key), std::string(value)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value)
{
    WriteString(section, key, std::to_string(value));
}

bool IniFile::SectionExists(std::string_view section) const
{
    return find(section) != nullptr;
}

IniFile::Section* IniFile::find(std::string_view section)
{
    for (Section& s : m_sections)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(std::string_view section) const
{
    for (const Section& s : m_sections)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}
