#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The one rule of a controller password and the one encoder of it: at most eight characters,
// each one byte on the line. No two characters may share a byte, so only printable ASCII
// (space to '~') is taken: a letter with an accent has no byte of its own that every program
// and ECU agree on. The windows, the connection, the simulated ECU and ecu-sim all ask here.
namespace PasswordText {

inline constexpr size_t Length = 8;

bool IsAllowed(char32_t c);

// Position of the first character that is not allowed, or npos when all are.
size_t FirstRefused(std::u32string_view typed);

// The password field: the characters as bytes, padded with zeros. Nullopt when a character
// is not allowed or there are more than Length of them.
std::optional<std::array<char, Length>> Encode(std::u32string_view typed);
// The same for text given as bytes (a command line, UTF-8): each byte is taken as one
// character, so every byte of a character beyond ASCII is refused.
std::optional<std::array<char, Length>> Encode(std::string_view typed);

// The allowed characters that are neither letters, digits nor the space, one space apart.
std::string Signs();

// What a refused password is told, in English (the translation key): %1 is Length and %2
// the Signs().
inline constexpr std::string_view MessageTemplate =
    "A password holds at most %1 characters, and only the letters A-Z and a-z without "
    "accents, the digits 0-9, the space and these signs:\n%2";
// The message filled in, for programs without a translator.
std::string Message();

} // namespace PasswordText
