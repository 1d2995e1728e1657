/*
 * Checks the program's translator singleton: switching the language, translating plain and counted
 * texts, passing Qt's own dialog texts to Qt's catalogues, refusing unknown codes, announcing each
 * switch once, and preferring catalogue files written beside the program over the built-in copies.
 * The fixture removes the locale folder and resets the language to English before and after each
 * test. Every test therefore starts from the built-in catalogues, and the singleton's language
 * never carries over from one test to the next. Tests that need files on disk write them into that
 * folder, and the teardown removes them.
 */
#include "runtime/Translator.h"

#include "MoBuilder.h"
#include "runtime/SetupIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// This program is built into a folder of its own with no locale/ beside it, so it starts
// on the built-in catalogues; tests that need files beside it write and remove them.
namespace {

// Counts LanguageChange events passing through the application, so a test can check how many times
// a language switch was announced.
class LanguageChangeCounter : public QObject
{
public:
    int count = 0;
    // Returning false lets every event go on to its receiver; the filter only watches.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        return false;
    }
};

class TranslatorTest : public ::testing::Test
{
protected:
    // With the locale folder gone and English set, each test sees only the built-in catalogues
    // unless it writes files itself.
    void SetUp() override
    {
        QDir(localeFolder()).removeRecursively();
        ASSERT_TRUE(Translator::instance().setLanguage("en"));
    }
    // Restores English even when a test failed in another language, because all tests share one
    // translator instance.
    void TearDown() override
    {
        QDir(localeFolder()).removeRecursively();
        Translator::instance().setLanguage("en");
    }
    static QString localeFolder() { return ProgramFolder() + "/locale"; }
    // Writes the bytes to a path under the locale folder and creates its parent folders first; a
    // failing ASSERT here returns from this helper only, not from the calling test.
    static void writeBesideProgram(const QString& relative, const std::vector<uint8_t>& bytes)
    {
        const QString path = localeFolder() + "/" + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
};

// English leaves texts as they are given, except keys worded otherwise, which map to their English
// wording.
TEST_F(TranslatorTest, PolishTranslatesWindowTextsAndEnglishLeavesThem)
{
    Translator& translator = Translator::instance();
    EXPECT_EQ(translator.language(), "en");
    EXPECT_EQ(Translate("   F2  Configuration"), "   F2  Configuration");

    ASSERT_TRUE(translator.setLanguage("pl"));
    EXPECT_EQ(translator.language(), "pl");
    EXPECT_EQ(Translate("   F2  Configuration"), "   F2  Konfiguracja");
    EXPECT_EQ(Translate("Value must be greater than "), "Wartość musi być większa od ");
    // A text with no entry in the Polish catalogue comes back unchanged.
    EXPECT_EQ(Translate("A caption added later"), "A caption added later");
    // tr() reaches the same catalogue whatever the context.
    EXPECT_EQ(QCoreApplication::translate("TForm_Main", "MAIN MENU"), "GŁÓWNE MENU");
    // The context does not affect the lookup: a missing entry falls through unchanged whatever
    // context is given.
    EXPECT_EQ(QCoreApplication::translate("Other", "A caption added later"),
              "A caption added later");

    ASSERT_TRUE(translator.setLanguage("en"));
    EXPECT_EQ(Translate("   F2  Configuration"), "   F2  Configuration");
    EXPECT_EQ(QCoreApplication::translate("TForm_Main", "MAIN MENU"), "MAIN MENU");
    // Keys that are not plain English read as English.
    EXPECT_EQ(Translate("absolut"), "absolute");
    EXPECT_EQ(Translate("Gas pressure too low->Return to OK"),
              "Gas pressure too low (now back to normal)");
}

// "wiersz 2 ma 1 komórek" was the fault: a count takes the form its language gives it.
TEST_F(TranslatorTest, CountedTextsTakeTheirLanguagesPluralForms)
{
    // TranslatePlural picks one of the two forms for n, and arg(n) fills in the number afterwards.
    const QString one = QStringLiteral("%1 cell held at the limits (0 to 9999).");
    const QString other = QStringLiteral("%1 cells held at the limits (0 to 9999).");
    // English uses the singular for 1 only, so both 0 and 2 take the plural form.
    const std::pair<uint64_t, const char*> english[] = {
        {1, "1 cell held"}, {2, "2 cells held"}, {0, "0 cells held"}};
    for (const auto& [n, start] : english)
        EXPECT_TRUE(TranslatePlural(one, other, n).arg(n).startsWith(start)) << n;
    ASSERT_TRUE(Translator::instance().setLanguage("pl"));
    // Polish needs three forms: 1 takes the singular; 2, 4 and 22 take "komórki"; 5, 12, 25 and 0
    // take "komórek". So 22 and 12 differ even though both end in 2.
    const std::pair<uint64_t, const char*> polish[] = {
        {1, "1 komórka zatrzymana"},     {2, "2 komórki zatrzymane"},
        {4, "4 komórki zatrzymane"},     {5, "5 komórek zatrzymanych"},
        {12, "12 komórek zatrzymanych"}, {22, "22 komórki zatrzymane"},
        {25, "25 komórek zatrzymanych"}, {0, "0 komórek zatrzymanych"},
    };
    for (const auto& [n, start] : polish)
        EXPECT_TRUE(TranslatePlural(one, other, n).arg(n).startsWith(QString::fromUtf8(start)))
            << n << " " << TranslatePlural(one, other, n).toStdString();
    // A text the catalogue lacks falls back to the English forms given.
    EXPECT_EQ(TranslatePlural("%1 apple", "%1 apples", 3), "%1 apples");
}

TEST_F(TranslatorTest, QtsOwnDialogTextsFollowTheLanguage)
{
    // The file dialog's captions, as Qt asks for them.
    Translator& translator = Translator::instance();
    ASSERT_TRUE(translator.setLanguage("pl"));
    // Qt's own Polish translations must be installed on the machine; when they are missing, the
    // message says so.
    ASSERT_TRUE(translator.QtTranslationsLoaded()) << "Qt's translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Szukaj w:");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Nazwa &pliku:");
    // Our catalogue is asked first, Qt's answers what it lacks.
    EXPECT_EQ(QCoreApplication::translate("TForm_Main", "MAIN MENU"), "GŁÓWNE MENU");

    // Switching back to English unloads Qt's catalogue, so Qt's texts return in their source form.
    ASSERT_TRUE(translator.setLanguage("en"));
    EXPECT_FALSE(translator.QtTranslationsLoaded());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

TEST_F(TranslatorTest, UnknownOrUnsafeCodeIsRefusedAndKeepsTheLanguage)
{
    Translator& translator = Translator::instance();
    ASSERT_TRUE(translator.setLanguage("pl"));
    // The list holds a code with no catalogue, the empty code, codes with path parts, and a code
    // with a space. Each one is refused, and Polish stays in place together with its catalogue.
    for (const char* code : {"de", "", "../pl", "pl/LC_MESSAGES", "p l"}) {
        EXPECT_FALSE(translator.setLanguage(code)) << code;
        EXPECT_EQ(translator.language(), "pl") << code;
        EXPECT_EQ(Translate("MAIN MENU"), "GŁÓWNE MENU") << code;
    }
}

TEST_F(TranslatorTest, LanguageListOffersBuiltInCodesWithTheirNames)
{
    const Translator& translator = Translator::instance();
    // With no locale folder, only the built-in codes are listed, in this order.
    EXPECT_EQ(translator.languageCodes(), QStringList({"en", "pl"}));
    EXPECT_EQ(translator.languageName("en"), "English");
    EXPECT_EQ(translator.languageName("pl"), "Polski");
    // An unknown code has no name, so the code itself is shown.
    EXPECT_EQ(translator.languageName("xx"), "xx");
}

TEST_F(TranslatorTest, EveryLanguageChangeIsAnnouncedOnce)
{
    LanguageChangeCounter counter;
    // A filter installed on the application object sees the events sent to every object, which
    // includes the announcement of a language switch.
    QCoreApplication::instance()->installEventFilter(&counter);
    Translator::instance().setLanguage("pl");
    EXPECT_EQ(counter.count, 1);
    Translator::instance().setLanguage("en"); // header and one entry only
    EXPECT_EQ(counter.count, 2);
    Translator::instance().setLanguage("de");
    EXPECT_EQ(counter.count, 2) << "a refused code changes nothing";
    // The filter is removed before the counter goes out of scope, so the application never calls a
    // destroyed filter.
    QCoreApplication::instance()->removeEventFilter(&counter);
}

TEST_F(TranslatorTest, CatalogueBesideTheProgramWinsOverTheBuiltInCopy)
{
    // The empty key holds the catalogue's header, where the language is declared.
    writeBesideProgram("pl/LC_MESSAGES/default.mo",
                       BuildMo({{"", "Language: pl\n"}, {"MAIN MENU", "MENU Z PLIKU"}}));
    // A folder holding a catalogue adds its code to the list even when no built-in copy exists.
    writeBesideProgram("xx/LC_MESSAGES/default.mo", BuildMo({{"MAIN MENU", "XX"}}));
    // Language names come from this separate catalogue, keyed by code.
    writeBesideProgram("isotolanguagenames.mo", BuildMo({{"xx", "Iksowy"}}));
    Translator& translator = Translator::instance();

    EXPECT_EQ(translator.languageCodes(), QStringList({"en", "pl", "xx"}));
    EXPECT_EQ(translator.languageName("xx"), "Iksowy");
    ASSERT_TRUE(translator.setLanguage("pl"));
    EXPECT_EQ(Translate("MAIN MENU"), "MENU Z PLIKU");
    EXPECT_EQ(Translate("Lookup ports"), "Lookup ports") << "the file replaces, not merges";
    ASSERT_TRUE(translator.setLanguage("xx"));
    EXPECT_EQ(Translate("MAIN MENU"), "XX");
}

TEST_F(TranslatorTest, DamagedCatalogueBesideTheProgramFallsBackToTheBuiltInCopy)
{
    std::vector<uint8_t> damaged = BuildMo({{"MAIN MENU", "ZEPSUTE"}});
    // Overwrites a word of the header so the file can no longer be read as a catalogue.
    PatchWord(damaged, 12, 0xfffffff0);
    writeBesideProgram("pl/LC_MESSAGES/default.mo", damaged);
    // Two bytes are too short to be a catalogue, so the built-in language names stay in use.
    writeBesideProgram("isotolanguagenames.mo", {0xde, 0xad});

    ASSERT_TRUE(Translator::instance().setLanguage("pl"));
    EXPECT_EQ(Translate("MAIN MENU"), "GŁÓWNE MENU");
    EXPECT_EQ(Translator::instance().languageName("pl"), "Polski");
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any test runs, because translation and event
    // filters go through it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
