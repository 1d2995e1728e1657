#include "runs/PasswordText.h"

namespace PasswordText {

namespace {

constexpr char32_t FirstAllowed = U' ';
constexpr char32_t LastAllowed = U'~';

bool isLetterOrDigit(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

} // namespace

bool IsAllowed(char32_t c)
{
    return c >= FirstAllowed && c <= LastAllowed;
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
    // Bounded by the field as well as by the text, so the optimiser sees no write past it.
    for (size_t i = 0; i < field.size() && i < typed.size(); ++i)
        field[i] = static_cast<char>(typed[i]);
    return field;
}

std::optional<std::array<char, Length>> Encode(std::string_view typed)
{
    std::u32string wide;
    for (char c : typed)
        wide += static_cast<char32_t>(static_cast<unsigned char>(c));
    return Encode(std::u32string_view(wide));
}

std::string Signs()
{
    std::string signs;
    for (char32_t c = FirstAllowed; c <= LastAllowed; ++c) {
        if (c == U' ' || isLetterOrDigit(c))
            continue;
        if (!signs.empty())
            signs += ' ';
        signs += static_cast<char>(c);
    }
    return signs;
}

std::string Message()
{
    std::string text(MessageTemplate);
    // Put together rather than replaced in place: GCC 12 warns of an overlap in an inlined
    // std::string::replace that cannot happen.
    const auto fill = [&text](std::string_view mark, const std::string& value) {
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            text = text.substr(0, at) + value + text.substr(at + mark.size());
    };
    fill("%1", std::to_string(Length));
    fill("%2", Signs());
    return text;
}

} // namespace PasswordText
