/*
 * Checks LoaderCommandLine::Parse and LoaderTexts against fixed tables. Parse turns the argument
 * list and a platform flag into a request, together with a mode, a port, a file and the argument
 * it could not use. LoaderTexts picks a language from a setup value and gives message texts, their
 * keys, and refusal sentences built from a fault, a line and an address. The texts are compared
 * character for character, so any change of wording must be made here as well.
 */
#include "loader/LoaderCommandLine.h"
#include "loader/LoaderTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Request = LoaderCommandLine::Request;

struct CommandLineCase
{
    std::vector<std::string> arguments;
    // Picks the port spelling: port number 3 is expected as COM3 when true and as /dev/ttyS2 when
    // false, one below the number; names such as ttyUSB0 or COM12 pass unchanged.
    bool windows;
    Request request;
    bool applied;
    int mode;
    std::string port;
    std::string file;
    // The argument named as unusable. It is empty when there is none, and also for the empty port
    // in {"1", ""}, where only request shows the refusal.
    std::string bad;
};

} // namespace

TEST(LoaderCommandLine, ModePortAndFileAppliedOnlyFromTwoArguments)
{
    // Fewer than two arguments apply nothing; a third becomes the file and a fourth is ignored.
    // "+1" reads as mode 1, but "-1" is refused as a mode rather than taken as an option like
    // "-x". "x", "2.5" and "99999999999" are refused as the mode itself, and port 0 is refused.
    const CommandLineCase cases[] = {
        {{}, false, Request::Window, false, 0, "", "", ""},
        {{"2"}, false, Request::Window, false, 0, "", "", ""},
        {{"0", "3"}, true, Request::Window, true, 0, "COM3", "", ""},
        {{"0", "3"}, false, Request::Window, true, 0, "/dev/ttyS2", "", ""},
        {{"2", "/dev/pts/5", "/tmp/fw 1.cp4"},
         false,
         Request::Window,
         true,
         2,
         "/dev/pts/5",
         "/tmp/fw 1.cp4",
         ""},
        {{"3", "ttyUSB0", "a.cp4", "extra"},
         false,
         Request::Window,
         true,
         3,
         "ttyUSB0",
         "a.cp4",
         ""},
        {{"+1", "COM12"}, true, Request::Window, true, 1, "COM12", "", ""},
        // Modes 0 to 3 only.
        {{"-1", "COM12"}, true, Request::Unusable, false, 0, "", "", "-1"},
        {{"4", "COM12"}, true, Request::Unusable, false, 0, "", "", "4"},
        {{"9", "3", "a.cp4"}, false, Request::Unusable, false, 0, "", "", "9"},
        {{"x", "3"}, false, Request::Unusable, false, 0, "", "", "x"},
        {{"2.5", "3"}, false, Request::Unusable, false, 0, "", "", "2.5"},
        {{"99999999999", "3"}, false, Request::Unusable, false, 0, "", "", "99999999999"},
        {{"1", "0"}, false, Request::Unusable, false, 0, "", "", "0"},
        {{"1", ""}, false, Request::Unusable, false, 0, "", "", ""},
        // Options win over the rest, wherever they stand; an unknown one is unusable.
        {{"--help"}, false, Request::Help, false, 0, "", "", ""},
        {{"2", "3", "-h"}, false, Request::Help, false, 0, "", "", ""},
        {{"--version"}, false, Request::Version, false, 0, "", "", ""},
        {{"--verbose"}, false, Request::Unusable, false, 0, "", "", "--verbose"},
        {{"2", "-x", "a.cp4"}, false, Request::Unusable, false, 0, "", "", "-x"},
    };
    for (const auto& c : cases) {
        // The rows share one loop, so each failure is printed with its argument list.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto line = LoaderCommandLine::Parse(c.arguments, c.windows);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.applied, c.applied);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.portName, c.port);
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.badArgument, c.bad);
    }
}

TEST(LoaderTexts, LanguageFromSetupValueFallsBackToEnglish)
{
    using Language = LoaderTexts::Language;
    EXPECT_EQ(LoaderTexts::FromSetupValue("pl"), Language::Polish);
    EXPECT_EQ(LoaderTexts::FromSetupValue("en"), Language::English);
    // Only "pl" gives Polish; an unknown code or an empty value falls back to English.
    EXPECT_EQ(LoaderTexts::FromSetupValue("de"), Language::English);
    EXPECT_EQ(LoaderTexts::FromSetupValue(""), Language::English);
}

TEST(LoaderTexts, MessageTableHasBothLanguagesAndIgnoresBadIndex)
{
    using Language = LoaderTexts::Language;
    EXPECT_STREQ(LoaderTexts::Message(Language::English, LoaderMessage::Success),
                 "Programming success");
    EXPECT_STREQ(LoaderTexts::Message(Language::Polish, LoaderMessage::FileFailed),
                 "Błąd odczytu pliku");
    // Every index below MessageCount must have a Polish text, so a new message without its
    // translation fails here, printed with its index.
    for (int i = 0; i < MessageCount; ++i)
        EXPECT_STRNE(LoaderTexts::Message(Language::Polish, static_cast<LoaderMessage>(i)), "")
            << i;
    // One past the last index gives an empty string instead of reading past the table.
    EXPECT_STREQ(LoaderTexts::Message(Language::English, static_cast<LoaderMessage>(MessageCount)),
                 "");
}

// The keys keep the loader's old spelling; the window shows the English spelling.
TEST(LoaderTexts, EnglishTextsSpellTheirMisspeltKeysProperly)
{
    using Language = LoaderTexts::Language;
    const struct
    {
        LoaderMessage message;
        const char* key;
        const char* english;
    } cases[] = {
        {LoaderMessage::Resetting, "Reseting device", "Resetting device"},
        {LoaderMessage::Verifying, "Code veryfication", "Code verification"},
        {LoaderMessage::VerificationFailed, "!!! Error  !!!  Code veryfication failure",
         "!!! Error  !!!  Code verification failure"},
        {LoaderMessage::PortFailed, "!!! Error opennig com port", "!!! Error opening com port"},
        {LoaderMessage::FileFailed, "Error opennig file", "Error opening file"},
        {LoaderMessage::Erasing, "Erasing FLASH memory", "Erasing FLASH memory"},
    };
    for (const auto& c : cases) {
        // Key keeps the old spelling while Message corrects it; the Erasing row shows that the two
        // may also agree.
        EXPECT_STREQ(LoaderTexts::Key(c.message), c.key);
        EXPECT_STREQ(LoaderTexts::Message(Language::English, c.message), c.english);
    }
    EXPECT_STREQ(LoaderTexts::Message(Language::Polish, LoaderMessage::Resetting),
                 "Resetowanie urządzenia");
}

TEST(LoaderTexts, RefusalNamesTheLineWhereThereIsOne)
{
    using Language = LoaderTexts::Language;
    EXPECT_EQ(LoaderTexts::Refusal(Language::English, {FirmwareFault::WrongChecksum, 12}),
              "The firmware file has a record with a wrong checksum, line 12");
    EXPECT_EQ(LoaderTexts::Refusal(Language::Polish, {FirmwareFault::NoDataRecord, 0}),
              "Plik oprogramowania nie zawiera żadnego rekordu danych");
    // A record's place is named by its address, as the firmware file writes it.
    EXPECT_EQ(
        LoaderTexts::Refusal(Language::English, {FirmwareFault::CrossesPage, 3, 0xFFFFF8}),
        "The firmware file has a record at address 0xFFFFF8 that runs past the end of its 64 KiB "
        "page, line 3");
    // Addresses print as 0x and six uppercase hex digits, so 0x30 reads 0x000030; the flash range
    // in the sentence is 0x001000 to 0x03FFFF.
    EXPECT_EQ(LoaderTexts::Refusal(Language::Polish, {FirmwareFault::OutsideFlash, 2, 0x30}),
              "Plik oprogramowania zawiera rekord pod adresem 0x000030 poza pamięcią flash "
              "sterownika (od 0x001000 do 0x03FFFF), wiersz 2");
    EXPECT_EQ(LoaderTexts::Refusal(Language::English, {FirmwareFault::Overlap, 7, 0x2010}),
              "The firmware file has a record that programs address 0x002010 again, line 7");
    EXPECT_EQ(LoaderTexts::Refusal(Language::Polish, {FirmwareFault::Overlap, 7, 0x2010}),
              "Plik oprogramowania zawiera rekord, który ponownie programuje adres 0x002010, "
              "wiersz 7");
}
