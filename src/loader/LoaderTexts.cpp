#include "loader/LoaderTexts.h"

namespace {

constexpr const char* EnglishMessages[MessageCount] = {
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
    "Unusable command line argument: ",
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
    "Nieprawidłowy argument wiersza poleceń: ",
    "Nie można odszyfrować pliku oprogramowania",
    "Zakodowane pliki *.cp4 (*.cp4)",
};

} // namespace

LoaderTexts::Language LoaderTexts::FromSetupValue(const std::string& value)
{
    return value == "pl" ? Polish : English;
}

const char* LoaderTexts::Message(Language language, int index)
{
    if (index < 0 || index >= MessageCount)
        return "";
    return language == Polish ? PolishMessages[index] : EnglishMessages[index];
}

const LoaderTexts::Captions& LoaderTexts::Caption(Language language)
{
    return language == Polish ? PolishCaptions : EnglishCaptions;
}
