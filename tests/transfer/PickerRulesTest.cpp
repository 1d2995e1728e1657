/*
 * Checks PickerRules, the rules behind the file picker that need no window. The tests cover list
 * order, whether a typed car name can become a file name in the chosen folder under Posix or
 * Windows rules, how long that file name counts as, and UTF-8 validity. Each test is a table of
 * inputs with the answers expected for them.
 */
#include "dialogs/PickerRules.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PickerRules, ListOrderFoldsAToZOnlyAndPutsAPrefixFirst)
{
    // SortsAfter(a, b) answers whether a is listed after b. Only ASCII letters are folded, and
    // other bytes compare by value. So "02.01.2005" sorts before "31.12.2004" because '0' < '3',
    // whatever the dates are.
    struct Case
    {
        const char* a;
        const char* b;
        bool after;
    } cases[] = {
        {"golf", "Golf", false}, // equal once folded
        {"Golf", "golf", false},   {"audi", "Golf", false},
        {"Zafira", "golf", true},  {"Golf", "Golf IV", false}, // a prefix sorts first
        {"Golf IV", "Golf", true}, {"02.01.2005", "31.12.2004", false},
        {"_x", "Zx", true},      // '_' (0x5F) after 'Z' (0x5A)
        {"_x", "ax", true},      // folding never brings a letter past it
        {"\xc3\xa9", "z", true}, // accented letters by their code
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickerRules::SortsAfter(c.a, c.b), c.after) << c.a << " / " << c.b;
}

TEST(PickerRules, CarNamesMayNotBeEmptyLeaveTheFolderOrOutgrowIt)
{
    using V = PickerRules::CarNameVerdict;
    constexpr auto Posix = PickerRules::FileNameRules::Posix;
    // These are fine under Posix even though the Windows rules refuse "NUL" and "what?".
    for (const char* good : {"Golf", "Golf IV 1.6", "a.b", "..x", "a:b", "NUL", "what?"})
        EXPECT_EQ(PickerRules::CheckCarName(good, 255, Posix), V::Acceptable) << good;
    EXPECT_EQ(PickerRules::CheckCarName("", 255, Posix), V::Empty);
    using namespace std::literals;
    // Separators, the two dot names and an embedded zero byte each take the name outside the
    // chosen folder.
    for (std::string_view bad : {"."sv, ".."sv, "a/b"sv, "a\\b"sv, "/abs"sv, "../up"sv, "a\0b"sv})
        EXPECT_EQ(PickerRules::CheckCarName(bad, 255, Posix), V::LeavesFolder) << bad;
    // The limit counts bytes of the whole file name: 251 + ".md4" fills 255.
    EXPECT_EQ(PickerRules::CheckCarName(std::string(251, 'x'), 255, Posix), V::Acceptable);
    EXPECT_EQ(PickerRules::CheckCarName(std::string(252, 'x'), 255, Posix), V::TooLong);
    // 126 two-byte letters make 252 bytes, one more than the 251 left after ".md4". The Posix
    // limit counts bytes, not letters.
    std::string accented;
    for (int i = 0; i < 126; ++i)
        accented += "\xc5\xbc"; // 126 letters, 252 bytes
    EXPECT_EQ(PickerRules::CheckCarName(accented, 255, Posix), V::TooLong);
}

TEST(PickerRules, WindowsRefusesDrivesStreamsDevicesAndItsReservedCharacters)
{
    using V = PickerRules::CarNameVerdict;
    // The same checks under Windows rules: drive prefixes and colons leave the folder, while
    // device names, with or without an extension or trailing spaces, are NotAllowed along with the
    // reserved characters.
    constexpr auto Windows = PickerRules::FileNameRules::Windows;
    using namespace std::literals;
    struct Case
    {
        std::string_view name;
        V verdict;
    } cases[] = {
        {"Golf IV"sv, V::Acceptable},
        {"\xc5\xbb\xc3\xb3\xc5\x82w"sv, V::Acceptable}, // Polish letters
        {"CONSOLE"sv, V::Acceptable},                      // only the device names themselves
        {"COM0"sv, V::Acceptable},
        {"a/b"sv, V::LeavesFolder},
        {"a\\b"sv, V::LeavesFolder},
        {"C:Golf"sv, V::LeavesFolder}, // relative to drive C's folder, not the chosen one
        {"Golf:stream"sv, V::LeavesFolder},
        {"NUL"sv, V::NotAllowed},
        {"con"sv, V::NotAllowed},
        {"Com7"sv, V::NotAllowed},
        {"LPT1.old"sv, V::NotAllowed},
        {"AUX  "sv, V::NotAllowed},
        {"what?"sv, V::NotAllowed},
        {"a*b"sv, V::NotAllowed},
        {"a\"b"sv, V::NotAllowed},
        {"a|b"sv, V::NotAllowed},
        {"a<b>"sv, V::NotAllowed},
        {"tab\there"sv, V::NotAllowed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickerRules::CheckCarName(c.name, 255, Windows), c.verdict) << c.name;

    // Windows counts UTF-16 units: 251 Polish letters (502 bytes) + ".md4" fill 255, and a
    // character past U+FFFF takes two.
    std::string accented;
    for (int i = 0; i < 251; ++i)
        accented += "\xc5\xbc";
    EXPECT_EQ(PickerRules::FileNameLength(accented, Windows), 251u);
    // The same 502 bytes that Posix would reject fit here, because each of these letters is a
    // single UTF-16 unit.
    EXPECT_EQ(PickerRules::CheckCarName(accented, 255, Windows), V::Acceptable);
    EXPECT_EQ(PickerRules::CheckCarName(accented + "x", 255, Windows), V::TooLong);
    EXPECT_EQ(PickerRules::FileNameLength("a\xf0\x9f\x98\x80", Windows), 3u);
}

TEST(PickerRules, OnlyWellFormedUtf8IsTextForAName)
{
    using namespace std::literals;
    // The empty string counts as valid UTF-8.
    for (std::string_view good :
         {"Golf"sv, "\xc5\xbc\xc3\xb3\xc5\x82w"sv, "\xe2\x82\xac"sv, "\xf0\x9f\x98\x80"sv, ""sv})
        EXPECT_TRUE(PickerRules::IsValidUtf8(good));
    // Refused inputs: a stray 0xFF, a lead byte with no continuation, an overlong form, an encoded
    // surrogate, a code point above U+10FFFF, a cut three-byte sequence and a lone continuation
    // byte.
    for (std::string_view bad :
         {"Bad\xff"sv, "\xc5"sv, "\xc0\xaf"sv /* overlong '/' */, "\xed\xa0\x80"sv /* surrogate */,
          "\xf4\x90\x80\x80"sv, "\xe2\x82"sv, "a\x80"sv})
        EXPECT_FALSE(PickerRules::IsValidUtf8(bad)) << bad;
}

} // namespace
