/*
 * Checks ParseWholeSeconds with the range 1 to 32. Surrounding whitespace and leading zeros are
 * accepted. Fractions, signs, hex, inner spaces, empty or blank text, values outside the range and
 * a number too large for int all give no value.
 */
#include "shell/WholeSeconds.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeSeconds, OnlyAWholeNumberInRangeIsTaken)
{
    struct Case
    {
        const char* text;
        std::optional<int> seconds;
    } cases[] = {
        {"12", 12},   {" 32\t", 32}, {"1", 1},    {"007", 7},
        {"3.5", {}},  {"3,5", {}},   {"33", {}},  {"0", {}},
        {"a1b2", {}}, {"-4", {}},    {"+4", {}},  {"0x10", {}},
        {"1 2", {}},  {"", {}},      {"   ", {}}, {"99999999999999999999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWholeSeconds(c.text, 1, 32), c.seconds) << '"' << c.text << '"';
}

} // namespace
