/*
 * Checks the translation catalogues built for the program and the .mo reader behind them. Tests
 * load the built files from OX_LOCALE_DIR through LoadBuilt and compare exact translations, header
 * fields and plural forms, and check the embedded copies byte for byte against those files. Other
 * tests hand the reader files made by BuildMo: either byte order, unsorted, plural or deliberately
 * damaged. Damaged or missing files must be refused with an error text.
 */
#include "i18n/MoCatalogue.h"

#include "MoBuilder.h"
#include "i18n/MoEmbedded.h"
#include "i18n/PluralForms.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

const std::string kLocale = OX_LOCALE_DIR;

// On a load failure the test is marked failed and a catalogue built from no entries is returned.
// The rest of the test then runs against a catalogue that translates nothing, instead of
// dereferencing an empty result.
MoCatalogue LoadBuilt(const std::string& relative)
{
    std::string error;
    auto catalogue = MoCatalogue::fromFile(kLocale + "/" + relative, &error);
    EXPECT_TRUE(catalogue) << relative << ": " << error;
    return catalogue ? std::move(*catalogue) : *MoCatalogue::fromBytes(BuildMo({}));
}

// Keys and translations must match exactly, including leading blanks, trailing blanks and line
// breaks. The last row is a Polish key that maps to itself.
TEST(PolishCatalogue, TranslatesTheKnownRowsExactly)
{
    const MoCatalogue pl = LoadBuilt("pl/LC_MESSAGES/default.mo");
    const std::pair<const char*, const char*> rows[] = {
        {"   F2  Configuration", "   F2  Konfiguracja"},
        {"   F12  Connect", "   F12  Połącz"},
        {"MAIN MENU", "GŁÓWNE MENU"},
        {"Getting data:", "Pobieranie danych"},
        {"Connecting to ECU", "Podłączanie do ECU"},
        {"Error connecting to ECU", "Błąd połączenia z ECU"},
        {"Connection already set.", "Połączenie już ustanowione"},
        {"Do you really want to\nquit program?", "Czy na pewno chcesz\nopuścić program?"},
        {"Enter ECU password", "Wprowadź hasło ECU"},
        {"Value must be greater than ", "Wartość musi być większa od "},
        {"Incorrect format or file\nis damaged.",
         "Nieprawidłowy format pliku lub\nplik jest zniszczony."},
        {"Please wait. Saving....", "Proszę czekać. Zapisywanie..."},
        {"Restarting ECU....", "Restartowanie ECU...."},
        {"No errors", "Brak błęu"},
        {"RPM sensor signal level->Return to OK",
         "Poziom sygnału z czujnika prędkości obrotowej (już w normie)"},
        {"Unknow error", "Kod błędu nierozpoznany"},
        {"F6 Capturing...", "F6 Zapis trwa..."},
        {"absolut", "bezwzględnie"},
        {"percentage", "procentowo"},
        {"Lookup ports", "Wyszukaj porty"},
        {"procentowo", "procentowo"},
    };
    for (const auto& [key, polish] : rows)
        EXPECT_EQ(pl.translate(key), polish) << key;
}

TEST(PolishCatalogue, HeaderNamesProjectLanguageAndCharset)
{
    const MoCatalogue pl = LoadBuilt("pl/LC_MESSAGES/default.mo");
    EXPECT_EQ(pl.headerField("Project-Id-Version"), "OX700s");
    EXPECT_EQ(pl.headerField("X-Poedit-Language"), "Polish");
    EXPECT_EQ(pl.headerField("Content-Type"), "text/plain; charset=utf-8");
    // At least the program's 287 texts and the 9 messages of the port, settings and link
    // handling; every window that lands adds its own.
    EXPECT_GE(pl.size(), 296u);
}

TEST(PolishCatalogue, WrongVersionMessageCarriesTheDownloadAddress)
{
    const MoCatalogue pl = LoadBuilt("pl/LC_MESSAGES/default.mo");
    // The whole English key, line breaks included, must be found, and its translation must still
    // contain the same download address.
    const auto text = pl.find(
        "Wrong version. Please upgrade\nyour software from\nhttps://downloads.example.com/ox700s.");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("https://downloads.example.com/ox700s."), std::string_view::npos);
}

TEST(PolishCatalogue, KeysMatchOnlyWithTheirExactBlanks)
{
    const MoCatalogue pl = LoadBuilt("pl/LC_MESSAGES/default.mo");
    const char* nearMisses[] = {
        "F2  Configuration",          // leading blanks missing
        "   F2 Configuration",        // one inner blank missing
        "Value must be greater than", // trailing blank missing
        "  F4  Store in ECU",         // trailing blank missing
        "MAIN MENU ",                 // extra trailing blank
        "main menu",                  // case differs
    };
    // Each near miss is absent, and translate then returns the key unchanged; a key that was never
    // added behaves the same way.
    for (const char* key : nearMisses) {
        EXPECT_FALSE(pl.find(key)) << '"' << key << '"';
        EXPECT_EQ(pl.translate(key), key);
    }
    EXPECT_EQ(pl.translate("A caption added later"), "A caption added later");
}

TEST(EnglishCatalogue, LeavesEnglishKeysAndTranslatesThePolishOnes)
{
    const MoCatalogue en = LoadBuilt("en/LC_MESSAGES/default.mo");
    // The English catalogue keeps English keys as they are and still translates Polish keys.
    EXPECT_EQ(en.translate("MS Sans Serif"), "MS Sans Serif");
    EXPECT_EQ(en.translate("Zawsze na wierzchu"), "Always on top");
    EXPECT_EQ(en.translate("   F2  Configuration"), "   F2  Configuration");
    EXPECT_EQ(en.headerField("X-Poedit-Language"), "English");
}

TEST(LanguageNames, NameTheCodesAndSortLikeThem)
{
    // Language codes are the keys and their names are the values.
    const MoCatalogue names = LoadBuilt("isotolanguagenames.mo");
    EXPECT_EQ(names.translate("de"), "Deutsh");
    EXPECT_EQ(names.translate("en"), "English");
    EXPECT_EQ(names.translate("pl"), "Polski");
    EXPECT_EQ(names.translate("ru"), "Rosyjski");
    // The options list pairs the i-th name with the i-th code, so both orders must agree.
    EXPECT_LT(names.translate("en"), names.translate("pl"));
}

// The embedded list must be in this order, and each embedded catalogue must equal its file on
// disk, which must not be empty. A path that is not listed gives an empty span.
TEST(EmbeddedCatalogues, AreByteForByteTheBuiltFiles)
{
    const std::vector<std::string_view> expected = {
        "en/LC_MESSAGES/default.mo", "isotolanguagenames.mo", "pl/LC_MESSAGES/default.mo"};
    EXPECT_EQ(EmbeddedCataloguePaths(), expected);
    for (std::string_view path : expected) {
        std::ifstream in(kLocale + "/" + std::string(path), std::ios::binary);
        const std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
        const std::span<const uint8_t> embedded = EmbeddedCatalogue(path);
        EXPECT_FALSE(onDisk.empty()) << path;
        EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), embedded.begin(), embedded.end()))
            << path;
    }
    EXPECT_TRUE(EmbeddedCatalogue("de/LC_MESSAGES/default.mo").empty());
}

TEST(MoReader, ReadsBigEndianAndUnsortedTables)
{
    // The keys are out of sorted order, the header's empty key is second and alpha appears twice,
    // so lookups are checked without any order the reader could rely on.
    const std::vector<std::pair<std::string, std::string>> unsorted = {
        {"zeta", "Z"}, {"", "Project-Id-Version: t\n"}, {"alpha", "A"}, {"alpha", "second"}};
    for (bool bigEndian : {false, true}) {
        // Each pass builds the same entries in the other byte order, so the reader must handle
        // both.
        const auto mo = MoCatalogue::fromBytes(BuildMo(unsorted, bigEndian));
        ASSERT_TRUE(mo) << bigEndian;
        EXPECT_EQ(mo->translate("zeta"), "Z");
        EXPECT_EQ(mo->translate("alpha"), "A") << "the first of duplicated keys wins";
        EXPECT_EQ(mo->translate("beta"), "beta");
        EXPECT_EQ(mo->headerField("Project-Id-Version"), "t");
    }
}

TEST(MoReader, PluralEntryMatchesBySingular)
{
    // Built with explicit lengths because the NUL between singular and plural would end a plain C
    // string: file, NUL, files makes 10 bytes.
    std::string key("file", 4);
    key += std::string("\0files", 6);
    // The value holds plik and pliki the same way, and a lookup by the singular alone gives the
    // first form.
    const auto mo = MoCatalogue::fromBytes(BuildMo({{key, std::string("plik\0pliki", 10)}}));
    ASSERT_TRUE(mo);
    EXPECT_EQ(mo->translate("file"), "plik");
}

TEST(MoReader, PluralEntryGivesEveryForm)
{
    std::string key("file", 4);
    key += std::string("\0files", 6);
    // 18 bytes: plik, pliki and the third form, whose accented letter takes two bytes, separated
    // by NULs.
    const auto mo = MoCatalogue::fromBytes(
        BuildMo({{key, std::string("plik\0pliki\0plik\xc3\xb3w", 18)}, {"one", "jeden"}}));
    ASSERT_TRUE(mo);
    EXPECT_EQ(mo->forms("file"), (std::vector<std::string_view>{"plik", "pliki", "plików"}));
    EXPECT_EQ(mo->forms("one"), (std::vector<std::string_view>{"jeden"}));
    // The plural spelling is not a key; only the singular finds the entry.
    EXPECT_TRUE(mo->forms("files").empty());
}

// Polish counts take one form for 1, another for 2–4 (but not 12–14) and a third for the
// rest; English one for 1 and another for the rest. The catalogues' headers agree.
TEST(PluralForms, PolishHasOneFewAndManyAndTheCataloguesSaySo)
{
    // Pairs of count and form index. 22 ends in 2 and its last two digits are 22, so it takes form
    // 1. 12 falls in 10 to 19, so it takes form 2. 1214 ends in 14 and takes form 2, while 1234
    // ends in 34 and takes form 1.
    const std::pair<uint64_t, int> polish[] = {
        {0, 2},   {1, 0},   {2, 1},    {3, 1},    {4, 1},       {5, 2},       {11, 2},
        {12, 2},  {13, 2},  {14, 2},   {21, 2},   {22, 1},      {24, 1},      {25, 2},
        {101, 2}, {102, 1}, {112, 2},  {122, 1},  {1000000, 2}, {1000002, 1}, {111, 2},
        {90, 2},  {92, 1},  {1234, 1}, {1214, 2},
    };
    for (const auto& [n, form] : polish) {
        EXPECT_EQ(PluralForms::Index("pl", n), form) << n;
        // A locale with a region gives the same forms as its language.
        EXPECT_EQ(PluralForms::Index("pl_PL", n), form) << n;
    }
    for (const uint64_t n : {0, 1, 2, 5, 12, 22})
        EXPECT_EQ(PluralForms::Index("en", n), n == 1 ? 0 : 1) << n;
    EXPECT_EQ(PluralForms::Index("xx", 2), 1);

    const MoCatalogue pl = LoadBuilt("pl/LC_MESSAGES/default.mo");
    EXPECT_EQ(pl.headerField("Plural-Forms"),
              "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 "
              ": 2);");
    const MoCatalogue en = LoadBuilt("en/LC_MESSAGES/default.mo");
    EXPECT_EQ(en.headerField("Plural-Forms"), "nplurals=2; plural=(n != 1);");
    // A counted message has its three forms in Polish and two in English.
    EXPECT_EQ(pl.forms("%1 cell held at the limits (0 to 9999).").size(), 3U);
    EXPECT_EQ(en.forms("%1 cell held at the limits (0 to 9999).").size(), 2U);
}

// A named change to a sound file. The captureless lambdas below convert to this function pointer.
struct Damage
{
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
};

TEST(MoReader, RefusesDamagedFilesWithoutReadingPastTheEnd)
{
    // The built file is 73 bytes: a 28-byte header, the key table at 28, the value table at 44,
    // and 13 bytes of strings from 60.
    const std::vector<std::pair<std::string, std::string>> entries = {{"", "h"}, {"key", "value"}};
    // Header words sit at 4 for the revision, 8 for the count, 12 and 16 for the two tables and 20
    // for the hash size. 28 + 8 and 28 + 12 are the second key's length and offset. A count of
    // 0x10000000 needs 2^31 bytes of table, and 0xffffffff times 8 overflows 32 bits. A hash size
    // of 100, with its table at 60, needs 400 bytes.
    const Damage damages[] = {
        {"empty", [](std::vector<uint8_t>& m) { m.clear(); }},
        {"shorter than the header", [](std::vector<uint8_t>& m) { m.resize(27); }},
        {"bad magic", [](std::vector<uint8_t>& m) { m[0] ^= 0xff; }},
        {"unknown major revision", [](std::vector<uint8_t>& m) { PatchWord(m, 4, 0x00010000); }},
        {"count past the end", [](std::vector<uint8_t>& m) { PatchWord(m, 8, 0x10000000); }},
        {"count overflowing 32 bits", [](std::vector<uint8_t>& m) { PatchWord(m, 8, 0xffffffff); }},
        {"key table past the end", [](std::vector<uint8_t>& m) { PatchWord(m, 12, 0xfffffff0); }},
        {"value table past the end",
         [](std::vector<uint8_t>& m) { PatchWord(m, 16, uint32_t(m.size())); }},
        {"hash table past the end", [](std::vector<uint8_t>& m) { PatchWord(m, 20, 100); }},
        {"key length past the end",
         [](std::vector<uint8_t>& m) { PatchWord(m, 28 + 8, 0xffffffff); }},
        {"key offset past the end",
         [](std::vector<uint8_t>& m) { PatchWord(m, 28 + 12, uint32_t(m.size())); }},
        {"value offset + length wrapping",
         [](std::vector<uint8_t>& m) {
             // At 44 + 8 and 44 + 12, the second value's length 0x10 plus offset 0xfffffff8 wraps
             // to 8 in 32 bits, so the end has to be checked without wrapping.
             PatchWord(m, 44 + 8, 0x10);
             PatchWord(m, 44 + 12, 0xfffffff8);
         }},
        {"truncated strings", [](std::vector<uint8_t>& m) { m.resize(m.size() - 4); }},
        {"truncated tables", [](std::vector<uint8_t>& m) { m.resize(40); }},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> mo = BuildMo(entries);
        ASSERT_TRUE(MoCatalogue::fromBytes(mo)) << "fixture must be sound";
        damage.apply(mo);
        // The reader keeps an exact-size copy, so the sanitizer build sees any stray read.
        std::string error;
        // Every damage must be refused and must come with a non-empty error text.
        EXPECT_FALSE(MoCatalogue::fromBytes(mo, &error)) << damage.name;
        EXPECT_FALSE(error.empty()) << damage.name;
    }
}

TEST(MoReader, RefusesAMissingFile)
{
    std::string error;
    // No xx catalogue is built, so the file is missing and an error text is expected.
    EXPECT_FALSE(MoCatalogue::fromFile(kLocale + "/xx/LC_MESSAGES/default.mo", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
