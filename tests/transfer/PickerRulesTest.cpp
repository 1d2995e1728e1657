#include "dialogs/PickerRules.h"

#include <gtest/gtest.h>

namespace {

TEST(PickerRules, ListOrderFoldsAToZOnlyAndPutsAPrefixFirst)
{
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

TEST(PickerRules, CarNamesMayNotBeEmptyOrLeaveTheFolder)
{
    for (const char* good : {"Golf", "Golf IV 1.6", "a.b", "..x"})
        EXPECT_TRUE(PickerRules::CarNameAcceptable(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs"})
        EXPECT_FALSE(PickerRules::CarNameAcceptable(bad)) << bad;
}

} // namespace
