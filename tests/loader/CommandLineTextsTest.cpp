#include "loader/LoaderCommandLine.h"
#include "loader/LoaderTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct CommandLineCase
{
    std::vector<std::string> arguments;
    bool windows;
    bool applied;
    int mode;
    std::string port;
    std::string file;
    std::string bad;
};

} // namespace

TEST(LoaderCommandLine, ModePortAndFileAppliedOnlyFromTwoArguments)
{
    const CommandLineCase cases[] = {
        {{}, false, false, 0, "", "", ""},
        {{"2"}, false, false, 0, "", "", ""},
        {{"0", "3"}, true, true, 0, "COM3", "", ""},
        {{"0", "3"}, false, true, 0, "/dev/ttyS2", "", ""},
        {{"2", "/dev/pts/5", "/tmp/fw 1.cp4"}, false, true, 2, "/dev/pts/5", "/tmp/fw 1.cp4", ""},
        {{"3", "ttyUSB0", "a.cp4", "extra"}, false, true, 3, "ttyUSB0", "a.cp4", ""},
        {{"+1", "COM12"}, true, true, 1, "COM12", "", ""},
        {{"x", "3"}, false, false, 0, "", "", "x"},
        {{"2.5", "3"}, false, false, 0, "", "", "2.5"},
        {{"99999999999", "3"}, false, false, 0, "", "", "99999999999"},
        {{"1", "0"}, false, false, 0, "", "", "0"},
        {{"1", ""}, false, false, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto line = LoaderCommandLine::Parse(c.arguments, c.windows);
        EXPECT_EQ(line.applied, c.applied);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.portName, c.port);
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.badArgument, c.bad);
    }
}

TEST(LoaderTexts, LanguageFromSetupValueFallsBackToEnglish)
{
    EXPECT_EQ(LoaderTexts::FromSetupValue("pl"), LoaderTexts::Polish);
    EXPECT_EQ(LoaderTexts::FromSetupValue("en"), LoaderTexts::English);
    EXPECT_EQ(LoaderTexts::FromSetupValue("de"), LoaderTexts::English);
    EXPECT_EQ(LoaderTexts::FromSetupValue(""), LoaderTexts::English);
}

TEST(LoaderTexts, MessageTableHasBothLanguagesAndIgnoresBadIndex)
{
    EXPECT_STREQ(LoaderTexts::Message(LoaderTexts::English, MessageSuccess), "Programming success");
    EXPECT_STREQ(LoaderTexts::Message(LoaderTexts::Polish, MessageFileFailed),
                 "Błąd odczytu pliku");
    for (int i = 0; i < MessageCount; ++i)
        EXPECT_STRNE(LoaderTexts::Message(LoaderTexts::Polish, i), "") << i;
    EXPECT_STREQ(LoaderTexts::Message(LoaderTexts::English, MessageCount), "");
    EXPECT_STREQ(LoaderTexts::Message(LoaderTexts::English, -1), "");
}
