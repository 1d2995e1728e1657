/*
 * Checks how MessageText shortens text for message dialogs. Fit leaves an ordinary message alone.
 * For long text it cuts in the middle with an Ellipsis and adds WrapPoint characters so that no
 * unbreakable run is longer than WrapEvery. It also caps the text at MaxCharacters and MaxLines
 * and never splits a UTF-16 surrogate pair. Quote turns line breaks and tabs into spaces and
 * shortens to QuoteCharacters while keeping both ends. The two helpers measure the result:
 * longestRun finds the longest stretch a dialog could not wrap, and withoutWrapPoints removes the
 * added wrap points so the visible text can be matched.
 */
#include "dialogs/MessageText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using MessageText::Ellipsis;
using MessageText::WrapPoint;

// The longest run of characters with no place to wrap.
size_t longestRun(const std::u16string& text)
{
    // The run restarts at every space, newline or WrapPoint, so "ab cd" gives 2 and "abcd" gives
    // 4.
    size_t longest = 0, run = 0;
    for (char16_t c : text) {
        run = (c == u' ' || c == u'\n' || c == WrapPoint) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

std::u16string withoutWrapPoints(std::u16string text)
{
    // std::erase (C++20) drops every WrapPoint at once, which leaves only the characters a reader
    // sees.
    std::erase(text, WrapPoint);
    return text;
}

TEST(MessageText, AnOrdinaryMessageIsLeftAlone)
{
    const std::u16string text = u"The file: 'Golf IV'\nalready exists.\nDo you want to overwrite?";
    EXPECT_EQ(MessageText::Fit(text), text);
}

TEST(MessageText, ALongNameKeepsItsEndsAndCanWrapEverywhere)
{
    // A 240-character name with distinct first and last letters, so both kept ends can be told
    // from the cut middle.
    const std::u16string name = u"A" + std::u16string(238, u'x') + u"Z";
    const std::u16string fitted =
        MessageText::Fit(u"The file: '" + name + u"'\nalready exists.\nDo you want to overwrite?");
    // Without the added wrap points the 240-character name would be one run far past WrapEvery.
    EXPECT_LE(longestRun(fitted), MessageText::WrapEvery);
    const std::u16string shown = withoutWrapPoints(fitted);
    EXPECT_EQ(shown.find(u"The file: 'Axxx"), 0u);
    // An ellipsis with x on both sides shows the cut fell inside the name, not at its start or
    // end.
    EXPECT_NE(shown.find(std::u16string(u"xx") + Ellipsis + u"xx"), std::u16string::npos);
    EXPECT_NE(shown.find(u"xZ'\nalready exists.\nDo you want to overwrite?"), std::u16string::npos)
        << "the question after the name stays whole";
    // 240 characters of name plus the fixed text must come down to at most 200 visible characters.
    EXPECT_LE(shown.size(), 200u);
}

TEST(MessageText, AnEndlessTextIsCutByCharactersAndByLines)
{
    std::u16string words;
    // 10000 repetitions of "port " make 50000 characters, far past MaxCharacters but easy to wrap,
    // so only the length limit can act.
    for (int i = 0; i < 10000; ++i)
        words += u"port ";
    const std::u16string cut = withoutWrapPoints(MessageText::Fit(u"Could not open " + words));
    // The +1 leaves room for the Ellipsis that marks the cut after the kept characters.
    EXPECT_LE(cut.size(), MessageText::MaxCharacters + 1);
    EXPECT_EQ(cut.back(), Ellipsis);

    std::u16string lines;
    for (int i = 0; i < 100; ++i)
        lines += u"line\n";
    // 100 short lines: under the character limit, so only the line limit cuts them.
    const std::u16string fewer = MessageText::Fit(lines);
    // MaxLines lines have one newline fewer than lines, so newlines + 1 must equal the limit
    // exactly.
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), u'\n') + 1, long(MessageText::MaxLines));
    EXPECT_EQ(fewer.back(), Ellipsis);
}

TEST(MessageText, SurrogatePairsAreNeverSplit)
{
    std::u16string emoji;
    // 400 emoji are 800 UTF-16 units, all of them surrogates, so any cut falls between two halves
    // unless Fit moves it.
    for (int i = 0; i < 400; ++i)
        emoji += u"\U0001F600";
    const std::u16string fitted = MessageText::Fit(emoji);
    // The bounds check lets low(i + 1) at the last index count as "no low half" rather than read
    // past the end.
    auto high = [&](size_t i) {
        return i < fitted.size() && fitted[i] >= 0xD800 && fitted[i] <= 0xDBFF;
    };
    auto low = [&](size_t i) {
        return i < fitted.size() && fitted[i] >= 0xDC00 && fitted[i] <= 0xDFFF;
    };
    for (size_t i = 0; i < fitted.size(); ++i) {
        // Each high half must be followed by a low half, and each low half preceded by a high
        // half. Together these find a half left alone at either side of a cut or an ellipsis.
        if (high(i)) {
            EXPECT_TRUE(low(i + 1)) << i;
        }
        if (low(i)) {
            EXPECT_TRUE(i > 0 && high(i - 1)) << i;
        }
    }
}

// A pasted cell or a file name quoted in a one-line message: no line breaks, no runaway
// length, the start and the end kept.
TEST(MessageText, QuotedOutsideTextStaysOnOneShortLine)
{
    EXPECT_EQ(MessageText::Quote(u"abc"), u"abc");
    // Newline, tab, carriage return and U+2028 (line separator) each become one space, so the
    // quote cannot break the line of the message it stands in.
    EXPECT_EQ(MessageText::Quote(u"a\nb\tc\rd\u2028e"), u"a b c d e");
    // 130 characters go over QuoteCharacters, so the result is exactly that long and its last
    // three characters are the original ending.
    const std::u16string quoted = MessageText::Quote(std::u16string(127, u'x') + u"end");
    EXPECT_EQ(quoted.size(), MessageText::QuoteCharacters);
    EXPECT_EQ(quoted.substr(quoted.size() - 3), u"end");
    EXPECT_NE(quoted.find(Ellipsis), std::u16string::npos);
    std::u16string emoji;
    // 60 emoji are 120 units, enough to need a cut that must land between pairs.
    for (int i = 0; i < 60; ++i)
        emoji += u"\U0001F600";
    const std::u16string cut = MessageText::Quote(emoji);
    EXPECT_LE(cut.size(), MessageText::QuoteCharacters);
    for (size_t i = 0; i < cut.size(); ++i)
        if (cut[i] >= 0xD800 && cut[i] <= 0xDBFF) {
            // Only high halves are checked here: a high half at the very end, its partner cut off,
            // would fail the i + 1 bound.
            EXPECT_TRUE(i + 1 < cut.size() && cut[i + 1] >= 0xDC00 && cut[i + 1] <= 0xDFFF) << i;
        }
}

} // namespace
