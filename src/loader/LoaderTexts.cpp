/*
 * Supplies the loader's texts in English and Polish: progress messages, window captions, and the
 * reasons a firmware text is refused. Messages are indexed by LoaderMessage; Polish ones come
 * straight from a parallel array, English ones from the message keys through a spelling table.
 * Refusals are indexed by FirmwareFault, have their address placeholders filled with six-digit hex
 * and get the line number appended. Captions come as one struct per language.
 */
#include "loader/LoaderTexts.h"

#include "loader/BootLoaderProtocol.h"

#include <cstdio>
#include <iterator>
#include <string_view>

namespace {

// The message table's keys, as the loader has always spelt them; each language's texts
// are looked up by them.
constexpr const char* MessageKeys[MessageCount] = {
    "Reseting device",
    "!!! Error  !!!   Couldn't reset device",
    "Erasing FLASH memory",
    "!!! Error  !!!   Couldn't erase FLASH memory",
    "Programming...",
    "!!! Error opennig com port",
    "!!! Error  !!!   Programming failure",
    "Programming success",
    "Code veryfication",
    "!!! Error  !!!  Code veryfication failure",
    "Error opennig file",
};

// The English catalogue: a key shows as itself unless it is listed here with its spelling.
struct Spelling
{
    const char* key;
    const char* english;
};
constexpr Spelling EnglishSpellings[] = {
    {"Reseting device", "Resetting device"},
    {"!!! Error opennig com port", "!!! Error opening com port"},
    {"Code veryfication", "Code verification"},
    {"!!! Error  !!!  Code veryfication failure", "!!! Error  !!!  Code verification failure"},
    {"Error opennig file", "Error opening file"},
};

// Scans the table comparing contents, not pointers, so "Reseting device" gives "Resetting device",
// while "Programming...", not listed, comes back unchanged.
const char* english(const char* key)
{
    for (const Spelling& s : EnglishSpellings)
        if (std::string_view(s.key) == key)
            return s.english;
    return key;
}

// Must keep the order of MessageKeys, since Message indexes both arrays with the same message
// number.
constexpr const char* PolishMessages[MessageCount] = {
    "Resetowanie urządzenia",
    "!!! Błąd  !!!   Nie można zresetowac urządzenia",
    "Kasowanie pamięci FLASH",
    "!!! Błąd  !!!   Kasowanie pamięci FLASH zakończone niepowodzeniem",
    "Programowanie urządzenia",
    "!!! Błąd otwarcia portu RS232",
    "!!! Błąd  !!!   Programowanie urządzenia zakończone niepowodzeniem",
    "Programowanie zakończone sukcesem",
    "Weryfikacja kodu",
    "!!! Błąd  !!!   Weryfikacja kodu urządzenia zakończona niepowodzeniem",
    "Błąd odczytu pliku",
};

// Initialised by position, so the texts must follow the declaration order of the Captions fields.
constexpr LoaderTexts::Captions EnglishCaptions{
    "File to load:",
    "&Select file",
    "&Program...",
    "Select port",
    "Bootloader ver. 2",
    "Bootloader ver. 3 or 4",
    "Programming status",
    "&Application",
    "&Exit",
    "Language",
    "Could not open port!",
    "The firmware file cannot be deciphered",
    "Zakodowane pliki *.cp4 (*.cp4)",
};

constexpr LoaderTexts::Captions PolishCaptions{
    "Plik do załadowania",
    "&Wybierz plik",
    "&Programuj...",
    "Wybierz port",
    "Wer. bootloadera 2",
    "Wer. bootloadera 3 lub 4",
    "Status programowania",
    "&Program",
    "&Zakończ",
    "Język",
    "Nie można otworzyć portu!",
    "Nie można odszyfrować pliku oprogramowania",
    "Zakodowane pliki *.cp4 (*.cp4)",
};

// Indexed by FirmwareFault; the line number follows the texts of faults on one line.
constexpr const char* EnglishRefusals[] = {
    "",
    "The firmware file holds no data record",
    "The firmware file has an empty line, line ",
    "The firmware file has a line that is not an S-record, line ",
    "The firmware file has a record of a kind the loader does not handle, line ",
    "The firmware file has a record of the wrong length, line ",
    "The firmware file has a record with a wrong checksum, line ",
    "The firmware file has a record at address {address} that runs past the end of its "
    "64 KiB page, line ",
    "The firmware file has a record at address {address} outside the ECU's flash memory "
    "({first} to {last}), line ",
    "The firmware file has a record that programs address {address} again, line ",
};

// Same order as EnglishRefusals; Refusal's static_assert checks that both tables have the same
// size.
constexpr const char* PolishRefusals[] = {
    "",
    "Plik oprogramowania nie zawiera żadnego rekordu danych",
    "Plik oprogramowania zawiera pusty wiersz, wiersz ",
    "Plik oprogramowania zawiera wiersz, który nie jest rekordem S, wiersz ",
    "Plik oprogramowania zawiera rekord rodzaju, którego program nie obsługuje, wiersz ",
    "Plik oprogramowania zawiera rekord o złej długości, wiersz ",
    "Plik oprogramowania zawiera rekord z błędną sumą kontrolną, wiersz ",
    "Plik oprogramowania zawiera rekord pod adresem {address}, który wychodzi poza koniec "
    "swojej strony 64 KiB, wiersz ",
    "Plik oprogramowania zawiera rekord pod adresem {address} poza pamięcią flash sterownika "
    "(od {first} do {last}), wiersz ",
    "Plik oprogramowania zawiera rekord, który ponownie programuje adres {address}, wiersz ",
};

// A 24-bit address as the firmware file writes it.
std::string addressText(uint32_t address)
{
    // Room for "0x", up to eight hex digits and the terminator; 0x1A2B prints as "0x001A2B", and a
    // value above 24 bits prints with more digits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(address));
    return text;
}

// Replaces only the first occurrence; a text without the field is left as it was.
void replace(std::string& text, std::string_view field, const std::string& value)
{
    if (const size_t at = text.find(field); at != std::string::npos)
        text.replace(at, field.size(), value);
}

} // namespace

LoaderTexts::Language LoaderTexts::FromSetupValue(const std::string& value)
{
    // Only exactly "pl" gives Polish; "PL", "en", an empty value or anything else gives English.
    return value == "pl" ? Language::Polish : Language::English;
}

const char* LoaderTexts::Message(Language language, LoaderMessage message)
{
    const int index = static_cast<int>(message);
    // A value outside the message table gives an empty text rather than reading past the arrays.
    if (index < 0 || index >= MessageCount)
        return "";
    // Polish texts are read directly; English ones go through the key and its spelling.
    return language == Language::Polish ? PolishMessages[index] : english(MessageKeys[index]);
}

std::string LoaderTexts::Refusal(Language language, const FirmwareCheck& check)
{
    // Adding a FirmwareFault after Overlap without a text in both tables stops the build here.
    static_assert(std::size(EnglishRefusals) == static_cast<size_t>(FirmwareFault::Overlap) + 1);
    static_assert(std::size(PolishRefusals) == std::size(EnglishRefusals));
    const auto index = static_cast<size_t>(check.fault);
    // A fault value past the table gives an empty refusal.
    if (index >= std::size(EnglishRefusals))
        return {};
    std::string text =
        language == Language::Polish ? PolishRefusals[index] : EnglishRefusals[index];
    // Every text goes through all three replacements; those without a placeholder stay as they
    // are. For a record at 0x012345 the text reads "...at address 0x012345 outside the ECU's flash
    // memory (...), line ".
    replace(text, "{address}", addressText(check.address));
    replace(text, "{first}", addressText(BootLoaderProtocol::FlashFirst));
    replace(text, "{last}", addressText(BootLoaderProtocol::FlashLast));
    if (check.line > 0)
        text += std::to_string(check.line);
    return text;
}

const char* LoaderTexts::Key(LoaderMessage message)
{
    const int index = static_cast<int>(message);
    // Same bounds as Message: an out-of-range message has an empty key.
    return index >= 0 && index < MessageCount ? MessageKeys[index] : "";
}

const LoaderTexts::Captions& LoaderTexts::Caption(Language language)
{
    // The captions are static tables, so the returned reference stays valid for the whole program.
    return language == Language::Polish ? PolishCaptions : EnglishCaptions;
}
