#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Makes a message fit a dialog on any screen: a very long word (a file or port name) keeps
// its start and end around an ellipsis, every word gets a place to wrap at least every
// WrapEvery characters, and the whole message is cut after MaxLines lines or MaxCharacters
// characters. Texts are UTF-16, as the windows hold them; surrogate pairs stay whole.
namespace MessageText {

inline constexpr size_t LongestWord = 100;
inline constexpr size_t WrapEvery = 30;
inline constexpr size_t MaxCharacters = 480;
inline constexpr size_t MaxLines = 12;

// Invisible, and a place where a line may wrap.
inline constexpr char16_t WrapPoint = u'\u200B';
inline constexpr char16_t Ellipsis = u'\u2026';

std::u16string Fit(std::u16string_view text);

// Outside text quoted inside a one-line message (a pasted cell, a file name): line breaks
// and other control characters become blanks, and a text longer than `maxCharacters` keeps
// its start and end around an ellipsis.
inline constexpr size_t QuoteCharacters = 40;
std::u16string Quote(std::u16string_view text, size_t maxCharacters = QuoteCharacters);

} // namespace MessageText
