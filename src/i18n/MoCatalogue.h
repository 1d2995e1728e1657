#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A GNU gettext .mo message catalogue held in memory. Every offset and length in the file
// is checked when it is loaded, so a damaged file is refused instead of being read past
// its end; after loading, lookups only touch validated ranges.
class MoCatalogue
{
public:
    // Refuses (nullopt, with a reason in `error`) anything that is not a sound .mo file.
    static std::optional<MoCatalogue> fromBytes(std::span<const uint8_t> bytes,
                                                std::string* error = nullptr);

    // Move only: the index points into the owned bytes.
    MoCatalogue(MoCatalogue&&) noexcept = default;
    MoCatalogue& operator=(MoCatalogue&&) noexcept = default;
    MoCatalogue(const MoCatalogue&) = delete;
    MoCatalogue& operator=(const MoCatalogue&) = delete;
    static std::optional<MoCatalogue> fromFile(const std::string& path,
                                               std::string* error = nullptr);

    // Exact match: blanks and line breaks count. Plural entries match by their singular.
    std::optional<std::string_view> find(std::string_view key) const;
    // Every form of a plural entry, or the one text of an ordinary entry; empty when absent.
    std::vector<std::string_view> forms(std::string_view key) const;
    // The translation, or the key itself when the catalogue has none.
    std::string translate(std::string_view key) const;

    // The entry with the empty key.
    std::string_view header() const;
    // Value of one "Name: value" line of the header; empty when absent.
    std::string_view headerField(std::string_view name) const;
    // Entries besides the header.
    std::size_t size() const;

private:
    struct Entry
    {
        std::string_view key;
        std::string_view value;
        std::string_view allForms; // "one\0few\0many" for a plural entry, else the value
    };
    const Entry* entry(std::string_view key) const;

    MoCatalogue() = default;
    bool index(std::string* error);

    // The string views in m_entries point into this buffer. A vector's heap block does
    // not move when the catalogue is moved, so the views stay valid.
    std::vector<uint8_t> m_bytes;
    std::vector<Entry> m_entries;
    bool m_sorted = true;
    std::unordered_map<std::string_view, std::size_t> m_byKey;
    std::optional<std::string_view> m_header;
};
