#include "runs/PasswordText.h"

#include "runs/PasswordExchange.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

std::string bytes(const char (&field)[8])
{
    return std::string(field, 8);
}

// The one encoder, as the windows and the connection (typed text) and the simulator and
// ecu-sim (bytes of a command line) reach it: each refuses the same passwords, and both
// password fields of the block take the same bytes.
TEST(PasswordText, OneEncoderTakesUpToEightPrintableAsciiCharactersAndRefusesTheRest)
{
    struct Case
    {
        std::u32string typed;
        std::string utf8;
        std::optional<std::string> field;
    } cases[] = {
        {U"", "", std::string(8, '\0')},
        {U"abc", "abc", std::string("abc\0\0\0\0\0", 8)},
        {U"A z~ 9!", "A z~ 9!", std::string("A z~ 9!\0", 8)},
        {U" !~}0aZ\\", " !~}0aZ\\", " !~}0aZ\\"}, // the ends of the range, the backslash
        {U"12345678", "12345678", "12345678"},
        {U"123456789", "123456789", std::nullopt}, // once cut to eight, or sent as zeros
        {U"żżżżżżżż", "żżżżżżżż", std::nullopt},   // outside Latin-1
        {U"ąąąąąąąą", "ąąąąąąąą", std::nullopt},   // once the same bytes as the line above
        {U"abcé", "abcé", std::nullopt},           // Latin-1, yet no byte every side agrees on
        {U"ab\tc", "ab\tc", std::nullopt},         // a control character
        {U"ab\u007f", "ab\x7f", std::nullopt},     // DEL
        {U"x\U0001F600", "x\xF0\x9F\x98\x80", std::nullopt},
        {std::u32string(U"a\0b", 3), std::string("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const auto field = PasswordText::Encode(c.typed);
        ASSERT_EQ(field.has_value(), c.field.has_value());
        if (field)
            EXPECT_EQ(std::string(field->data(), field->size()), *c.field);
        EXPECT_EQ(PasswordText::Encode(std::string_view(c.utf8)), field) << "as bytes";

        CONTROLLER_BLOCK block{};
        std::memcpy(block.ECU_Password, "UNTOUCHD", 8);
        std::memcpy(block.ECU_New_Password, "UNTOUCHD", 8);
        EXPECT_EQ(PasswordExchange::FillPassword(block, c.typed), c.field.has_value());
        EXPECT_EQ(PasswordExchange::FillNewPassword(block, c.typed), c.field.has_value());
        const std::string expected = c.field.value_or("UNTOUCHD");
        EXPECT_EQ(bytes(block.ECU_Password), expected);
        EXPECT_EQ(bytes(block.ECU_New_Password), expected);
    }
}

TEST(PasswordText, FirstRefusedCharacterIsFound)
{
    EXPECT_EQ(PasswordText::FirstRefused(U"żżż"), 0u);
    EXPECT_EQ(PasswordText::FirstRefused(U"abcé"), 3u);
    EXPECT_EQ(PasswordText::FirstRefused(U"x\U0001F600"), 1u);
    EXPECT_EQ(PasswordText::FirstRefused(U"Abc 123~"), std::u32string::npos);
}

// The message names letters, digits and the space in words and lists every other allowed
// character: together they are exactly what the rule takes.
TEST(PasswordText, MessageNamesExactlyTheAllowedCharacters)
{
    const std::string signs = PasswordText::Signs();
    for (char32_t c = 0; c < 0x100; ++c) {
        const bool letterOrDigit =
            (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
        const bool listed = c > U' ' && c < 0x80 && signs.find(char(c)) != std::string::npos;
        EXPECT_EQ(PasswordText::IsAllowed(c), letterOrDigit || c == U' ' || listed) << int(c);
        if (letterOrDigit)
            EXPECT_FALSE(listed) << int(c);
    }
    EXPECT_EQ(signs.front(), '!');
    EXPECT_EQ(signs.back(), '~');
    const std::string message = PasswordText::Message();
    EXPECT_NE(message.find("at most 8 characters"), std::string::npos) << message;
    EXPECT_NE(message.find("signs:\n! \" # $ % &"), std::string::npos) << message;
    EXPECT_EQ(message.find('%' + std::string("1")), std::string::npos) << message;
}

} // namespace
