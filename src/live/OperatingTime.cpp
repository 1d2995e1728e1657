#include "live/OperatingTime.h"

namespace {

// Like a "00" number pattern: at least two digits, a minus sign in front when negative.
std::string twoDigits(int32_t value)
{
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -static_cast<int64_t>(value) : value);
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

} // namespace

std::string FormatOperatingTime(int32_t minutes)
{
    // Truncating division, as the ECU's signed count is shown.
    const int32_t days = minutes / 1440;
    const int32_t rest = minutes % 1440;
    return twoDigits(days) + " / " + twoDigits(rest / 60) + ":" + twoDigits(rest % 60);
}
