// A firmware file through deciphering and the reading of its S-records, as the loader and
// the firmware file tool take it. The first byte chooses what the rest is: even, the file's
// bytes as they are; odd, a firmware text the target enciphers first (and must get back
// unchanged), so the fuzzer also reaches the S-record reading.

#include "FuzzSupport.h"
#include "loader/FirmwareFile.h"
#include "loader/FirmwareText.h"
#include "loader/LoaderSettings.h"
#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

namespace {

void ReadRecords(std::span<const uint8_t> text)
{
    const FirmwareCheck check = CheckFirmwareText(text);
    bool anyData = false;
    SRecordReader reader(text);
    while (!reader.AtEnd()) {
        const size_t at = reader.Position();
        const std::string_view line = reader.NextLine();
        OX_FUZZ_CHECK(reader.Position() > at);
        OX_FUZZ_CHECK(line.size() <= SRecordReader::MaxLine);
        for (char c : line)
            OX_FUZZ_CHECK(static_cast<uint8_t>(c) > 13 && static_cast<uint8_t>(c) < 128);
        const std::optional<SRecord> record = SRecord::Parse(line);
        if (!record)
            continue;
        anyData = true;
        OX_FUZZ_CHECK(!SRecord::Damaged(line));
        OX_FUZZ_CHECK(record->length >= 1 && record->length <= 252);
        OX_FUZZ_CHECK(record->address <= (line[1] == '2' ? 0xFFFFFFu : 0xFFFFu));
    }
    // An accepted text has data to program.
    if (check.Accepted())
        OX_FUZZ_CHECK(anyData);
    if (check.fault == FirmwareFault::NoDataRecord)
        OX_FUZZ_CHECK(!anyData);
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

    TBlowfish decoder;
    KeyFirmwareCipher(decoder, settings);
    TMemoryStream plain;
    const bool deciphered = DecipherFirmware(decoder, ciphered, plain);
    if (data[0] & 1) {
        // What the firmware tool enciphers, the loader deciphers unchanged.
        OX_FUZZ_CHECK(deciphered == !body.empty());
        OX_FUZZ_CHECK(plain == body);
    }
    if (!deciphered) {
        OX_FUZZ_CHECK(plain.empty());
        return 0;
    }
    ReadRecords(plain);
    return 0;
}
