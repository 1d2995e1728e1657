#pragma once

#include "i18n/IniFile.h"

#include <filesystem>
#include <string>

// Where Setup.ini is: one lookup for both programs and every tool, whatever they read from
// it (the language, the workshop name, the settings-file key, the loader's settings). In
// order: the file a tool is given (--setup), the one OX700S_SETUP_INI names, beside the
// program when it runs from a folder of its own that is writable or already holds the file,
// else the user's configuration folder. An installed program (<prefix>/bin with its data in
// <prefix>/share/ox700s) always takes the user's.
namespace SetupLookup {

enum class Origin
{
    Option,
    Variable,
    ProgramFolder,
    UserFolder,
};

struct Found
{
    std::string path; // UTF-8
    Origin origin;

    // How a message names where the file came from: "given with --setup" and the like.
    std::string Describe() const;
};

// Reads the file found into `text`. One given with --setup must be there; one found
// otherwise may be absent (`text` empty: the built-in defaults apply), but one that is
// there and cannot be read, or a folder, is an error for every origin: its key or language
// taken for the defaults would do the wrong thing quietly: not Ok, with `error` then.
IniFile::ReadStatus Read(const Found& found, std::string& text, std::string& error);

// `given`: the path given on the command line, empty when none. `programFolder`: the folder
// of the running program.
Found Find(const std::string& given, const std::filesystem::path& programFolder);
// The same for the running program.
Found Find(const std::string& given = {});

// The user's configuration folder for the system's files (~/.config/ox700s,
// %LOCALAPPDATA%\ox700s); not made here.
std::filesystem::path UserFolder();

// True when programFolder is a <prefix>/bin whose data sits in <prefix>/share/ox700s.
bool IsInstalledLayout(const std::filesystem::path& programFolder);
std::filesystem::path InstalledDataFolder(const std::filesystem::path& programFolder);

} // namespace SetupLookup
