#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// One S1 or S2 data record of a firmware text. Fixed storage: a count byte allows at most
// 252 data bytes.
struct SRecord
{
    static constexpr size_t MaxData = 256;

    uint32_t address = 0;
    size_t length = 0;
    std::array<uint8_t, MaxData> data{};

    // A data record, or nothing for any other line and for records without data. Upper or
    // lower case hex; any other character counts as the digit 0; the checksum is not read.
    static std::optional<SRecord> Parse(std::string_view line);
};
