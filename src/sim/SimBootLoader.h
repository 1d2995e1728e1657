#pragma once

#include "loader/BootLoaderProtocol.h"
#include "loader/LoaderSettings.h"
#include "loader/Scrambler.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The ECU's boot loader as the firmware loader meets it: answers the reset frame, erase,
// page, program and read-back commands, undoing the scrambling, over a byte stream in
// virtual time. The flash is a sparse 24-bit space whose erased bytes read FF.
//
// Session rules:
// - A reset frame (7E 77 00 + check value of either boot-loader version + 7E) is answered
//   with three bytes: E1 (version 2 frame) or E0 (version 3 or 4 frame), then 03 00. While a
//   loader keeps sending reset frames, only one answer is given per ResetAnswerGapMs, so
//   frames still in flight after the answer do not leave stray bytes on the line.
// - Commands E4, 74, 86 and 95 are answered with three status bytes, E0 00 00 when carried
//   out and E5 00 00 when refused. The erase answers after EraseMs. A page set by 74 holds
//   for the one program or read-back command that follows it; later ones use page 0. The
//   16-bit address wraps within its page. A program command that touches a byte outside
//   FlashFirst..FlashLast is refused and programs nothing.
// - Reading back FF80..FFFF of page 0 returns the boot loader's own protected vectors, not
//   what was programmed there.
// - wantsApplication() turns true once the line has been quiet (nothing received, nothing
//   pending) for IdleReturnMs since the session started or since the last byte heard or
//   answered, whether or not a reset frame was answered: the application's own reset frame
//   starts a session that nothing may follow. Any byte received afterwards starts a fresh
//   session (the flash is kept).
class SimBootLoader
{
public:
    static constexpr int ResetAnswerGapMs = 200;
    static constexpr int EraseMs = 1200;
    static constexpr int IdleReturnMs = 2000;
    // A command left incomplete this long is dropped, so the parser finds the next one.
    static constexpr int PartialCommandMs = 200;
    static constexpr uint8_t StatusOk = BootLoaderProtocol::StatusOk;
    static constexpr uint8_t StatusRefused = 0xE5;

    explicit SimBootLoader(const LoaderSettings& settings);

    // Link side.
    void receive(const uint8_t* bytes, size_t count);
    size_t outputAvailable() const;
    size_t readOutput(uint8_t* buffer, size_t max);
    void tick(int ms);
    bool wantsApplication() const;
    // Starts a fresh session at once (pending input and output discarded, flash kept). A new
    // boot loader starts its first session when it is made.
    void restart();

    // Flash image.
    uint8_t flashAt(uint32_t address) const;
    std::vector<uint8_t> flashRead(uint32_t address, size_t count) const;
    // Presets contents, as an older firmware would have left them.
    void flashWrite(uint32_t address, const std::vector<uint8_t>& bytes);
    // Every byte that is not FF, in address order.
    const std::map<uint32_t, uint8_t>& flash() const { return m_flash; }
    // The non-erased bytes as S2 records of up to 16 bytes, one per line, ended by S9.
    std::string flashDumpText() const;

    // Counters tests look at.
    int eraseCount() const { return m_eraseCount; }
    int programCount() const { return m_programCount; }
    // Number of read-back commands whose range touched `address`.
    int readBackCount(uint32_t address) const;

    // Faults on demand.
    void setSilent(bool silent) { m_silent = silent; }           // no answer at all
    void setRefuseErase(bool refuse) { m_refuseErase = refuse; } // erase answered E5
    void setRefuseProgramAt(std::optional<uint32_t> address)     // that record E5
    {
        m_refuseProgramAt = address;
    }
    // The next `times` read-backs covering `address` return a corrupted first byte.
    void setReadBackErrors(uint32_t address, int times)
    {
        m_readBackErrorAt = address;
        m_readBackErrors = times;
    }

private:
    void processInput();
    bool takeResetFrame();
    void execute();
    void answer(uint8_t status, int delayMs = 0);
    void queueOutput(const std::vector<uint8_t>& bytes, int delayMs);
    void releaseDueOutput();
    uint8_t protectedVector(uint32_t address) const;

    Scrambler m_scrambler;
    std::deque<uint8_t> m_in;
    std::deque<uint8_t> m_out;
    struct Pending
    {
        long long dueMs;
        std::vector<uint8_t> bytes;
    };
    std::deque<Pending> m_pending;
    std::map<uint32_t, uint8_t> m_flash;
    std::map<uint32_t, int> m_readBacks;
    long long m_nowMs = 0;
    long long m_lastInputMs = 0;
    long long m_lastResetAnswerMs = -1;
    bool m_answeredReset = false;
    uint8_t m_page = 0;
    int m_eraseCount = 0;
    int m_programCount = 0;
    bool m_silent = false;
    bool m_refuseErase = false;
    std::optional<uint32_t> m_refuseProgramAt;
    uint32_t m_readBackErrorAt = 0;
    int m_readBackErrors = 0;
};
