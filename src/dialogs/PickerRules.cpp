#include "dialogs/PickerRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace PickerRules {

namespace {
unsigned char folded(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// What most file systems allow, for a system that does not tell.
constexpr size_t UsualLongestFileName = 255;
} // namespace

bool SortsAfter(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = folded(a[i]);
        unsigned char y = folded(b[i]);
        if (x != y)
            return x > y;
    }
    return a.size() > b.size();
}

CarNameVerdict CheckCarName(std::string_view name, size_t longestFileName)
{
    if (name.empty())
        return CarNameVerdict::Empty;
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return CarNameVerdict::LeavesFolder;
    if (name.size() + Extension.size() > longestFileName)
        return CarNameVerdict::TooLong;
    return CarNameVerdict::Acceptable;
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        char32_t code;
        char32_t least;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

size_t CountFilesWithoutTextNames(const std::string& folder)
{
    size_t count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < Extension.size())
            continue;
        std::string tail = name.substr(name.size() - Extension.size());
        for (char& c : tail)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::error_code fileError;
        if (tail == Extension && it->is_regular_file(fileError) && !IsValidUtf8(name))
            ++count;
    }
    return count;
}

size_t LongestFileName(const std::string& folder)
{
#if defined(__unix__) || defined(__APPLE__)
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0)
        return size_t(longest);
#else
    (void)folder;
#endif
    return UsualLongestFileName;
}

} // namespace PickerRules
