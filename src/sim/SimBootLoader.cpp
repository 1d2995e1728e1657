/*
 * Imitates a boot loader over a byte stream. `receive` appends the client's bytes, and
 * `processInput` picks reset frames and commands (erase, page, program, read-back) off the head of
 * the input. `execute` applies each command to a sparse flash map in which an absent address reads
 * 0xFF. Each answer is queued in `m_pending` with the time it is due. Time moves only through
 * `tick`, which releases due answers into `m_out` for `readOutput` and drops a command left
 * half-sent for PartialCommandMs. Input that arrives after IdleReturnMs of idleness restarts the
 * session, so a reset frame must be answered again before any command runs.
 */
#include "sim/SimBootLoader.h"

#include "link/Communication.h"
#include "loader/BootLoaderProtocol.h"

#include <algorithm>
#include <cstdio>

namespace {

// Sent as the second byte of every reset answer.
constexpr uint8_t BootLoaderRevision = 0x03;

using namespace BootLoaderProtocol;
// A frame is matched against the version-3/4 frame, except for bytes 3 and 4, which may hold
// either version's pair.
constexpr auto& ResetFrame = ResetFrameVersion34;
constexpr uint8_t CheckVersion2[2] = {ResetFrameVersion2[3], ResetFrameVersion2[4]};
constexpr uint8_t CheckVersion34[2] = {ResetFrameVersion34[3], ResetFrameVersion34[4]};

} // namespace

SimBootLoader::SimBootLoader(const LoaderSettings& settings) : m_scrambler(settings) {}

// Clears the session, its buffers and the page register. The flash contents, the counters and the
// injected faults are kept.
void SimBootLoader::restart()
{
    m_in.clear();
    m_out.clear();
    m_pending.clear();
    m_answeredReset = false;
    m_lastResetAnswerMs = -1;
    m_lastInputMs = m_nowMs;
    m_page = 0;
}

void SimBootLoader::receive(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    // Input that follows a long idle spell begins a new session, and earlier half-sent bytes are
    // not joined to it.
    if (wantsApplication())
        restart();
    m_in.insert(m_in.end(), bytes, bytes + count);
    m_lastInputMs = m_nowMs;
    processInput();
}

size_t SimBootLoader::outputAvailable() const
{
    return m_out.size();
}

size_t SimBootLoader::readOutput(uint8_t* buffer, size_t max)
{
    // Returns 0 when nothing waits; what is copied out is removed from the output.
    const size_t count = std::min(max, m_out.size());
    std::copy_n(m_out.begin(), count, buffer);
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

void SimBootLoader::tick(int ms)
{
    // Due answers are released first; after that, input older than PartialCommandMs with no
    // command complete is dropped whole.
    m_nowMs += ms;
    releaseDueOutput();
    if (!m_in.empty() && m_nowMs - m_lastInputMs >= PartialCommandMs)
        m_in.clear();
}

bool SimBootLoader::wantsApplication() const
{
    return m_pending.empty() && m_in.empty() && m_nowMs - m_lastInputMs >= IdleReturnMs;
}

void SimBootLoader::queueOutput(const std::vector<uint8_t>& bytes, int delayMs)
{
    // Answers leave in the order of their commands, even behind a slow erase.
    long long due = m_nowMs + delayMs;
    // For example, an erase queued at 100 ms is due at 100 + EraseMs. A page answer queued at 101
    // ms with no delay still waits until that same time, so it leaves behind the erase answer.
    if (!m_pending.empty())
        due = std::max(due, m_pending.back().dueMs);
    m_pending.push_back({due, bytes});
    releaseDueOutput();
}

void SimBootLoader::releaseDueOutput()
{
    while (!m_pending.empty() && m_pending.front().dueMs <= m_nowMs) {
        m_out.insert(m_out.end(), m_pending.front().bytes.begin(), m_pending.front().bytes.end());
        m_pending.pop_front();
        // Answering counts as activity: the idle time starts after the last answer.
        m_lastInputMs = std::max(m_lastInputMs, m_nowMs);
    }
}

void SimBootLoader::answer(uint8_t status, int delayMs)
{
    // Every plain answer is three bytes: the status, then two zeros.
    queueOutput({status, 0x00, 0x00}, delayMs);
}

// Consumes a reset frame at the head of the input. False when the head is not (yet) one;
// a head that cannot become one loses its first byte.
bool SimBootLoader::takeResetFrame()
{
    const size_t available = std::min<size_t>(m_in.size(), 6);
    for (size_t i = 0; i < available; ++i) {
        bool matches = true;
        // Bytes 3 and 4 may each come from either version. The test at byte 4 then demands a whole
        // pair, so byte 3 from one version with byte 4 from the other fails.
        if (i == 3 || i == 4)
            matches = m_in[i] == CheckVersion2[i - 3] || m_in[i] == CheckVersion34[i - 3];
        else
            matches = m_in[i] == ResetFrame[i];
        if (i == 4)
            matches = (m_in[3] == CheckVersion2[0] && m_in[4] == CheckVersion2[1]) ||
                      (m_in[3] == CheckVersion34[0] && m_in[4] == CheckVersion34[1]);
        // Only the first byte is dropped, so the next byte can be tried as the start of a frame.
        if (!matches) {
            m_in.pop_front();
            return false;
        }
    }
    // Every byte so far matches, but the frame is not complete yet: it is left in place to wait
    // for the rest.
    if (available < 6)
        return false;
    const bool version2 = m_in[3] == CheckVersion2[0];
    m_in.erase(m_in.begin(), m_in.begin() + 6);
    // A silent loader consumes the frame without answering, so the session never starts.
    if (m_silent)
        return true;
    // Reset frames repeated within ResetAnswerGapMs are consumed but not answered again.
    if (m_lastResetAnswerMs < 0 || m_nowMs - m_lastResetAnswerMs >= ResetAnswerGapMs) {
        queueOutput({version2 ? StatusResetOlder : StatusOk, BootLoaderRevision, 0x00}, 0);
        m_lastResetAnswerMs = m_nowMs;
        m_answeredReset = true;
    }
    return true;
}

void SimBootLoader::processInput()
{
    while (!m_in.empty()) {
        const size_t before = m_in.size();
        if (m_in.front() == COMMUNICATION::Flag) {
            // Either a frame was taken or its first byte was dropped; in both cases the input
            // changed, so the loop goes on.
            if (takeResetFrame() || m_in.size() != before)
                continue;
            return; // an incomplete reset frame: wait for the rest
        }
        if (!m_answeredReset || m_silent) {
            m_in.pop_front(); // nothing runs a command before the session starts
            continue;
        }
        const uint8_t command = m_in.front();
        size_t needed = 1;
        // Lengths: an erase is 1 byte, a page or a read-back 4 bytes. A program command is 4
        // header bytes plus fourth + 1 data bytes, so a fourth byte of 0x0F means 20 bytes in all.
        if (command == CommandPage || command == CommandReadBack)
            needed = 4;
        else if (command == CommandProgram)
            needed = m_in.size() >= 4 ? 4 + static_cast<size_t>(m_in[3]) + 1 : 4;
        else if (command != CommandErase) {
            m_in.pop_front(); // unknown byte
            continue;
        }
        // An incomplete command stays in the input until more bytes arrive, or until `tick` drops
        // it.
        if (m_in.size() < needed)
            return;
        execute();
    }
}

void SimBootLoader::execute()
{
    const uint8_t command = m_in.front();
    // An erase always clears the page. Only an erase that is not refused empties the flash, and
    // its answer comes EraseMs later.
    if (command == CommandErase) {
        m_in.pop_front();
        ++m_eraseCount;
        m_page = 0;
        if (m_refuseErase) {
            answer(StatusRefused);
            return;
        }
        m_flash.clear();
        answer(StatusOk, EraseMs);
        return;
    }

    const uint16_t address = m_scrambler.UnscrambleAddress(m_in[1], m_in[2]);
    // For a page command the fourth byte is the scrambled page. For a program or read-back it is
    // the byte count minus one, taken unscrambled.
    const uint8_t fourth = m_in[3];
    m_in.erase(m_in.begin(), m_in.begin() + 4);
    if (command == CommandPage) {
        // A page command is accepted only when it addresses PageRegister.
        if (address != PageRegister) {
            answer(StatusRefused);
            return;
        }
        m_page = m_scrambler.UnscrambleData(fourth);
        answer(StatusOk);
        return;
    }

    const size_t count = static_cast<size_t>(fourth) + 1;
    // The page supplies address bits 16 to 23. For example, page 2 at address 0xFFFE gives byte 3
    // at 0x020001.
    const uint32_t page = static_cast<uint32_t>(m_page) << 16;
    m_page = 0; // a page holds for the one command that follows it
    // The address is a 16-bit register: past the page's end it wraps to the page's start.
    const auto byteAt = [page, address](size_t i) {
        return page | ((address + static_cast<uint32_t>(i)) & 0xFFFF);
    };
    const uint32_t start = byteAt(0);
    if (command == CommandProgram) {
        std::vector<uint8_t> data(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(count));
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(count));
        ++m_programCount;
        // A refused command has still consumed its data and still counts as a program.
        if (m_refuseProgramAt && *m_refuseProgramAt == start) {
            answer(StatusRefused);
            return;
        }
        bool inFlash = true;
        // Every byte must fall within FlashFirst..FlashLast, or nothing is written.
        for (size_t i = 0; i < count; ++i)
            inFlash = inFlash && byteAt(i) >= FlashFirst && byteAt(i) <= FlashLast;
        if (!inFlash) {
            answer(StatusRefused);
            return;
        }
        bool programmed = true;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t at = byteAt(i);
            const uint8_t wanted = m_scrambler.UnscrambleData(data[i]);
            // Flash only clears bits; a byte that needed a 0 turned back to 1 fails.
            const uint8_t value = flashAt(at) & wanted;
            programmed = programmed && value == wanted;
            // Keeping 0xFF out of the map keeps it sparse, and keeps such bytes out of the dump.
            if (value == 0xFF)
                m_flash.erase(at);
            else
                m_flash[at] = value;
        }
        answer(programmed ? StatusOk : StatusRefused);
        return;
    }

    // Read-back.
    std::vector<uint8_t> bytes(count);
    bool corrupt = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t at = byteAt(i);
        ++m_readBacks[at];
        // While injected errors remain, a read-back covering m_readBackErrorAt has its first byte
        // spoiled. One error is used up for each such command.
        corrupt = corrupt || (m_readBackErrors > 0 && at == m_readBackErrorAt);
        // Only page 0 holds the vector area; a read there returns the vectors instead of the
        // flash.
        const bool vector = at >= 0xFF80 && at <= 0xFFFF;
        bytes[i] = m_scrambler.ScrambleData(vector ? protectedVector(at) : flashAt(at));
    }
    if (corrupt) {
        --m_readBackErrors;
        bytes[0] ^= 0x5A;
    }
    // The data is followed by a plain OK answer.
    bytes.insert(bytes.end(), {StatusOk, 0x00, 0x00});
    queueOutput(bytes, 0);
}

uint8_t SimBootLoader::protectedVector(uint32_t address) const
{
    // The boot loader's own reset and interrupt vectors all point into it.
    return (address & 1) ? 0x00 : 0xF8;
}

uint8_t SimBootLoader::flashAt(uint32_t address) const
{
    // Addresses are taken to 24 bits, and an unwritten one reads as erased (0xFF).
    auto it = m_flash.find(address & 0xFFFFFF);
    return it == m_flash.end() ? 0xFF : it->second;
}

std::vector<uint8_t> SimBootLoader::flashRead(uint32_t address, size_t count) const
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = flashAt(address + static_cast<uint32_t>(i));
    return bytes;
}

// Unlike a program command, this overwrites the bytes directly without the bit-clearing rule; 0xFF
// removes an entry.
void SimBootLoader::flashWrite(uint32_t address, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t at = (address + static_cast<uint32_t>(i)) & 0xFFFFFF;
        if (bytes[i] == 0xFF)
            m_flash.erase(at);
        else
            m_flash[at] = bytes[i];
    }
}

int SimBootLoader::readBackCount(uint32_t address) const
{
    auto it = m_readBacks.find(address);
    return it == m_readBacks.end() ? 0 : it->second;
}

std::string SimBootLoader::flashDumpText() const
{
    // Writes S2 records. For example, a single 0x12 at 0x001000 has the count 1 + 4 = 5, the sum 5
    // + 0x10 + 0x12 = 0x27, and the checksum ~0x27 & 0xFF = 0xD8, giving "S20500100012D8".
    std::string text;
    auto it = m_flash.begin();
    while (it != m_flash.end()) {
        const uint32_t start = it->first;
        std::vector<uint8_t> run;
        // A record ends at a gap in the addresses or at 16 bytes.
        while (it != m_flash.end() && it->first == start + run.size() && run.size() < 16) {
            run.push_back(it->second);
            ++it;
        }
        unsigned sum = static_cast<unsigned>(run.size() + 4) + ((start >> 16) & 0xFF) +
                       ((start >> 8) & 0xFF) + (start & 0xFF);
        char field[16];
        std::snprintf(field, sizeof field, "S2%02X%06X", static_cast<unsigned>(run.size() + 4),
                      static_cast<unsigned>(start));
        text += field;
        for (uint8_t byte : run) {
            std::snprintf(field, sizeof field, "%02X", byte);
            text += field;
            sum += byte;
        }
        std::snprintf(field, sizeof field, "%02X\n", (~sum) & 0xFF);
        text += field;
    }
    // The file always ends with the same fixed S9 record.
    text += "S9030000FC\n";
    return text;
}
