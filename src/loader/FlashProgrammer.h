#pragma once

#include "loader/LoaderLink.h"
#include "loader/LoaderResult.h"
#include "loader/LoaderSettings.h"
#include "loader/Scrambler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

struct SRecord;

// The boot-loader versions of the window's version box, by index.
enum class BootLoaderVersion : int
{
    Version2 = 0,
    Version34 = 1,
};

// What the window shows after each step of a run.
struct ProgressReport
{
    int progress = 0; // 0..100
    LoaderMessage message = LoaderMessage::Resetting;
};

// One programming run: reset into the boot loader, erase, program every record, read them
// back, close. Plain code over a LoaderLink; the caller supplies the sleep (real or
// virtual) and where reports go. Each step is reported once, and so is a failure.
class FlashProgrammer
{
public:
    static constexpr int ResetRounds = 3000;
    static constexpr int ErasePolls = 4000;

    using Sleep = std::function<void(int ms)>;
    using Show = std::function<void(const ProgressReport&)>;

    // `stop`, when given, may be set from any thread: the run then leaves at its next poll
    // or sleep, closes the port and returns Stopped, without a report.
    FlashProgrammer(LoaderLink& link, const LoaderSettings& settings, Sleep sleep, Show show,
                    const std::atomic<bool>* stop = nullptr);

    // Runs the whole sequence over the deciphered firmware text. A text that
    // CheckFirmwareText refuses gives FirmwareRefused before the port is opened, with no
    // report: the caller checks first, to say why.
    LoaderResult Execute(std::span<const uint8_t> firmwareText, BootLoaderVersion version);

    static bool ReadBackSkipped(uint32_t address) { return address >= 0xFF80 && address <= 0xFFFF; }

private:
    LoaderResult run(std::span<const uint8_t> text, BootLoaderVersion version);
    bool reset(BootLoaderVersion version);
    bool erase();
    bool programRecord(SRecord& record);
    bool verifyRecord(SRecord& record);
    bool setPage(uint32_t address, int pauseMs);
    bool statusOk(int pauseMs, int polls);
    void waitForBytes(int count, int pauseMs, int polls);
    void show();
    bool stopped() const { return m_stop && m_stop->load(); }

    LoaderLink& m_link;
    Scrambler m_scrambler;
    Sleep m_sleep;
    Show m_show;
    ProgressReport m_report;
    const std::atomic<bool>* m_stop;
};
