/*
 * Checks that the text is only digits, with blanks allowed around them, and that the number lies
 * within [min, max].
 */
#include "shell/WholeSeconds.h"

std::optional<int> ParseWholeSeconds(std::string_view text, int min, int max)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checking against max as each digit is added stops the value before long long could
        // overflow on a long run of digits.
        if (value > max)
            return std::nullopt;
    }
    if (value < min)
        return std::nullopt;
    return int(value);
}
