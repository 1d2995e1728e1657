#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// How a typed controller password becomes the ECU's eight password bytes. Each character
// must be one byte on the line and no two characters may share a byte, so only printable
// ASCII (space to '~') is taken: a letter with an accent has no byte of its own that every
// program and ECU agree on.
namespace PasswordText {

inline constexpr size_t Length = 8;

bool IsAllowed(char32_t c);

// Position of the first character that is not allowed, or npos when all are.
size_t FirstRefused(std::u32string_view typed);

// The password field: the characters as bytes, padded with zeros. Nullopt when a character
// is not allowed or there are more than Length of them.
std::optional<std::array<char, Length>> Encode(std::u32string_view typed);

} // namespace PasswordText
