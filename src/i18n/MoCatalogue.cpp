/*
 * Loads a GNU gettext .mo catalogue from a file or from bytes, and checks every offset before any
 * text is looked up. fromFile reads the file and hands the bytes to fromBytes. fromBytes copies
 * them into the catalogue, and index checks the header and each string descriptor. index then
 * builds string views of each key and value, which point into that copy. Lookups binary-search the
 * entries when their keys are strictly ascending; otherwise they use a hash map. The entry with
 * the empty key is kept as the header, and headerField reads "Name: value" lines from it.
 */
#include "i18n/MoCatalogue.h"

#include "i18n/NativeFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t kMagic = 0x950412deU;
// The magic is always read little-endian, so a file whose words are big-endian shows it
// byte-swapped.
constexpr uint32_t kMagicSwapped = 0xde120495U;
constexpr std::size_t kHeaderBytes = 28;

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

uint32_t readWord(const std::vector<uint8_t>& bytes, std::size_t at, bool bigEndian)
{
    // The caller must ensure at + 3 is inside the buffer. index checks the tables against the file
    // size first, so every descriptor read here is in range.
    const uint32_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    return bigEndian ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3
                     : (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
}

// Text up to the first NUL: a plural entry stores "singular\0plural" under one length.
std::string_view firstString(std::string_view s)
{
    // With no NUL, find gives npos and the whole text is kept.
    return s.substr(0, s.find('\0'));
}

} // namespace

std::optional<MoCatalogue> MoCatalogue::fromBytes(std::span<const uint8_t> bytes,
                                                  std::string* error)
{
    MoCatalogue catalogue;
    // The bytes are copied so the views made by index outlive the caller's buffer.
    catalogue.m_bytes.assign(bytes.begin(), bytes.end());
    if (!catalogue.index(error))
        return std::nullopt;
    return catalogue;
}

std::optional<MoCatalogue> MoCatalogue::fromFile(const std::string& path, std::string* error)
{
    std::ifstream in(NativeFile::Path(path), std::ios::binary);
    if (!in) {
        setError(error, "cannot open " + path);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Only bad() counts as failure: reading to the end sets eof and fail even on success.
    if (in.bad()) {
        setError(error, "cannot read " + path);
        return std::nullopt;
    }
    return fromBytes(bytes, error);
}

bool MoCatalogue::index(std::string* error)
{
    const std::size_t fileSize = m_bytes.size();
    if (fileSize < kHeaderBytes) {
        setError(error, "too short for a catalogue header");
        return false;
    }
    const uint32_t magic = readWord(m_bytes, 0, false);
    if (magic != kMagic && magic != kMagicSwapped) {
        setError(error, "not a .mo file (bad magic number)");
        return false;
    }
    const bool bigEndian = magic == kMagicSwapped;
    const uint32_t revision = readWord(m_bytes, 4, bigEndian);
    // The major revision is the upper 16 bits and must be zero; any minor revision is accepted.
    if (revision >> 16 != 0) {
        setError(error, "unsupported .mo revision");
        return false;
    }
    const uint64_t count = readWord(m_bytes, 8, bigEndian);
    const uint64_t keyTable = readWord(m_bytes, 12, bigEndian);
    const uint64_t valueTable = readWord(m_bytes, 16, bigEndian);
    const uint64_t hashSize = readWord(m_bytes, 20, bigEndian);
    const uint64_t hashTable = readWord(m_bytes, 24, bigEndian);
    // 64-bit sums cannot wrap for 32-bit fields, so these comparisons are exact.
    if (keyTable + count * 8 > fileSize || valueTable + count * 8 > fileSize) {
        setError(error, "string tables run past the end of the file");
        return false;
    }
    // The hash table is only checked against the file size; lookups never read it.
    if (hashSize != 0 && hashTable + hashSize * 4 > fileSize) {
        setError(error, "hash table runs past the end of the file");
        return false;
    }

    const char* text = reinterpret_cast<const char*>(m_bytes.data());
    auto stringAt = [&](uint64_t descriptor, std::string_view* out) {
        const uint64_t length = readWord(m_bytes, descriptor, bigEndian);
        const uint64_t offset = readWord(m_bytes, descriptor + 4, bigEndian);
        // Both words are below 2^32, so the sum fits in 64 bits and cannot wrap.
        if (offset + length > fileSize)
            return false;
        *out = std::string_view(text + offset, length);
        return true;
    };

    m_entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        std::string_view key, value;
        if (!stringAt(keyTable + i * 8, &key) || !stringAt(valueTable + i * 8, &value)) {
            setError(error, "entry " + std::to_string(i) + " points past the end of the file");
            // On failure no partial index is left behind.
            m_entries.clear();
            return false;
        }
        // The key keeps only its singular, so plural entries match by it; allForms keeps the full
        // value with its NULs.
        m_entries.push_back({firstString(key), firstString(value), value});
    }

    // adjacent_find stops at the first pair where a key is not below the next one, so equal
    // neighbours also count as unsorted. For keys "a", "a", the map is used and emplace keeps
    // index 0.
    m_sorted =
        std::adjacent_find(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return !(a.key < b.key);
        }) == m_entries.end();
    if (!m_sorted) {
        // Keep the first of duplicated keys, as a search from the start would find it.
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_byKey.emplace(m_entries[i].key, i);
    }
    // The empty key sorts first, so in a sorted catalogue the header is entry 0 when present.
    m_header = find({});
    return true;
}

const MoCatalogue::Entry* MoCatalogue::entry(std::string_view key) const
{
    if (m_sorted) {
        const auto it =
            std::lower_bound(m_entries.begin(), m_entries.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
        if (it != m_entries.end() && it->key == key)
            return &*it;
        return nullptr;
    }
    const auto it = m_byKey.find(key);
    if (it == m_byKey.end())
        return nullptr;
    return &m_entries[it->second];
}

std::optional<std::string_view> MoCatalogue::find(std::string_view key) const
{
    const Entry* e = entry(key);
    if (!e)
        return std::nullopt;
    return e->value;
}

std::vector<std::string_view> MoCatalogue::forms(std::string_view key) const
{
    std::vector<std::string_view> out;
    const Entry* e = entry(key);
    if (!e)
        return out;
    std::string_view rest = e->allForms;
    for (;;) {
        const std::size_t end = rest.find('\0');
        // For "one\0two" this gives "one" and "two"; a trailing NUL would add an empty last form.
        out.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            return out;
        rest.remove_prefix(end + 1);
    }
}

std::string MoCatalogue::translate(std::string_view key) const
{
    return std::string(find(key).value_or(key));
}

std::string_view MoCatalogue::header() const
{
    return m_header.value_or(std::string_view());
}

std::string_view MoCatalogue::headerField(std::string_view name) const
{
    std::string_view rest = header();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The name must be followed directly by ':' and the match is case-sensitive. The size test
        // keeps line[name.size()] in range. For example, "Language: de" with name "Language" gives
        // "de".
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            line[name.size()] == ':') {
            line.remove_prefix(name.size() + 1);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            return line;
        }
    }
    return {};
}

std::size_t MoCatalogue::size() const
{
    // The header entry is not counted.
    return m_entries.size() - (m_header ? 1 : 0);
}
