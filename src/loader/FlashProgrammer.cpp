/*
 * Drives one programming run over a LoaderLink. Execute checks the text and opens the port. Run
 * then resets the ECU into its boot loader, erases, sends every data record, rereads the text and
 * reads each record back. Execute then closes the port and reports the outcome. Every wait is
 * polling plus the injected sleep, and each poll loop also watches the stop flag. Addresses go out
 * through the scrambler, and records above 0xFFFF are preceded by a page command.
 */
#include "loader/FlashProgrammer.h"

#include "loader/BootLoaderProtocol.h"
#include "loader/FirmwareText.h"
#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace BootLoaderProtocol;

FlashProgrammer::FlashProgrammer(LoaderLink& link, const LoaderSettings& settings, Sleep sleep,
                                 Show show, const std::atomic<bool>* stop)
    : m_link(link), m_scrambler(settings), m_sleep(std::move(sleep)), m_show(std::move(show)),
      m_stop(stop)
{
}

void FlashProgrammer::show()
{
    if (m_show)
        m_show(m_report);
}

// Returns quietly on a timeout or a stop; the read that follows decides. It waits at most polls ×
// pauseMs, which is 500 × 2 ms = 1 s for a programmed record.
void FlashProgrammer::waitForBytes(int count, int pauseMs, int polls)
{
    for (int i = 0; i < polls && !stopped(); ++i) {
        if (m_link.BytesWaiting() >= count)
            return;
        m_sleep(pauseMs);
    }
}

bool FlashProgrammer::statusOk(int pauseMs, int polls)
{
    waitForBytes(3, pauseMs, polls);
    std::array<uint8_t, 3> status{};
    // Only the first of the three status bytes is judged; a short read, as after a timeout, fails.
    return m_link.ReadBytes(status.data(), 3) == 3 && status[0] == StatusOk;
}

LoaderResult FlashProgrammer::Execute(std::span<const uint8_t> firmwareText,
                                      BootLoaderVersion version)
{
    m_report = ProgressReport{};
    // Checked again here, so no path reaches the port with a text that the check refuses.
    if (!CheckFirmwareText(firmwareText).Accepted())
        return LoaderResult::FirmwareRefused;
    if (!m_link.OpenComm()) {
        m_report.message = LoaderMessage::PortFailed;
        show();
        return LoaderResult::PortNotOpened;
    }
    const LoaderResult result = run(firmwareText, version);
    m_link.CloseComm();
    switch (result) {
    case LoaderResult::Success:
        m_report.message = LoaderMessage::Success;
        m_report.progress = 100;
        break;
    case LoaderResult::ResetFailed:
        m_report.message = LoaderMessage::ResetFailed;
        break;
    case LoaderResult::EraseFailed:
        m_report.message = LoaderMessage::EraseFailed;
        break;
    case LoaderResult::ProgrammingFailed:
        m_report.message = LoaderMessage::ProgrammingFailed;
        break;
    case LoaderResult::VerificationFailed:
        m_report.message = LoaderMessage::VerificationFailed;
        break;
    // Stopped returns here, without a report.
    default:
        return result;
    }
    show();
    return result;
}

LoaderResult FlashProgrammer::run(std::span<const uint8_t> text, BootLoaderVersion version)
{
    // A step that fails because a stop was asked for is not a fault of the ECU.
    const auto failed = [this](LoaderResult result) {
        return stopped() ? LoaderResult::Stopped : result;
    };
    if (!reset(version))
        return failed(LoaderResult::ResetFailed);
    if (!erase())
        return failed(LoaderResult::EraseFailed);

    SRecordReader reader(text);
    // Programming spans 25 to 100 by position in the text: halfway through gives 25 + 37 = 62.
    // Verifying then counts again from 0.
    m_report.progress = 20;
    m_report.message = LoaderMessage::Programming;
    for (auto line = reader.NextLine(); !line.empty(); line = reader.NextLine()) {
        if (stopped())
            return LoaderResult::Stopped;
        m_report.progress = static_cast<int>(25 + 75 * static_cast<long long>(reader.Position()) /
                                                      static_cast<long long>(reader.Size()));
        show();
        // A line that Parse yields no record for is passed over without programming.
        if (auto record = SRecord::Parse(line); record && !programRecord(*record))
            return failed(LoaderResult::ProgrammingFailed);
    }

    reader.Rewind();
    m_report.message = LoaderMessage::Verifying;
    for (auto line = reader.NextLine(); !line.empty(); line = reader.NextLine()) {
        if (stopped())
            return LoaderResult::Stopped;
        m_report.progress = static_cast<int>(100 * static_cast<long long>(reader.Position()) /
                                             static_cast<long long>(reader.Size()));
        show();
        auto record = SRecord::Parse(line);
        // Records at 0xFF80 to 0xFFFF are programmed but not read back.
        if (record && !ReadBackSkipped(record->address) && !verifyRecord(*record))
            return failed(LoaderResult::VerificationFailed);
    }
    return LoaderResult::Success;
}

bool FlashProgrammer::reset(BootLoaderVersion version)
{
    m_report.message = LoaderMessage::Resetting;
    show();
    const auto& frame =
        version == BootLoaderVersion::Version2 ? ResetFrameVersion2 : ResetFrameVersion34;
    // Stale input is dropped first, so an old byte cannot pass as the reset answer.
    m_link.Purge();
    std::array<uint8_t, 256> answer{};
    // Up to 3000 rounds of one frame plus 5 ms, about 15 s of waiting, before the reset fails.
    for (int round = 0; round < ResetRounds && !stopped(); ++round) {
        m_link.SendBytes(frame.data(), static_cast<int>(frame.size()));
        m_sleep(5);
        const int waiting = m_link.BytesWaiting();
        if (waiting <= 0)
            continue;
        const int read = m_link.ReadBytes(answer.data(), static_cast<int>(answer.size()));
        // Accepted only when the whole queued answer was read and it opens with E0 or E1. The
        // purge after a short pause drops any rest of it before the erase command.
        if (read == waiting && (answer[0] == StatusOk || answer[0] == StatusResetOlder)) {
            m_sleep(5);
            m_link.Purge();
            return true;
        }
    }
    return false;
}

bool FlashProgrammer::erase()
{
    m_report.progress = 5;
    m_report.message = LoaderMessage::Erasing;
    show();
    const uint8_t command = CommandErase;
    m_link.SendBytes(&command, 1);
    // Up to 4000 polls of 10 ms. Progress shows 10, 15 and 20 at polls 75, 150 and 225, computed
    // as 10 + 5 × (poll / 75 − 1).
    for (int poll = 1; poll <= ErasePolls && !stopped(); ++poll) {
        if (m_link.BytesWaiting() >= 3)
            break;
        if (poll == 75 || poll == 150 || poll == 225) {
            m_report.progress = 10 + 5 * (poll / 75 - 1);
            show();
        }
        m_sleep(10);
    }
    std::array<uint8_t, 3> status{};
    // Read even after a timeout or a stop: fewer than three bytes then fail the erase.
    return m_link.ReadBytes(status.data(), 3) == 3 && status[0] == StatusOk;
}

bool FlashProgrammer::setPage(uint32_t address, int pauseMs)
{
    const auto [high, low] = m_scrambler.ScrambleAddress(PageRegister);
    const std::array<uint8_t, 4> command{
        CommandPage, high, low, m_scrambler.ScrambleData(static_cast<uint8_t>(address >> 16))};
    m_link.SendBytes(command.data(), 4);
    return statusOk(pauseMs, 500);
}

bool FlashProgrammer::programRecord(SRecord& record)
{
    if (record.address > 0xFFFF && !setPage(record.address, 2))
        return false;
    // Scrambles the record's bytes in place, so each pass works on a freshly parsed record.
    for (size_t i = 0; i < record.length; ++i)
        record.data[i] = m_scrambler.ScrambleData(record.data[i]);
    const auto [high, low] = m_scrambler.ScrambleAddress(static_cast<uint16_t>(record.address));
    const std::array<uint8_t, 4> command{CommandProgram, high, low,
                                         static_cast<uint8_t>(record.length - 1)};
    const int length = static_cast<int>(record.length);
    if (m_link.SendBytes(command.data(), 4) < 4 ||
        m_link.SendBytes(record.data.data(), length) < length)
        return false;
    return statusOk(2, 500);
}

bool FlashProgrammer::verifyRecord(SRecord& record)
{
    if (record.address > 0xFFFF && !setPage(record.address, 1))
        return false;
    for (size_t i = 0; i < record.length; ++i)
        record.data[i] = m_scrambler.ScrambleData(record.data[i]);
    const auto [high, low] = m_scrambler.ScrambleAddress(static_cast<uint16_t>(record.address));
    const std::array<uint8_t, 4> command{CommandReadBack, high, low,
                                         static_cast<uint8_t>(record.length - 1)};
    const int length = static_cast<int>(record.length);
    std::array<uint8_t, SRecord::MaxData> readBack{};
    // Three attempts. After a mismatch or a bad status, a 50 ms pause and a purge clear the
    // leftover answer before resending.
    for (int attempt = 0; attempt < 3 && !stopped(); ++attempt) {
        m_link.SendBytes(command.data(), 4);
        waitForBytes(length, 1, 500);
        const bool same =
            m_link.ReadBytes(readBack.data(), length) == length &&
            std::equal(readBack.begin(), readBack.begin() + length, record.data.begin());
        if (same && statusOk(1, 100))
            return true;
        m_sleep(50);
        m_link.Purge();
    }
    return false;
}
