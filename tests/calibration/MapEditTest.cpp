/*
 * Checks that the map value parser takes only an optionally signed run of digits, refusing empty
 * text, a lone sign, letters, spaces, decimals and an eleven-digit number.
 */
#include "calibration/MapEdit.h"

#include <gtest/gtest.h>

namespace {

TEST(MapEdit, ParseAcceptsSignedWholeNumbersOnly)
{
    EXPECT_EQ(MapEdit::ParseValue("0"), 0);
    EXPECT_EQ(MapEdit::ParseValue("9999"), 9999);
    EXPECT_EQ(MapEdit::ParseValue("-12"), -12);
    EXPECT_EQ(MapEdit::ParseValue("+7"), 7);
    for (const char* bad : {"", "-", "1a", " 5", "5 ", "1.5", "99999999999"})
        EXPECT_FALSE(MapEdit::ParseValue(bad)) << bad;
}

} // namespace
