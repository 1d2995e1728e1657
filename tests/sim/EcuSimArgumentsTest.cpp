/*
 * Tests EcuSimArguments: Parse must carry every option into the options, adapter or path fields,
 * and must refuse unusable values with a non-empty error. "--help" must set help, and HelpText
 * must state the same rules the parser and boot loader follow.
 */
#include "EcuSimArguments.h"

#include <gtest/gtest.h>

namespace {

TEST(EcuSimArguments, EveryOptionReachesTheSimulation)
{
    // "--late" takes two values, a probability (0.2) and a delay in milliseconds (300). Flags such
    // as "--locked", "--pace" and "--no-faults" take none.
    const auto a = EcuSimArguments::Parse({"--channels",  "8",
                                           "--firmware",  "10500",
                                           "--locked",    "--password",
                                           "abc",         "--errors",
                                           "3,17,105",    "--noise",
                                           "0.02",        "--drop",
                                           "0.1",         "--late",
                                           "0.2",         "300",
                                           "--pace",      "--seed",
                                           "9",           "--restart",
                                           "1500",        "--version-mismatch",
                                           "--link",      "/tmp/ecu",
                                           "--no-faults", "--write-log",
                                           "/tmp/w.log",  "--state-dump",
                                           "/tmp/s.txt",  "--serial",
                                           "700123"});
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.options.channels, 8);
    EXPECT_EQ(a.options.firmwareVersion, 10500u);
    EXPECT_TRUE(a.options.locked);
    EXPECT_EQ(a.options.password, "abc");
    EXPECT_EQ(a.options.errorCodes, (std::vector<uint8_t>{3, 17, 105}));
    EXPECT_DOUBLE_EQ(a.options.noise, 0.02);
    EXPECT_DOUBLE_EQ(a.options.dropProbability, 0.1);
    EXPECT_DOUBLE_EQ(a.options.lateProbability, 0.2);
    EXPECT_EQ(a.options.lateDelayMs, 300);
    EXPECT_TRUE(a.options.pacing);
    EXPECT_EQ(a.options.seed, 9u);
    EXPECT_EQ(a.options.restartMs, 1500);
    EXPECT_TRUE(a.options.versionMismatch);
    EXPECT_EQ(a.linkPath, "/tmp/ecu");
    EXPECT_FALSE(a.options.faults);
    EXPECT_EQ(a.writeLogPath, "/tmp/w.log");
    EXPECT_EQ(a.stateDumpPath, "/tmp/s.txt");
    EXPECT_EQ(a.options.serialNumber, 700123);

    // The adapter's seed is not given separately; it is expected to take the value of "--seed".
    const auto b = EcuSimArguments::Parse({"--adapter", "--adapter-stalls", "0.1", "--seed", "9"});
    ASSERT_EQ(b.error, "");
    EXPECT_TRUE(b.adapter.enabled);
    EXPECT_DOUBLE_EQ(b.adapter.stallProbability, 0.1);
    EXPECT_EQ(b.adapter.seed, 9u) << "the adapter follows the simulation's seed";
    // Without "--adapter" the adapter stays off.
    EXPECT_FALSE(a.adapter.enabled);
}

TEST(EcuSimArguments, UnusableValuesAreRefusedWithAMessage)
{
    // The refused cases are: channel counts other than 4 or 8, options missing their value, and
    // noise above 1 or not a number. They also include an empty item in the error list, an error
    // code of 300 (beyond what uint8_t holds), a 9-character password, "--late" with one value, a
    // negative firmware version, an unknown option, and serial numbers of 0, below 0, one past
    // INT_MAX or absent.
    const std::vector<std::vector<std::string>> bad = {
        {"--channels", "9"},  {"--channels"},       {"--channels", "1"},
        {"--channels", "6"},  {"--noise", "1.5"},   {"--noise", "x"},
        {"--errors", "3,,4"}, {"--errors", "300"},  {"--password", "123456789"},
        {"--late", "0.1"},    {"--firmware", "-1"}, {"--frobnicate"},
        {"--write-log"},      {"--state-dump"},     {"--adapter-stalls", "2"},
        {"--serial", "0"},    {"--serial", "-5"},   {"--serial", "2147483648"},
        {"--serial"},
    };
    for (const auto& args : bad)
        EXPECT_NE(EcuSimArguments::Parse(args).error, "") << args[0];
    EXPECT_TRUE(EcuSimArguments::Parse({"--help"}).help);
}

TEST(EcuSimArguments, HelpStatesTheRulesTheParserAndTheBootLoaderFollow)
{
    const std::string help = EcuSimArguments::HelpText();
    // The help line is matched word for word, so changing the help text means changing this test.
    EXPECT_NE(help.find("--channels N        injector channels, 4 or 8 (default 4)"),
              std::string::npos)
        << help;
    for (int channels : {4, 8})
        EXPECT_EQ(EcuSimArguments::Parse({"--channels", std::to_string(channels)}).error, "");
    // The refusal message for 2 names the same "4 or 8" the help text states.
    EXPECT_NE(EcuSimArguments::Parse({"--channels", "2"}).error.find("4 or 8"), std::string::npos);
    // Help must also describe the boot loader's return after 2 s of a quiet line.
    EXPECT_NE(help.find("returns to the application once the line has been quiet for 2 s"),
              std::string::npos)
        << help;
}

} // namespace
