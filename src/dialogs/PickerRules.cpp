#include "dialogs/PickerRules.h"

#include "i18n/NativeFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <type_traits>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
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

// Windows opens the device, not a file, for these names with any extension (so a settings
// file "NUL.md4" would vanish); trailing blanks before the extension do not help.
bool isWindowsDeviceName(std::string_view name)
{
    const size_t dot = name.find('.');
    std::string_view stem = name.substr(0, dot);
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    std::string upper;
    for (char c : stem)
        upper += char(folded(c));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device)
            return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}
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

CarNameVerdict CheckCarName(std::string_view name, size_t longestFileName, FileNameRules rules)
{
    const bool windows = rules == FileNameRules::Windows;
    if (name.empty())
        return CarNameVerdict::Empty;
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos ||
        (windows && name.find(':') != std::string_view::npos))
        return CarNameVerdict::LeavesFolder;
    if (windows && (isWindowsDeviceName(name) ||
                    std::any_of(name.begin(), name.end(), [](char c) {
                        return static_cast<unsigned char>(c) < 0x20 ||
                               std::string_view("<>\"|?*").find(c) != std::string_view::npos;
                    })))
        return CarNameVerdict::NotAllowed;
    if (FileNameLength(name, rules) + Extension.size() > longestFileName)
        return CarNameVerdict::TooLong;
    return CarNameVerdict::Acceptable;
}

size_t FileNameLength(std::string_view name, FileNameRules rules)
{
    if (rules == FileNameRules::Posix)
        return name.size();
    // One unit for each code point, two past U+FFFF (a surrogate pair): every byte but the
    // continuation bytes starts one, and a four-byte lead starts two.
    size_t units = 0;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += (byte & 0xF8) == 0xF0 ? 2 : 1;
    }
    return units;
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
    for (std::filesystem::directory_iterator it(NativeFile::Path(folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        // Windows names are UTF-16 and come back as UTF-8 unless they hold a lone surrogate,
        // which no UTF-8 can say; POSIX names come back as their bytes, whatever they are.
        std::string name;
        try {
            name = NativeFile::Utf8(it->path().filename());
        } catch (const std::exception&) {
            // A stand-in with the same ending, counted as a name without text.
            const auto native = it->path().filename().native();
            const size_t tail = std::min(native.size(), Extension.size());
            name.assign(1 + tail, '?');
            name[0] = '\xff';
            for (size_t k = 0; k < tail; ++k) {
                const auto c = native[native.size() - tail + k];
                if (static_cast<std::make_unsigned_t<std::remove_const_t<decltype(c)>>>(c) < 0x80)
                    name[1 + k] = char(c);
            }
        }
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
#elif defined(_WIN32)
    // The limit is the volume's: ask its root (C:\, \\server\share\).
    wchar_t root[MAX_PATH];
    DWORD longest = 0;
    if (::GetVolumePathNameW(NativeFile::Path(folder).c_str(), root, MAX_PATH) &&
        ::GetVolumeInformationW(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) &&
        longest > 0)
        return size_t(longest);
#else
    (void)folder;
#endif
    return UsualLongestFileName;
}

} // namespace PickerRules
