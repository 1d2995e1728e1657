#pragma once

#include <optional>
#include <string_view>

// A number of seconds typed by the installer: digits only, blanks around them allowed.
// Nullopt for anything else ("3.5", "a1b2", "-4", "0x10") and for a number outside
// [min, max]: a setting is never made from a guess at what was meant.
std::optional<int> ParseWholeSeconds(std::string_view text, int min, int max);
