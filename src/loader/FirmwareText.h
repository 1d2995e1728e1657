#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Why a deciphered firmware text is not programmed.
enum class FirmwareFault
{
    None,
    NoDataRecord,
    // An empty line with a record after it: a run would stop there.
    EmptyLine,
    NotARecord,
    UnhandledRecordType,
    WrongLength,
    WrongChecksum,
    // Well-formed records the boot loader cannot program as they stand: bytes past the end
    // of the record's 64 KiB page (the boot loader would wrap them to the page's start, the
    // top page to address 0), bytes outside its flash, or bytes an earlier record already
    // programs. Each names the record's line and an address.
    CrossesPage,
    OutsideFlash,
    Overlap,
};

struct FirmwareCheck
{
    FirmwareFault fault = FirmwareFault::None;
    // 1-based line of the fault; 0 when it concerns the whole text.
    size_t line = 0;
    // For the faults of a record's place: the record's address (for an overlap, the first
    // byte that an earlier record already programs).
    uint32_t address = 0;

    bool Accepted() const { return fault == FirmwareFault::None; }
};

// Reads the whole text before anything reaches the ECU and accepts it only when every line
// is a well-formed record the loader handles (see SRecord::Check), each data record lies
// within one page of the boot loader's flash without overlapping another, and at least one
// holds data, so that a run programs exactly what the text says or does not start. Lines end with
// LF or CRLF; the text may end with a line end or without one, and with empty lines. Any
// other byte (a blank, a control or high byte), an empty line before a record, an S3 record
// or a wrong checksum refuses the whole text at its first faulty line. One routine for the
// loader and the firmware file tool.
FirmwareCheck CheckFirmwareText(std::span<const uint8_t> text);
