/*
 * Maps the ECU's one-byte error codes to English catalogue texts, and cuts a fixed 200-byte error
 * list down to the codes it holds. ListedCodes returns a view into the caller's buffer, so that
 * buffer must outlive the span it returns.
 */
#include "live/Errors.h"

#include <algorithm>

namespace {

struct CodeText
{
    int code;
    const char* text;
};

// Every text is a whole catalogue entry, so a translation may word the "returned" forms
// freely.
constexpr CodeText Texts[] = {
    {0, "No errors"},
    {1, "RPM sensor signal level"},
    {2, "Reducer temperature sensor malfunction"},
    {3, "Reducer temperature too high"},
    {4, "Gas rail temperature sensor malfunction"},
    {5, "Gas rail temperature too high"},
    {6, "MAP sensor signal level too low"},
    {7, "MAP sensor signal level too high"},
    {12, "TPS sensor signal level too low"},
    {13, "TPS sensor signal level too high"},
    {14, "ECU temperature too low"},
    {15, "ECU temperature too high"},
    {16, "Power voltage too low"},
    {17, "Power voltage too high"},
    {30, "Gas pressure too low"},
    {101, "RPM sensor signal level->Return to OK"},
    {102, "Reducer temperature sensor malfunction->Return to OK"},
    {103, "Reducer temperature too high->Return to OK"},
    {104, "Gas rail temperature sensor malfunction->Return to OK"},
    {105, "Gas rail temperature too high->Return to OK"},
    {106, "MAP sensor signal level too low->Return to OK"},
    {107, "MAP sensor signal level too high->Return to OK"},
    {112, "TPS sensor signal level too low->Return to OK"},
    {113, "TPS sensor signal level too high->Return to OK"},
    {114, "ECU temperature too low->Return to OK"},
    {115, "ECU temperature too high->Return to OK"},
    {116, "Power voltage too low->Return to OK"},
    {117, "Power voltage too high->Return to OK"},
    {130, "Gas pressure too low->Return to OK"},
    {200, "Unauthorized access"},
};

} // namespace

const char* ERRORS::GetErrorDescription(int code)
{
    // This is a linear search in table order. Code 5 gives "Gas rail temperature too high" and 105
    // gives its "->Return to OK" form, while a code with no entry, such as 8 or 31, falls through
    // to the unknown text.
    for (const CodeText& entry : Texts)
        if (entry.code == code)
            return entry.text;
    return "Unknow error";
}

std::span<const uint8_t> ERRORS::ListedCodes(std::span<const uint8_t, ListSize> list)
{
    // When there is no zero byte, find returns the end and all 200 bytes count. A list starting
    // with 0 gives an empty span, and a list reading 3, 16, 0, ... gives the two codes 3 and 16.
    const auto end = std::find(list.begin(), list.end(), uint8_t{0});
    return list.first(static_cast<size_t>(end - list.begin()));
}
