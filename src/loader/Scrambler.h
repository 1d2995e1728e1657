#pragma once

#include "loader/LoaderSettings.h"

#include <cstdint>
#include <utility>

// The two byte transformations addresses and data travel under to the boot loader, and
// their inverses (the boot loader's side).
class Scrambler
{
public:
    explicit Scrambler(const LoaderSettings& settings);

    // Returns {high, low} as sent.
    std::pair<uint8_t, uint8_t> ScrambleAddress(uint16_t address) const;
    uint16_t UnscrambleAddress(uint8_t high, uint8_t low) const;
    uint8_t ScrambleData(uint8_t byte) const;
    uint8_t UnscrambleData(uint8_t byte) const;

private:
    uint8_t m_xorHigh, m_xorLow, m_addHigh, m_subLow, m_dataXor, m_dataAdd;
};
