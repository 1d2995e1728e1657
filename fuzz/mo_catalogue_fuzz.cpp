// A .mo message catalogue, as the translator reads one from the locale folder. A refused
// file says why; an accepted one answers every lookup from inside its own bytes, and finds
// the translation of each of its keys.

#include "FuzzSupport.h"
#include "i18n/MoCatalogue.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const std::optional<MoCatalogue> catalogue = MoCatalogue::fromBytes({data, size}, &error);
    if (!catalogue) {
        OX_FUZZ_CHECK(!error.empty());
        return 0;
    }
    OX_FUZZ_CHECK(error.empty());
    for (const char* field : {"Content-Type", "Plural-Forms", "Language", ""})
        (void)catalogue->headerField(field);
    OX_FUZZ_CHECK(catalogue->size() <= size / 8);

    // Keys taken from the input itself, so some of them are in the catalogue.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = 28; at + 1 < size; at += 1 + size / 16) {
        const std::string_view key = bytes.substr(at, std::min<size_t>(size - at, 1 + at % 24));
        const std::string translated = catalogue->translate(key);
        if (const auto found = catalogue->find(key))
            OX_FUZZ_CHECK(translated == *found);
        else
            OX_FUZZ_CHECK(translated == key);
    }
    const std::string_view header = catalogue->header();
    if (!header.empty())
        OX_FUZZ_CHECK(catalogue->find({}).value_or("") == header);
    return 0;
}
