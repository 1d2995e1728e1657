#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Reads a firmware text line by line as the loader sees it: bytes 0..13 and 128..255 are
// dropped and a line ends after a line feed. A line keeps at most 514 characters, the
// longest S-record; the rest of a longer line is dropped and the line marked too long.
class SRecordReader
{
public:
    static constexpr size_t MaxLine = 514;

    explicit SRecordReader(std::span<const uint8_t> text) : m_text(text) {}

    // The next line's kept characters; empty at the end of the text and for a line that
    // keeps none (which ends a pass over the firmware). Valid until the next call.
    std::string_view NextLine();
    // True when the line last read had more than MaxLine characters.
    bool LineTooLong() const { return m_tooLong; }
    void Rewind()
    {
        m_position = 0;
        m_tooLong = false;
    }
    bool AtEnd() const { return m_position >= m_text.size(); }
    size_t Position() const { return m_position; }
    size_t Size() const { return m_text.size(); }

private:
    static bool kept(uint8_t byte) { return byte > 13 && byte < 128; }

    std::span<const uint8_t> m_text;
    size_t m_position = 0;
    bool m_tooLong = false;
    std::array<char, MaxLine> m_line{};
};
