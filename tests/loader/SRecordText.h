#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One S-record line of type `type` ('0'..'9') with a correct count and checksum, without a
// line end: test texts are built from these so that only the fault a case means is in them.
inline std::string Record(char type, uint32_t address, const std::vector<uint8_t>& data)
{
    const int addressBytes = (type == '2' || type == '6' || type == '8') ? 3
                             : (type == '3' || type == '7')              ? 4
                                                                         : 2;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<uint8_t>(~sum));
    std::string line = {'S', type};
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
    }
    return line;
}
