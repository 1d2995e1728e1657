/*
 * Fit runs three passes in a fixed order. Long words are shortened first, so the cut measures the
 * shortened text. The text is then cut to MaxCharacters units or MaxLines lines. Wrap points go in
 * last, so they never count toward the cut. Quote stands apart: it trims to its own budget and
 * blanks control characters. Every cut position passes through wholeCharacters.
 */
#include "dialogs/MessageText.h"

#include <algorithm>

namespace MessageText {

namespace {

bool isSpace(char16_t c)
{
    // WrapPoint counts as a blank, so one already in the text ends a word both for shortening and
    // for the wrap count.
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == WrapPoint;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A cut at `at` would split a surrogate pair: move it back before the pair.
size_t wholeCharacters(std::u16string_view text, size_t at)
{
    return at > 0 && at < text.size() && isLowSurrogate(text[at]) ? at - 1 : at;
}

std::u16string shortenLongWords(std::u16string_view text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        const std::u16string_view word = text.substr(i, end - i);
        if (word.size() <= LongestWord) {
            out += word;
        } else {
            // With LongestWord at 100, a 150-unit word keeps units 0–49, an ellipsis and units
            // 101–149: 100 units in all.
            const size_t head = wholeCharacters(word, LongestWord / 2);
            const size_t tail = wholeCharacters(word, word.size() - (LongestWord / 2 - 1));
            out += word.substr(0, head);
            out += Ellipsis;
            out += word.substr(tail);
        }
        i = end;
    }
    return out;
}

std::u16string cut(std::u16string_view text)
{
    size_t lines = 1;
    size_t end = 0;
    for (; end < text.size(); ++end) {
        if (end >= MaxCharacters)
            break;
        if (text[end] == u'\n' && ++lines > MaxLines)
            break;
    }
    if (end == text.size())
        return std::u16string(text);
    std::u16string out(text.substr(0, wholeCharacters(text, end)));
    while (!out.empty() && (out.back() == u' ' || out.back() == u'\n'))
        out.pop_back();
    out += Ellipsis;
    return out;
}

std::u16string wrapPoints(std::u16string_view text)
{
    std::u16string out;
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isSpace(c)) {
            run = 0;
        } else if (run >= WrapEvery && !isLowSurrogate(c)) {
            out += WrapPoint;
            run = 0;
        }
        out += c;
        if (!isSpace(c))
            ++run;
    }
    return out;
}

} // namespace

std::u16string Fit(std::u16string_view text)
{
    return wrapPoints(cut(shortenLongWords(text)));
}

std::u16string Quote(std::u16string_view text, size_t maxCharacters)
{
    std::u16string out;
    // With the default 40, a 100-unit text keeps 20 units, an ellipsis and the last 19 (tail 81),
    // so the result is 40 units. Below 3 the text is only truncated.
    if (text.size() > maxCharacters && maxCharacters >= 3) {
        const size_t head = wholeCharacters(text, maxCharacters / 2);
        size_t tail = text.size() - (maxCharacters - 1 - head);
        // The end keeps whole characters too, by giving up the one cut in half.
        if (isLowSurrogate(text[tail]))
            ++tail;
        out.append(text.substr(0, head)).append(1, Ellipsis).append(text.substr(tail));
    } else {
        out.assign(text.substr(0, std::min(text.size(), maxCharacters)));
    }
    for (char16_t& c : out)
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029)
            c = u' ';
    return out;
}

} // namespace MessageText
