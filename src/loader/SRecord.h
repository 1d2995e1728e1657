#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What is wrong with a line of a firmware text, as a record the loader handles.
enum class RecordFault
{
    None,
    // Not 'S', a digit and hex digits only (a blank, a stray or garbled character).
    NotARecord,
    // S3, S4, S7: addresses the loader cannot reach, or no defined meaning.
    UnhandledType,
    // Not exactly the digits its count asks for, or a count too small for its address.
    WrongLength,
    WrongChecksum,
};

// One S1 or S2 data record of a firmware text. Fixed storage: a count byte allows at most
// 252 data bytes.
struct SRecord
{
    static constexpr size_t MaxData = 256;

    uint32_t address = 0;
    size_t length = 0;
    std::array<uint8_t, MaxData> data{};

    // A data record, or nothing for any other line and for records without data. Reads the
    // fields of a line that Check accepts; other lines give nothing or unchecked fields.
    static std::optional<SRecord> Parse(std::string_view line);

    // Whether the line, without its line end, is exactly one well-formed record of a kind
    // the loader handles: S0 header, S1/S2 data, S5/S6 count, S8/S9 end, hex digits in
    // either case, with a correct checksum and nothing after it.
    static RecordFault Check(std::string_view line);

    // S1 or S2 with at least one data byte, in a line that Check accepts.
    static bool HoldsData(std::string_view line);
};
