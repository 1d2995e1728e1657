#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes small .mo files for tests, in the entry order given (so unsorted tables and
// either byte order can be made), without a hash table.
inline std::vector<uint8_t> BuildMo(const std::vector<std::pair<std::string, std::string>>& entries,
                                    bool bigEndian = false)
{
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        if (bigEndian)
            out.insert(out.end(), {b[3], b[2], b[1], b[0]});
        else
            out.insert(out.end(), {b[0], b[1], b[2], b[3]});
    };
    const uint32_t n = uint32_t(entries.size());
    const uint32_t keyTable = 28, valueTable = keyTable + 8 * n;
    uint32_t strings = valueTable + 8 * n;
    word(0x950412de);
    word(0);
    word(n);
    word(keyTable);
    word(valueTable);
    word(0);
    word(strings);
    std::string pool;
    std::vector<uint32_t> keyAt, valueAt;
    for (const auto& [key, value] : entries) {
        keyAt.push_back(strings + uint32_t(pool.size()));
        pool += key;
        pool += '\0';
    }
    for (const auto& [key, value] : entries) {
        valueAt.push_back(strings + uint32_t(pool.size()));
        pool += value;
        pool += '\0';
    }
    for (uint32_t i = 0; i < n; ++i) {
        word(uint32_t(entries[i].first.size()));
        word(keyAt[i]);
    }
    for (uint32_t i = 0; i < n; ++i) {
        word(uint32_t(entries[i].second.size()));
        word(valueAt[i]);
    }
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
}

// Overwrites one 32-bit little-endian word of a built file.
inline void PatchWord(std::vector<uint8_t>& mo, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        mo[at + i] = uint8_t(v >> (8 * i));
}
