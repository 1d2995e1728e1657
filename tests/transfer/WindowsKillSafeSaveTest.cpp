// Saves cut short on Windows: a child process saves two contents in turn over one file and
// is ended with TerminateProcess at random moments, which lands inside the write, the flush
// and the move as well. After each end the target must be the one content or the other,
// byte for byte, never a part of one.

#include "i18n/IniFile.h"
#include "i18n/NativeFile.h"

#include <windows.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    std::string data;
    IniFile::ReadFile(NativeFile::Utf8(path), data);
    return data;
}

// A folder with Polish letters in its name, so the wide names are tried too.
struct TempFolder
{
    TempFolder()
    {
        path = fs::temp_directory_path() /
               NativeFile::Path("ox-zapis-\xc5\xbc\xc3\xb3\xc5\x82w-" +
                                std::to_string(::GetCurrentProcessId()));
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

TEST(WindowsKillSafeSave, AWriterEndedAnywhereLeavesTheOldOrTheNewFile)
{
    TempFolder folder;
    // Large enough that a save takes a while, and of different sizes, so a cut shows.
    const std::string first(300 * 1024 / 2, 'a');
    const std::string second(250 * 1024 / 2 + 17, 'b');
    const fs::path firstFile = folder.path / "first";
    const fs::path secondFile = folder.path / "second";
    const fs::path target = folder.path / NativeFile::Path("Samoch\xc3\xb3" "d.md4");
    ASSERT_TRUE(IniFile::WriteFileAtomically(NativeFile::Utf8(firstFile), first));
    ASSERT_TRUE(IniFile::WriteFileAtomically(NativeFile::Utf8(secondFile), second));
    ASSERT_TRUE(IniFile::WriteFileAtomically(NativeFile::Utf8(target), first));

    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const fs::path writer = fs::path(self).parent_path() / "save_loop.exe";
    ASSERT_TRUE(fs::exists(writer)) << writer.string();
    std::wstring commandLine = L"\"" + writer.wstring() + L"\" \"" + target.wstring() +
                               L"\" \"" + firstFile.wstring() + L"\" \"" +
                               secondFile.wstring() + L"\"";

    std::mt19937 random(11);
    // Up to well past the writer's start, which is slow under Wine.
    std::uniform_int_distribution<int> wait(0, 300);
    int changed = 0;
    for (int round = 0; round < 30; ++round) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(writer.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                     0, nullptr, nullptr, &startup, &process));
        ::Sleep(DWORD(wait(random)));
        ::TerminateProcess(process.hProcess, 9);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exitCode = 0;
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        ASSERT_EQ(exitCode, 9u) << "the writer stopped by itself: a save failed";

        const std::string now = readAll(target);
        ASSERT_TRUE(now == first || now == second)
            << "round " << round << ": " << now.size() << " bytes, neither content";
        changed += now == second;
    }
    // Not a condition of the rule, only a sign the writer got as far as saving.
    std::cout << changed << " of 30 rounds ended with the second content\n";
}

} // namespace
