#pragma once

#include "loader/FirmwareText.h"
#include "loader/LoaderResult.h"

#include <string>

// The loader's own English and Polish texts (UTF-8).
class LoaderTexts
{
public:
    enum class Language
    {
        English = 0,
        Polish = 1
    };

    // "en" and "pl" name their language; anything else, or no Setup.ini, is English.
    static Language FromSetupValue(const std::string& value);

    static const char* Message(Language language, LoaderMessage message);
    // The message's key: its text as the loader has always named it, misspellings and all;
    // the English texts spell it properly.
    static const char* Key(LoaderMessage message);

    // Why a firmware text is refused, with its line where there is one.
    static std::string Refusal(Language language, const FirmwareCheck& check);

    struct Captions
    {
        const char* fileToLoad;
        const char* selectFile;
        const char* program;
        const char* selectPort;
        const char* version2;
        const char* version34;
        const char* status;
        const char* applicationMenu;
        const char* exit;
        const char* languageMenu;
        const char* couldNotOpenPort;
        const char* cannotDecipher;
        const char* fileFilter;
    };
    static const Captions& Caption(Language language);
};
