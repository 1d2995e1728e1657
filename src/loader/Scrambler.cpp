/*
 * Reversibly scrambles 16-bit addresses and data bytes with the LoaderSettings constants: each
 * value is rotated right by one bit, then XORed and shifted by an 8-bit addition or subtraction.
 * The unscramble methods undo the same steps in reverse order with wrap-around arithmetic, so
 * unscrambling a scrambled value gives it back for any constants.
 */
#include "loader/Scrambler.h"

Scrambler::Scrambler(const LoaderSettings& settings)
    : m_xorHigh(settings.addressXorHigh), m_xorLow(settings.addressXorLow),
      m_addHigh(settings.addressAddHigh), m_subLow(settings.addressSubLow),
      m_dataXor(settings.dataXor), m_dataAdd(settings.dataAdd)
{
}

std::pair<uint8_t, uint8_t> Scrambler::ScrambleAddress(uint16_t address) const
{
    // Rotating right by one moves bit 0 to bit 15: 0x0003 becomes 0x8001.
    uint16_t rotated = static_cast<uint16_t>((address >> 1) | (address << 15));
    uint8_t high = static_cast<uint8_t>(rotated >> 8) ^ m_xorHigh;
    uint8_t low = static_cast<uint8_t>(rotated) ^ m_xorLow;
    return {static_cast<uint8_t>(high + m_addHigh), static_cast<uint8_t>(low - m_subLow)};
}

uint16_t Scrambler::UnscrambleAddress(uint8_t high, uint8_t low) const
{
    uint8_t h = static_cast<uint8_t>(high - m_addHigh) ^ m_xorHigh;
    uint8_t l = static_cast<uint8_t>(low + m_subLow) ^ m_xorLow;
    uint16_t rotated = static_cast<uint16_t>((h << 8) | l);
    // Rotating left by one undoes the right rotation: 0x8001 becomes 0x0003 again.
    return static_cast<uint16_t>((rotated << 1) | (rotated >> 15));
}

uint8_t Scrambler::ScrambleData(uint8_t byte) const
{
    // Same one-bit right rotation on a byte: 0x03 becomes 0x81.
    uint8_t rotated = static_cast<uint8_t>((byte >> 1) | (byte << 7));
    return static_cast<uint8_t>((rotated ^ m_dataXor) + m_dataAdd);
}

uint8_t Scrambler::UnscrambleData(uint8_t byte) const
{
    uint8_t rotated = static_cast<uint8_t>(byte - m_dataAdd) ^ m_dataXor;
    return static_cast<uint8_t>((rotated << 1) | (rotated >> 7));
}
