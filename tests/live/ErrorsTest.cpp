/*
 * Checks the error-code texts, the reader of the fixed-size error list and the operating-time
 * text. In the cases shown, a fault code has its own text and that code plus 100 adds "->Return to
 * OK". Code 200 stands alone, and every other code, negatives included, reads "Unknow error". The
 * list reader takes codes until the first zero or the two-hundredth code.
 */
#include "live/Errors.h"

#include "live/OperatingTime.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Errors, EachCodeHasItsOwnWholeTextAndTheRestReadUnknown)
{
    // Known codes sit beside unknown neighbours (8, 9, 11, 18, 29, 31, 109, 118), so a gap in the
    // text table shows up as a wrong text.
    const std::pair<int, std::string> cases[] = {
        {0, "No errors"},
        {1, "RPM sensor signal level"},
        {2, "Reducer temperature sensor malfunction"},
        {7, "MAP sensor signal level too high"},
        {8, "Unknow error"},
        {9, "Unknow error"},
        {11, "Unknow error"},
        {12, "TPS sensor signal level too low"},
        {17, "Power voltage too high"},
        {18, "Unknow error"},
        {29, "Unknow error"},
        {30, "Gas pressure too low"},
        {31, "Unknow error"},
        {100, "Unknow error"},
        {101, "RPM sensor signal level->Return to OK"},
        {109, "Unknow error"},
        {113, "TPS sensor signal level too high->Return to OK"},
        {118, "Unknow error"},
        {130, "Gas pressure too low->Return to OK"},
        {131, "Unknow error"},
        {200, "Unauthorized access"},
        {201, "Unknow error"},
        {255, "Unknow error"},
        {-1, "Unknow error"},
        {1000, "Unknow error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ERRORS::GetErrorDescription(code), text) << "code " << code;

    // Every fault with a text has its own returned-to-normal entry, and nothing else does.
    for (int code = 1; code <= 30; ++code) {
        // Code 7 gives "MAP sensor signal level too high", so 107 must give that text plus
        // "->Return to OK". Code 8 is unknown, so 108 must be unknown too.
        const std::string fault = ERRORS::GetErrorDescription(code);
        const std::string returned = ERRORS::GetErrorDescription(code + 100);
        if (fault == "Unknow error")
            EXPECT_EQ(returned, "Unknow error") << code;
        else
            EXPECT_EQ(returned, fault + "->Return to OK") << code;
    }
}

// Copies what ListedCodes yields into a vector, so it compares against a literal list and prints
// on failure.
std::vector<uint8_t> read(const std::array<uint8_t, ERRORS::ListSize>& list)
{
    const auto codes = ERRORS::ListedCodes(list);
    return {codes.begin(), codes.end()};
}

TEST(Errors, ListReaderStopsAtTheFirstZeroOrAfterTwoHundredCodes)
{
    // Value-initialised to all zeros, so the first byte already ends the list.
    std::array<uint8_t, ERRORS::ListSize> list{};
    EXPECT_TRUE(read(list).empty()) << "an empty list lists nothing, not even 'No errors'";

    list.fill(0);
    // list[3] stays zero and ends the list after these three codes.
    list[0] = 3;
    list[1] = 105;
    list[2] = 200;
    list[4] = 17; // after the end: never read
    EXPECT_EQ(read(list), (std::vector<uint8_t>{3, 105, 200}));

    // A full list has no terminator.
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<uint8_t>(1 + i % 255);
    // Slot i holds 1 + i % 255, so none of the first 255 slots is zero and only the cap can end
    // the read; a last code of 200 shows slot 199 was the last one read.
    const std::vector<uint8_t> full = read(list);
    ASSERT_EQ(full.size(), 200u);
    EXPECT_EQ(full.front(), 1);
    EXPECT_EQ(full.back(), 200);
}

TEST(OperatingTime, DaysHoursAndMinutesWithAtLeastTwoDigits)
{
    // A day is 1440 minutes: 1995 is 1 day and 555 minutes, that is 9 h 15 min. 150000 is 104 days
    // and 240 minutes, and the day count grows past two digits.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "00 / 00:00"},
        {59, "00 / 00:59"},
        {60, "00 / 01:00"},
        {1439, "00 / 23:59"},
        {1440, "01 / 00:00"},
        {1995, "01 / 09:15"},
        {150000, "104 / 04:00"},
        {2147483647, "1491308 / 02:07"},
        // A negative count is shown as the ECU's signed value divides, truncating.
        {-1, "00 / 00:-01"},
        {-1995, "-01 / -09:-15"},
    };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(FormatOperatingTime(minutes), text) << minutes << " minutes";
}

} // namespace
