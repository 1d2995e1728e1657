#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Why a deciphered firmware text is not programmed.
enum class FirmwareFault
{
    None,
    NoDataRecord,
    RecordAfterEmptyLine,
    DamagedRecord,
    LineTooLong,
};

struct FirmwareCheck
{
    FirmwareFault fault = FirmwareFault::None;
    // 1-based line of the fault; 0 when it concerns the whole text.
    size_t line = 0;

    bool Accepted() const { return fault == FirmwareFault::None; }
};

// Reads the whole text as a run would, before anything reaches the ECU, and refuses one
// that would program nothing, only part of itself (data records after the empty line that
// ends a run), or damaged bytes (a record line with a character that is not a hex digit
// among its digits, shorter than its count, or longer than a record can be). The record
// checksum is not checked. One routine for the loader and the firmware file tool.
FirmwareCheck CheckFirmwareText(std::span<const uint8_t> text);
