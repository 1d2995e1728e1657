/*
 * Parses a typed cell value as a signed whole number, accumulating digits in 64 bits and refusing
 * anything outside the int32 range.
 */
#include "calibration/MapEdit.h"

#include <limits>

namespace MapEdit {

std::optional<int32_t> ParseValue(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping one past INT32_MAX keeps the 64-bit sum from overflowing and still lets
        // "-2147483648" through.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace MapEdit
