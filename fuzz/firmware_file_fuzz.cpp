// A firmware file through deciphering and the check of its S-records, as the loader and the
// firmware file tool take it. The first byte chooses what the rest is: even, the file's
// bytes as they are; odd, a firmware text the target enciphers first (and must get back
// unchanged when it is accepted), so the fuzzer also reaches the record check.

#include "FuzzSupport.h"
#include "loader/BootLoaderProtocol.h"
#include "loader/FirmwareFile.h"
#include "loader/FirmwareText.h"
#include "loader/LoaderSettings.h"
#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The text's lines without their line ends, as the check splits them.
std::vector<std::string_view> linesOf(std::span<const uint8_t> text)
{
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < all.size();) {
        const size_t end = std::min(all.find('\n', at), all.size());
        std::string_view line = all.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// An accepted text is well-formed records throughout, read by the run exactly as checked,
// with data to program; a refusal names a line that is at fault after lines that are not.
void CheckRecords(std::span<const uint8_t> text)
{
    const FirmwareCheck check = CheckFirmwareText(text);
    const std::vector<std::string_view> lines = linesOf(text);
    size_t records = lines.size();
    while (records > 0 && lines[records - 1].empty())
        --records;

    if (check.Accepted()) {
        SRecordReader reader(text);
        bool anyData = false;
        for (size_t i = 0; i < records; ++i) {
            OX_FUZZ_CHECK(SRecord::Check(lines[i]) == RecordFault::None);
            // The run's reader drops nothing from an accepted line.
            OX_FUZZ_CHECK(reader.NextLine() == lines[i]);
            OX_FUZZ_CHECK(!reader.LineTooLong());
            const std::optional<SRecord> record = SRecord::Parse(lines[i]);
            OX_FUZZ_CHECK(record.has_value() == SRecord::HoldsData(lines[i]));
            if (!record)
                continue;
            anyData = true;
            OX_FUZZ_CHECK(record->length >= 1 && record->length <= 252);
            OX_FUZZ_CHECK(record->address <= (lines[i][1] == '2' ? 0xFFFFFFu : 0xFFFFu));
            // Within the flash and one page, as the boot loader programs it.
            const uint32_t last = record->address + static_cast<uint32_t>(record->length) - 1;
            OX_FUZZ_CHECK(record->address >= BootLoaderProtocol::FlashFirst &&
                          last <= BootLoaderProtocol::FlashLast);
            OX_FUZZ_CHECK(record->address / BootLoaderProtocol::PageSize ==
                          last / BootLoaderProtocol::PageSize);
        }
        OX_FUZZ_CHECK(anyData);
        // What follows the records ends the run and holds nothing.
        OX_FUZZ_CHECK(reader.NextLine().empty());
        return;
    }

    if (check.fault == FirmwareFault::NoDataRecord) {
        OX_FUZZ_CHECK(check.line == 0);
        for (size_t i = 0; i < records; ++i) {
            OX_FUZZ_CHECK(SRecord::Check(lines[i]) == RecordFault::None);
            OX_FUZZ_CHECK(!SRecord::HoldsData(lines[i]));
        }
        return;
    }
    OX_FUZZ_CHECK(check.line >= 1 && check.line <= records);
    const std::string_view named = lines[check.line - 1];
    const bool placeFault = check.fault == FirmwareFault::CrossesPage ||
                            check.fault == FirmwareFault::OutsideFlash ||
                            check.fault == FirmwareFault::Overlap;
    if (check.fault == FirmwareFault::EmptyLine)
        OX_FUZZ_CHECK(named.empty());
    else if (placeFault)
        OX_FUZZ_CHECK(SRecord::Check(named) == RecordFault::None && SRecord::HoldsData(named));
    else
        OX_FUZZ_CHECK(!named.empty() && SRecord::Check(named) != RecordFault::None);
    for (size_t i = 0; i + 1 < check.line; ++i)
        OX_FUZZ_CHECK(SRecord::Check(lines[i]) == RecordFault::None);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const LoaderSettings settings;
    const TMemoryStream body(data + 1, data + size);
    TMemoryStream ciphered;
    if (data[0] & 1) {
        TBlowfish encoder;
        KeyFirmwareCipher(encoder, settings);
        encoder.EncStream(body, ciphered);
        encoder.Burn();
    } else {
        ciphered = body;
    }

    TMemoryStream plain;
    const FirmwareOpening opening = OpenFirmware(ciphered, settings, plain);
    if (data[0] & 1) {
        CheckRecords(body);
        // What the firmware tool enciphers, the loader opens unchanged, or refuses alike.
        const bool accepted = !body.empty() && CheckFirmwareText(body).Accepted();
        OX_FUZZ_CHECK(opening.Ok() == accepted);
        if (accepted)
            OX_FUZZ_CHECK(plain == body);
        TMemoryStream sealed;
        OX_FUZZ_CHECK(SealFirmware(body, settings, sealed).Accepted() == accepted);
        OX_FUZZ_CHECK(sealed.empty() != accepted);
    }
    if (!opening.Ok()) {
        OX_FUZZ_CHECK(plain.empty());
        return 0;
    }
    CheckRecords(plain);
    return 0;
}
