#include "loader/SRecord.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// `digits` characters from 0-based position `at`, as one number; the caller has checked
// that they are hex digits.
uint32_t hexField(std::string_view line, size_t at, size_t digits)
{
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = (value << 4) | static_cast<uint32_t>(hexDigit(line[at + i]));
    return value;
}

bool startsAsDataRecord(std::string_view line)
{
    return line.size() >= 2 && line[0] == 'S' && (line[1] == '1' || line[1] == '2');
}

} // namespace

bool SRecord::Damaged(std::string_view line)
{
    if (!startsAsDataRecord(line))
        return false;
    if (line.size() < 4 || hexDigit(line[2]) < 0 || hexDigit(line[3]) < 0)
        return true;
    const size_t end = 4 + 2 * hexField(line, 2, 2);
    if (line.size() < end)
        return true;
    for (size_t i = 4; i < end; ++i)
        if (hexDigit(line[i]) < 0)
            return true;
    return false;
}

std::optional<SRecord> SRecord::Parse(std::string_view line)
{
    if (line.size() <= 8 || !startsAsDataRecord(line) || Damaged(line))
        return std::nullopt;
    const size_t count = hexField(line, 2, 2);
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
