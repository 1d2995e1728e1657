/*
 * Converts between the core's UTF-8 text and each platform. On Windows, names, arguments and
 * environment values pass through wide strings by way of std::filesystem::path's UTF-8 forms; on
 * POSIX the bytes go through unchanged. Path and Utf8 are the conversion pair the Windows branches
 * build on, and the last two functions change process-wide state.
 */
#include "i18n/NativeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace NativeFile {

std::filesystem::path Path(std::string_view utf8)
{
    // Built from a u8string so the bytes are read as UTF-8 rather than in the native narrow
    // encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* Open(const std::string& utf8Path, const char* mode)
{
#ifdef _WIN32
    // Widened byte by byte, which holds for the ASCII letters an fopen mode is made of.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    try {
        return ::_wfopen(Path(utf8Path).c_str(), wideMode.c_str());
    } catch (const std::exception&) {
        // Not UTF-8, so no name Windows could have.
        errno = ENOENT;
        return nullptr;
    }
#else
    return std::fopen(utf8Path.c_str(), mode);
#endif
}

std::vector<std::string> Arguments(int argc, char** argv)
{
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        // Starts at 1 to skip the program name, as the argv branch below does.
        for (int i = 1; i < count; ++i)
            args.push_back(Utf8(std::filesystem::path(wide[i])));
        ::LocalFree(wide);
        return args;
    }
#endif
    // An argc of 0 gives an empty list rather than a range starting past argv's end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::filesystem::path ProgramFile()
{
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // A length equal to the buffer size means the name was cut off, so the buffer doubles and
        // the call repeats.
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
#else
    std::error_code ec;
    // A failure, such as no /proc, yields an empty path through the error code rather than an
    // exception.
    return std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
}

std::string Environment(const char* name)
{
#ifdef _WIN32
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    return value ? Utf8(std::filesystem::path(value)) : std::string();
#else
    const char* value = std::getenv(name);
    return value ? value : "";
#endif
}

void UseBinaryStandardOutput()
{
#ifdef _WIN32
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

void WritesPastTheSizeLimitFail()
{
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace NativeFile
