#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Reads a firmware text line by line as the loader sees it: bytes 0..13 and 128..255 are
// dropped, a line ends after a line feed, and a line holds at most 512 kept characters (the
// rest of a longer line comes back as the next line).
class SRecordReader
{
public:
    static constexpr size_t MaxLine = 512;

    explicit SRecordReader(std::span<const uint8_t> text) : m_text(text) {}

    // The next line's kept characters; empty at the end of the text and for a line that
    // keeps none (which ends a pass over the firmware). Valid until the next call.
    std::string_view NextLine();
    void Rewind() { m_position = 0; }
    size_t Position() const { return m_position; }
    size_t Size() const { return m_text.size(); }

private:
    static bool kept(uint8_t byte) { return byte > 13 && byte < 128; }

    std::span<const uint8_t> m_text;
    size_t m_position = 0;
    std::array<char, MaxLine> m_line{};
};
