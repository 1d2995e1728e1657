/*
 * Picks the plural index by the first two letters: Polish's three-way rule, else one for 1 and
 * other otherwise.
 */
#include "i18n/PluralForms.h"

namespace PluralForms {

int Index(std::string_view language, uint64_t n)
{
    if (language.substr(0, 2) == "pl") {
        if (n == 1)
            return 0;
        const uint64_t units = n % 10;
        const uint64_t tens = n % 100;
        return units >= 2 && units <= 4 && (tens < 10 || tens >= 20) ? 1 : 2;
    }
    return n == 1 ? 0 : 1;
}

} // namespace PluralForms
