#pragma once

#include <cstdint>
#include <string_view>

// Which form of a counted word a language takes for a count, in the order of the
// catalogue's msgstr[0], msgstr[1]...: English has one and other (1 cell, 2 cells); Polish
// one, few and many (1 komórka, 2–4 komórki, 5–21 komórek, 22–24 komórki, 12–14 komórek).
// The catalogues' "Plural-Forms" headers say the same.
namespace PluralForms {

// `language` is the catalogue's code ("pl", "pl_PL", "en"); an unknown one counts as English.
int Index(std::string_view language, uint64_t count);

} // namespace PluralForms
