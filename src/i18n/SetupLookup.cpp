/*
 * Resolves which Setup.ini to use and reads it. Find returns the first candidate that applies
 * together with its Origin. Read uses that Origin to decide whether a missing file is an error,
 * and through Describe to word every error it returns.
 */
#include "i18n/SetupLookup.h"

#include "i18n/NativeFile.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace SetupLookup {

namespace {

// Named for the system, not for one program, so both programs and the tools share it.
constexpr const char* SystemFolder = "ox700s";
constexpr const char* FileName = "Setup.ini";
constexpr const char* Variable = "OX700S_SETUP_INI";

bool holdsData(const std::filesystem::path& folder)
{
    std::error_code ec;
    // Either a locale folder or schOX700.jpg marks a folder as holding data; a failed check counts
    // as not there.
    return std::filesystem::is_directory(folder / "locale", ec) ||
           std::filesystem::exists(folder / "schOX700.jpg", ec);
}

bool writable(const std::filesystem::path& folder)
{
#ifdef _WIN32
    return ::_waccess(folder.c_str(), 2) == 0;
#else
    return ::access(folder.c_str(), W_OK) == 0;
#endif
}

bool ownFolderUsable(const std::filesystem::path& programFolder)
{
    // An empty folder, as when the program file cannot be found, or an installed bin folder always
    // falls through to the user's folder.
    if (programFolder.empty() || IsInstalledLayout(programFolder))
        return false;
    std::error_code ec;
    // A folder that is not writable still qualifies when Setup.ini is already in it.
    return writable(programFolder) || std::filesystem::exists(programFolder / FileName, ec);
}

} // namespace

std::string Found::Describe() const
{
    switch (origin) {
    case Origin::Option:
        return "given with --setup";
    case Origin::Variable:
        return std::string("named by ") + Variable;
    case Origin::ProgramFolder:
        return "beside the programs";
    case Origin::UserFolder:
        return "the user's";
    }
    return {};
}

std::filesystem::path InstalledDataFolder(const std::filesystem::path& programFolder)
{
    // lexically_normal folds the "..", so /opt/x/bin gives /opt/x/share/ox700s without touching
    // the disk.
    return (programFolder / ".." / "share" / SystemFolder).lexically_normal();
}

bool IsInstalledLayout(const std::filesystem::path& programFolder)
{
    // A folder with its own data is not an installed layout, even when a share folder exists
    // beside it.
    return !holdsData(programFolder) && holdsData(InstalledDataFolder(programFolder));
}

std::filesystem::path UserFolder()
{
#ifdef _WIN32
    return NativeFile::Path(NativeFile::Environment("LOCALAPPDATA")) / SystemFolder;
#else
    const std::string config = NativeFile::Environment("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls back to
    // HOME/.config.
    if (!config.empty() && config.front() == '/')
        return std::filesystem::path(config) / SystemFolder;
    return std::filesystem::path(NativeFile::Environment("HOME")) / ".config" / SystemFolder;
#endif
}

Found Find(const std::string& given, const std::filesystem::path& programFolder)
{
    if (!given.empty())
        return {given, Origin::Option};
    // Tests and installations may point the programs and the tools at one file explicitly.
    if (std::string named = NativeFile::Environment(Variable); !named.empty())
        return {named, Origin::Variable};
    if (ownFolderUsable(programFolder))
        return {NativeFile::Utf8(programFolder / FileName), Origin::ProgramFolder};
    return {NativeFile::Utf8(UserFolder() / FileName), Origin::UserFolder};
}

IniFile::ReadStatus Read(const Found& found, std::string& text, std::string& error)
{
    text.clear();
    std::error_code ec;
    const std::filesystem::path path = NativeFile::Path(found.path);
    // Checked first, for every origin, so that a folder gets its own message.
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read " + found.path + " (" + found.Describe() + "): it is a folder";
        return IniFile::ReadStatus::CannotOpen;
    }
    // A missing file is accepted only when the existence check itself succeeded; a failed check
    // goes on to ReadFile, which reports it.
    if (found.origin != Origin::Option && !std::filesystem::exists(path, ec) && !ec)
        return IniFile::ReadStatus::Ok;
    std::string why;
    const IniFile::ReadStatus status = IniFile::ReadFile(found.path, text, &why);
    if (status != IniFile::ReadStatus::Ok)
        error = why + " (" + found.Describe() + ")";
    return status;
}

Found Find(const std::string& given)
{
    return Find(given, NativeFile::ProgramFile().parent_path());
}

} // namespace SetupLookup
