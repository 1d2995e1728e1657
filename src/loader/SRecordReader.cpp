#include "loader/SRecordReader.h"

std::string_view SRecordReader::NextLine()
{
    size_t length = 0;
    while (m_position < m_text.size()) {
        const uint8_t byte = m_text[m_position];
        if (length == MaxLine) {
            // A full line still owns the dropped bytes and the line feed that follow it, so
            // a line of exactly the limit does not leave an empty line behind.
            if (kept(byte))
                break;
            ++m_position;
            if (byte == '\n')
                break;
            continue;
        }
        ++m_position;
        if (byte == '\n')
            break;
        if (kept(byte))
            m_line[length++] = static_cast<char>(byte);
    }
    return {m_line.data(), length};
}
