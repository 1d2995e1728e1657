#include "calibration/MapEdit.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

using MapEdit::Mode;

TEST(MapEdit, ParseAcceptsSignedWholeNumbersOnly)
{
    EXPECT_EQ(MapEdit::ParseValue("0"), 0);
    EXPECT_EQ(MapEdit::ParseValue("9999"), 9999);
    EXPECT_EQ(MapEdit::ParseValue("-12"), -12);
    EXPECT_EQ(MapEdit::ParseValue("+7"), 7);
    for (const char* bad : {"", "-", "1a", " 5", "5 ", "1.5", "99999999999"})
        EXPECT_FALSE(MapEdit::ParseValue(bad)) << bad;
}

TEST(MapEdit, CellsStayBetweenZeroAndTheSixteenBitMaximum)
{
    struct Case
    {
        uint16_t cell;
        Mode mode;
        int32_t value;
        uint16_t result;
    };
    const Case cases[] = {
        {100, Mode::Add, 5, 105},        {100, Mode::Add, -150, 0},
        {65000, Mode::Add, 9999, 65535}, // never wraps round to a small value
        {65535, Mode::Add, 1, 65535},    {100, Mode::Absolute, 0, 0},
        {100, Mode::Absolute, -3, 0},    {100, Mode::Absolute, 70000, 65535},
        {7, Mode::Absolute, 250, 250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapEdit::EditedCell(c.cell, c.mode, c.value), c.result)
            << c.cell << " " << c.value;
}

TEST(MapEdit, OnlyTheRectangleChangesAndBoundsAreClipped)
{
    std::array<uint16_t, 90> map{};
    map.fill(100);
    MapEdit::Apply(map.data(), {0, 1, 1, 2}, Mode::Add, 5);
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(map[6 * r + c], (r >= 1 && r <= 2 && c <= 1) ? 105 : 100) << r << "," << c;

    map.fill(100);
    MapEdit::Apply(map.data(), {4, 13, 9, 20}, Mode::Absolute, 1);
    EXPECT_EQ(std::count(map.begin(), map.end(), 1), 4);
    EXPECT_EQ(map[89], 1);
}

} // namespace
