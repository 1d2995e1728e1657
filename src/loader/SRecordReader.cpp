/*
 * Skips dropped bytes, so "S1\r\n" yields "S1"; characters past MaxLine are read but not stored,
 * and the too-long mark resets on each line.
 */
#include "loader/SRecordReader.h"

std::string_view SRecordReader::NextLine()
{
    size_t length = 0;
    m_tooLong = false;
    while (m_position < m_text.size()) {
        const uint8_t byte = m_text[m_position++];
        if (byte == '\n')
            break;
        if (!kept(byte))
            continue;
        if (length < MaxLine)
            m_line[length++] = static_cast<char>(byte);
        else
            m_tooLong = true;
    }
    return {m_line.data(), length};
}
