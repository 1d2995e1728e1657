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

    // A data record, or nothing for any other line, for records without data and for
    // damaged records. Upper or lower case hex; the checksum is not read.
    static std::optional<SRecord> Parse(std::string_view line);

    // True for a line that starts as an S1 or S2 record but cannot be read whole: shorter
    // than its count asks for, or with a character that is not a hex digit among its count,
    // address, data and checksum digits.
    static bool Damaged(std::string_view line);
};
