#pragma once

#include "model/Nodes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The ECU's error codes: one byte per fault, 1-30 present, the same plus 100 recorded and
// back to normal, 200 an attempt at unauthorised access. Texts are returned as the English
// catalogue keys; a window passes them through its translation.
class ERRORS
{
public:
    static constexpr size_t ListSize = 200;
    static constexpr uint8_t UnauthorizedAccess = Codes::UnauthorizedAccess;
    // A fault's code plus this offset says the fault has since returned to normal.
    static constexpr uint8_t ReturnedToOk = 100;

    // The English text of a code; "Unknow error" for a code without a text of its own.
    static const char* GetErrorDescription(int code);

    // The codes of a node 4.1 list, from its first byte up to the first 0 (excluded) or
    // the end of its 200 bytes.
    static std::span<const uint8_t> ListedCodes(std::span<const uint8_t, ListSize> list);
};
