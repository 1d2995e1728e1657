/*
 * Checks typed controller passwords against the printable-ASCII rule and packs accepted ones into
 * the fixed-length field.
 */
#include "transfer/PasswordText.h"

namespace PasswordText {

bool IsAllowed(char32_t c)
{
    // Space and tilde bound printable ASCII, so each accepted code point fits one byte unchanged.
    return c >= U' ' && c <= U'~';
}

size_t FirstRefused(std::u32string_view typed)
{
    for (size_t i = 0; i < typed.size(); ++i)
        if (!IsAllowed(typed[i]))
            return i;
    return std::u32string_view::npos;
}

std::optional<std::array<char, Length>> Encode(std::u32string_view typed)
{
    if (typed.size() > Length || FirstRefused(typed) != std::u32string_view::npos)
        return std::nullopt;
    std::array<char, Length> field{};
    for (size_t i = 0; i < typed.size(); ++i)
        field[i] = static_cast<char>(typed[i]);
    return field;
}

} // namespace PasswordText
