#pragma once

#include <string_view>

// Rules of the settings-file picker that need no windows.
namespace PickerRules {

// The list's order: byte by byte with a to z taken as A to Z (other bytes by their code);
// a text that begins another is the smaller. True when `a` sorts after `b`.
bool SortsAfter(std::string_view a, std::string_view b);

// A car name is the file name without ".md4": it must not be empty and must not leave the
// chosen folder (no separator of any platform, no "." or "..").
bool CarNameAcceptable(std::string_view name);

} // namespace PickerRules
