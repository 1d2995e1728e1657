#pragma once

#include <array>
#include <cstdint>

// The bytes of the boot-loader protocol, shared by the loader and the simulated boot loader.
namespace BootLoaderProtocol {

constexpr uint8_t CommandErase = 0xE4;
constexpr uint8_t CommandPage = 0x74;
constexpr uint8_t CommandProgram = 0x86;
constexpr uint8_t CommandReadBack = 0x95;
// First status byte of a command carried out; the reset answer may also start with E1.
constexpr uint8_t StatusOk = 0xE0;
constexpr uint8_t StatusResetOlder = 0xE1;
// Address of the page register written by the page command.
constexpr uint16_t PageRegister = 0x0030;
// The flash the boot loader programs: below it lie the registers (the page register among
// them) and the RAM. A command carries one page and a 16-bit address, so a record's bytes
// share one 64 KiB page.
constexpr uint32_t FlashFirst = 0x001000;
constexpr uint32_t FlashLast = 0x03FFFF;
constexpr uint32_t PageSize = 0x10000;

// The link's reset command; its check value differs between boot-loader versions (version 2
// uses the CRC with initial value FFFF, versions 3 and 4 the link's own).
constexpr std::array<uint8_t, 6> ResetFrameVersion2{0x7E, 0x77, 0x00, 0x9E, 0x5B, 0x7E};
constexpr std::array<uint8_t, 6> ResetFrameVersion34{0x7E, 0x77, 0x00, 0xF2, 0x40, 0x7E};

} // namespace BootLoaderProtocol
