/*
 * Rewrites in place, so from position 9 on the mirrored source is already rewritten: position i
 * ends as its original value plus 16.
 */
#include "loader/KeyIvText.h"

void KeyIvText(std::string& text)
{
    constexpr size_t length = 17;
    if (text.size() != length)
        return;
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[length - 1 - i]) + i);
}
