#pragma once

#include "loader/LoaderLink.h"
#include "loader/LoaderResult.h"
#include "loader/LoaderSettings.h"
#include "loader/Scrambler.h"

#include <cstdint>
#include <functional>
#include <span>

struct SRecord;

// What the window shows after each step of a run.
struct ProgressReport
{
    int progress = 0; // 0..100
    int message = -1; // index into the message table, -1 before the first
    bool showSuccess = false;
};

// One programming run: reset into the boot loader, erase, program every record, read them
// back, close. Plain code over a LoaderLink; the caller supplies the sleep (real or
// virtual) and where reports go.
class FlashProgrammer
{
public:
    static constexpr int BootLoaderVersion2 = 0;
    static constexpr int BootLoaderVersion34 = 1;
    static constexpr int ResetRounds = 3000;
    static constexpr int ErasePolls = 4000;

    using Sleep = std::function<void(int ms)>;
    using Show = std::function<void(const ProgressReport&)>;

    FlashProgrammer(LoaderLink& link, const LoaderSettings& settings, Sleep sleep, Show show);

    // Runs the whole sequence over the deciphered firmware text; returns a LoaderResult.
    int Execute(std::span<const uint8_t> firmwareText, int bootLoaderVersion);

    static bool ReadBackSkipped(uint32_t address) { return address >= 0xFF80 && address <= 0xFFFF; }

private:
    int run(std::span<const uint8_t> text, int bootLoaderVersion);
    bool reset(int bootLoaderVersion);
    bool erase();
    bool programRecord(SRecord& record);
    bool verifyRecord(SRecord& record);
    bool setPage(uint32_t address, int pauseMs);
    bool statusOk(int pauseMs, int polls, int* firstByte = nullptr);
    void waitForBytes(int count, int pauseMs, int polls);
    void show();

    LoaderLink& m_link;
    Scrambler m_scrambler;
    Sleep m_sleep;
    Show m_show;
    ProgressReport m_report;
};
