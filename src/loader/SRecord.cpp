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

bool allHex(std::string_view digits)
{
    for (char c : digits)
        if (hexDigit(c) < 0)
            return false;
    return true;
}

// Address bytes of the record types the loader handles; 0 for the others.
size_t addressBytes(char type)
{
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
        return 2;
    case '2':
    case '6':
    case '8':
        return 3;
    default:
        return 0;
    }
}

bool isDataType(char type)
{
    return type == '1' || type == '2';
}

} // namespace

RecordFault SRecord::Check(std::string_view line)
{
    if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9')
        return RecordFault::NotARecord;
    const size_t address = addressBytes(line[1]);
    if (address == 0)
        return RecordFault::UnhandledType;
    if (!allHex(line.substr(2)))
        return RecordFault::NotARecord;
    if (line.size() < 4)
        return RecordFault::WrongLength;
    const size_t count = hexField(line, 2, 2);
    if (count < address + 1 || line.size() != 4 + 2 * count)
        return RecordFault::WrongLength;
    // The checksum is the ones' complement of the low byte of the sum of count, address
    // and data bytes; the checksum byte added makes the sum FF.
    uint32_t sum = 0;
    for (size_t at = 2; at < line.size(); at += 2)
        sum += hexField(line, at, 2);
    return (sum & 0xFF) == 0xFF ? RecordFault::None : RecordFault::WrongChecksum;
}

bool SRecord::HoldsData(std::string_view line)
{
    return line.size() >= 4 && isDataType(line[1]) &&
           hexField(line, 2, 2) > addressBytes(line[1]) + 1;
}

std::optional<SRecord> SRecord::Parse(std::string_view line)
{
    if (line.size() < 4 || line[0] != 'S' || !isDataType(line[1]) || !allHex(line.substr(2, 2)))
        return std::nullopt;
    const size_t count = hexField(line, 2, 2);
    const size_t addressDigits = 2 * addressBytes(line[1]);
    if (count <= addressDigits / 2 + 1 || line.size() < 4 + 2 * count ||
        !allHex(line.substr(4, 2 * count)))
        return std::nullopt;

    SRecord record;
    record.address = hexField(line, 4, addressDigits);
    record.length = count - addressDigits / 2 - 1;
    const size_t dataAt = 4 + addressDigits;
    for (size_t i = 0; i < record.length; ++i)
        record.data[i] = static_cast<uint8_t>(hexField(line, dataAt + 2 * i, 2));
    return record;
}
