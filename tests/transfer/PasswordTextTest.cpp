#include "transfer/PasswordText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PasswordText, PrintableAsciiIsTakenByteForByteAndPadded)
{
    const auto field = PasswordText::Encode(U"A z~ 9!");
    ASSERT_TRUE(field);
    EXPECT_EQ(std::string(field->data(), field->size()), std::string("A z~ 9!\0", 8));
    const auto full = PasswordText::Encode(U" !~}0aZ\\");
    ASSERT_TRUE(full) << "the ends of the range and the backslash are allowed";
    EXPECT_EQ(std::string(full->data(), 8), " !~}0aZ\\");
}

TEST(PasswordText, CharactersWithoutAByteOfTheirOwnAreRefusedNeverMapped)
{
    struct Case
    {
        std::u32string typed;
        size_t firstRefused;
    } cases[] = {
        {U"żżżżżżżż", 0},    // outside Latin-1
        {U"ąąąąąąąą", 0},    // would have become the same bytes as the line above
        {U"abcé", 3},        // Latin-1, yet not one byte every side agrees on
        {U"ab\tc", 2},       // control characters
        {U"ab\u007f", 2},    // DEL
        {U"x\U0001F600", 1}, // beyond the basic plane
        {std::u32string(U"a\0b", 3), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordText::FirstRefused(c.typed), c.firstRefused);
        EXPECT_FALSE(PasswordText::Encode(c.typed));
    }
    EXPECT_EQ(PasswordText::FirstRefused(U"Abc 123~"), std::u32string::npos);
}

TEST(PasswordText, MoreThanEightCharactersIsNoPassword)
{
    EXPECT_TRUE(PasswordText::Encode(U"12345678"));
    EXPECT_FALSE(PasswordText::Encode(U"123456789"));
    const auto empty = PasswordText::Encode(U"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::string(empty->data(), 8), std::string(8, '\0'));
}

} // namespace
