#include "loader/SRecord.h"

namespace {

unsigned hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return 0;
}

// `digits` characters from 0-based position `at`, as one number.
uint32_t hexField(std::string_view line, size_t at, size_t digits)
{
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = (value << 4) | hexDigit(line[at + i]);
    return value;
}

} // namespace

std::optional<SRecord> SRecord::Parse(std::string_view line)
{
    if (line.size() <= 8 || line[0] != 'S' || (line[1] != '1' && line[1] != '2'))
        return std::nullopt;
    const size_t count = hexField(line, 2, 2);
    if (line.size() < 4 + 2 * count)
        return std::nullopt;
    const bool s2 = line[1] == '2';
    const size_t addressDigits = s2 ? 6 : 4;
    const int length = static_cast<int>(count) - (s2 ? 4 : 3);
    if (length <= 0)
        return std::nullopt;

    SRecord record;
    record.address = hexField(line, 4, addressDigits);
    record.length = static_cast<size_t>(length);
    const size_t dataAt = 4 + addressDigits;
    for (size_t i = 0; i < record.length; ++i)
        record.data[i] = static_cast<uint8_t>(hexField(line, dataAt + 2 * i, 2));
    return record;
}
