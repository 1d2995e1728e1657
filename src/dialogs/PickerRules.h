#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Rules of the settings-file picker that need no windows.
namespace PickerRules {

// The list's order: byte by byte with a to z taken as A to Z (other bytes by their code);
// a text that begins another is the smaller. True when `a` sorts after `b`.
bool SortsAfter(std::string_view a, std::string_view b);

// What the extension adds to a car name to make its file name.
inline constexpr std::string_view Extension = ".md4";

// Whose file names: Windows refuses more characters and names than POSIX, and measures a
// name in UTF-16 units where POSIX counts bytes.
enum class FileNameRules
{
    Posix,
    Windows,
};
#ifdef _WIN32
inline constexpr FileNameRules NativeRules = FileNameRules::Windows;
#else
inline constexpr FileNameRules NativeRules = FileNameRules::Posix;
#endif

enum class CarNameVerdict
{
    Acceptable,
    Empty,
    LeavesFolder, // a separator of any platform, "." or "..", a zero byte; on Windows ':' too
                  // (a drive or a stream)
    TooLong,      // with the extension, longer than the folder's file names may be
    NotAllowed,   // Windows only: < > " | ? *, a control character, or a device name
                  // (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) that no file can have
};

// A car name (UTF-8) is the file name without ".md4": it must not be empty, must not leave
// the chosen folder and, with the extension, must fit in `longestFileName` as FileNameLength
// counts.
CarNameVerdict CheckCarName(std::string_view name, size_t longestFileName,
                            FileNameRules rules = NativeRules);

// The length of a file name (UTF-8) as the system's limit counts it: bytes on POSIX, UTF-16
// units on Windows.
size_t FileNameLength(std::string_view name, FileNameRules rules = NativeRules);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF): only such a name can be shown and opened again by what is shown.
bool IsValidUtf8(std::string_view text);

// How many settings files (names ending in the extension, any case) of `folder` have names
// that are not valid UTF-8; the list cannot show them. 0 when the folder cannot be listed.
size_t CountFilesWithoutTextNames(const std::string& folder);

// The longest file name, as FileNameLength counts, that `folder` (UTF-8) can hold (255 when
// the system cannot say).
size_t LongestFileName(const std::string& folder);

} // namespace PickerRules
