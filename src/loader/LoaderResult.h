#pragma once

// Outcome of a loader start: of a programming run, or of what stopped one from starting.
// In the command-line modes the program's exit status is this value, so the numbers stay.
enum class LoaderResult : int
{
    Success = 0,
    PortNotOpened = 1,
    EraseFailed = 2,
    ResetFailed = 4,
    ProgrammingFailed = 6,
    VerificationFailed = 7,
    // No run: the firmware file is missing or unreadable, does not decipher, or its text is
    // not one the loader will program.
    FileNotOpened = 8,
    FileNotDeciphered = 9,
    FirmwareRefused = 10,
    // The run was stopped because the program ends.
    Stopped = 11,
    // The program did not start: unusable command line, or no display for the window.
    UsageError = 64,
    NoDisplay = 69, // runtime/Display.h's NoDisplayExitCode, shared with the calibration program
};

constexpr int ExitCode(LoaderResult result)
{
    return static_cast<int>(result);
}

// Indices into the loader's message table.
enum class LoaderMessage : int
{
    Resetting = 0,
    ResetFailed = 1,
    Erasing = 2,
    EraseFailed = 3,
    Programming = 4,
    PortFailed = 5,
    ProgrammingFailed = 6,
    Success = 7,
    Verifying = 8,
    VerificationFailed = 9,
    FileFailed = 10,
};
constexpr int MessageCount = 11;
