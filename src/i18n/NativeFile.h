#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// File names are UTF-8 text everywhere in the core. POSIX takes those bytes as they are;
// Windows takes wide (UTF-16) names, and its narrow calls would read the bytes in the ANSI
// code page, so a name with Polish letters would name another file or none. Every file the
// core opens by name goes through here.
namespace NativeFile {

// The path a UTF-8 name stands for, and back.
std::filesystem::path Path(std::string_view utf8);
std::string Utf8(const std::filesystem::path& path);

// std::fopen for a UTF-8 name. Give "b" in `mode`: the core's files are bytes, and Windows
// would otherwise turn each LF into CR LF.
std::FILE* Open(const std::string& utf8Path, const char* mode);

// The program's arguments as UTF-8 (on Windows read again from the wide command line, as
// argv holds them in the ANSI code page).
std::vector<std::string> Arguments(int argc, char** argv);

// The running program's file, and an environment variable's value as UTF-8 ("" when unset).
std::filesystem::path ProgramFile();
std::string Environment(const char* name);

// Standard output and error as bytes: a file's text written there (decode) is then the
// same on every system, with no CR added before each LF by Windows.
void UseBinaryStandardOutput();

// A write past the file size limit (ulimit -f) fails with an error the writer reports and
// cleans up after, rather than ending the program with a temporary file left behind. Called
// once at the start of each program: the disposition is the whole process's.
void WritesPastTheSizeLimitFail();

} // namespace NativeFile
