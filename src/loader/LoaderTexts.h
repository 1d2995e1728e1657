#pragma once

#include "loader/LoaderResult.h"

#include <string>

// The loader's own English and Polish texts (UTF-8).
class LoaderTexts
{
public:
    enum Language
    {
        English = 0,
        Polish = 1
    };

    // "en" and "pl" name their language; anything else, or no Setup.ini, is English.
    static Language FromSetupValue(const std::string& value);

    static const char* Message(Language language, int index);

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
        const char* badArgument; // followed by the argument
        const char* cannotDecipher;
        const char* fileFilter;
    };
    static const Captions& Caption(Language language);
};
