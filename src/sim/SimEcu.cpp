/*
 * Simulates the ECU on a byte link in virtual microseconds. Bytes from the PC, optionally paced
 * and corrupted by noise, go either to the boot loader or to a frame parser. The parser unescapes
 * frames, checks them and dispatches read and write requests against a `CONTROLLER_DATA` block.
 * Replies are encoded, may be dropped or made late, and wait in `m_pending` until due. They are
 * then placed in `m_output` with byte timing. `tick` drives all of this one millisecond at a time.
 * Lock state, the challenge, a stored copy of the block and the pending restart are shared between
 * these paths. A reset frame switches to the boot loader until it hands back, after which the
 * application restarts from the stored settings.
 */
#include "sim/SimEcu.h"

#include "link/Communication.h"
#include "loader/BootLoaderProtocol.h"
#include "loader/LoaderSettings.h"
#include "model/Nodes.h"
#include "runs/PasswordText.h"
#include "sim/SimBootLoader.h"
#include "sim/SimDiagnostics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace {

// The ECU answers a node by its group and node; the leaf byte does not matter here.
bool samePlace(NodePath path, NodePath node)
{
    return path.a == node.a && path.b == node.b;
}

// A longer stretch between flags is counted as invalid and dropped, and the parser then waits for
// the next flag.
constexpr size_t MaxFrameContent = 600;

// Byte ranges of the block that only the ECU itself changes: a write of a subtree that
// contains them leaves them as they were.
struct Range
{
    size_t offset;
    size_t size;
};
constexpr Range AutocalibrationReport[] = {
    {offsetof(CONTROLLER_BLOCK, AUTOCALIBRATION_Petrol_Time), 2},
    {offsetof(CONTROLLER_BLOCK, AUTOCALIBRATION_Phase), 1},
    {offsetof(CONTROLLER_BLOCK, AUTOCALIBRATION_RPM), 2},
};
// Sizes are byte counts from the named first field. `handleWrite` copies these spans back from its
// snapshot taken before the write.
constexpr Range LiveGroup{offsetof(CONTROLLER_BLOCK, Ster), 24};
constexpr Range ErrorList{offsetof(CONTROLLER_BLOCK, ERROR_List), 201};
constexpr Range IdentityGroup{offsetof(CONTROLLER_BLOCK, ECU_Channel_Count), 172};
constexpr Range DebugGroup{offsetof(CONTROLLER_BLOCK, vb), 24};
// What a store keeps over a restart: groups 1 and 2, group 6 and the three tables.
constexpr Range StoredRanges[] = {
    {0, offsetof(CONTROLLER_BLOCK, Ster)},
    {offsetof(CONTROLLER_BLOCK, SIM_1),
     offsetof(CONTROLLER_BLOCK, SIM_6) + sizeof(uint32_t) - offsetof(CONTROLLER_BLOCK, SIM_1)},
    {offsetof(CONTROLLER_BLOCK, Table8), sizeof(CONTROLLER_BLOCK::Table8) +
                                             sizeof(CONTROLLER_BLOCK::Table9) +
                                             sizeof(CONTROLLER_BLOCK::Table10)},
};

// Whether a write of `path` carries leaf a.b.c (groups 1 and 2 look at c, the others not).
bool covers(NodePath path, uint8_t a, uint8_t b, uint8_t c = 0)
{
    // A node byte of 0 writes the whole group, so it covers every node in the group.
    if (path.a != a || (path.b != 0 && path.b != b))
        return false;
    // Groups 1 and 2, apart from node 2.3, are matched down to the leaf, and leaf 0 means the
    // whole node. `covers({2,4,0},2,4,1)` is true, while `{2,4,2}` is not.
    if (a <= 2 && !(a == 2 && b == 3))
        return path.c == 0 || path.c == c;
    return true;
}

std::string fixedText(const char* field, size_t size)
{
    // Fixed fields need not end in NUL. The text stops at the first NUL or at `size`.
    size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

// Compares without stopping at the first difference, so timing tells nothing about the password.
bool sameSecret(const std::string& given, const std::string& expected)
{
    // An empty expected value never matches, so an empty password or an absent challenge answer
    // cannot be matched.
    if (expected.empty())
        return false;
    // A length difference alone makes `diff` nonzero. Missing given bytes compare as 0.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned>(static_cast<uint8_t>(i < given.size() ? given[i] : 0) ^
                                      static_cast<uint8_t>(expected[i]));
    return diff == 0;
}

std::string randomCode(SimRandom& random)
{
    // 32 characters, so `% 32` picks each one evenly.
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code(8, ' ');
    for (char& ch : code)
        ch = alphabet[random.next() % (sizeof(alphabet) - 1)];
    return code;
}

} // namespace

// Each random stream is seeded from the same seed combined with its own constant. The streams
// therefore differ from each other, yet repeat for the same seed.
SimEcu::SimEcu(SimEcuOptions options)
    : m_options(std::move(options)), m_data([](std::string_view, std::string_view) {}),
      m_engine(m_options.seed), m_lineRandom(m_options.seed ^ 0x51ED270B27A4C6F3ull),
      m_faultRandom(m_options.seed ^ 0x3C6EF372FE94F82Bull),
      m_secretRandom(m_options.seed ^ 0xA54FF53A5F1D36F1ull)
{
    // `locked` only says that a password exists. `resetApplication` then derives `m_unlocked` from
    // it.
    m_passwordSet = m_options.locked;
    // The password is set as the program would send it; one the rule refuses is no password
    // this ECU could be unlocked with.
    const auto field = PasswordText::Encode(m_options.password);
    if (!field)
        throw std::invalid_argument("ecu password: " + PasswordText::Message());
    // The password is kept as the text before the first NUL of the encoded field.
    m_password = fixedText(field->data(), field->size());
    auto& block = m_data.Block();
    block.ECU_Channel_Count = static_cast<uint8_t>(m_options.channels);
    block.ECU_Version_Prefix = 2;
    block.ECU_Firmware_Version = m_options.firmwareVersion;
    block.ECU_Version_Suffix = 3;
    std::memset(block.ECU_Date, 0, sizeof block.ECU_Date);
    std::strncpy(block.ECU_Date, "14.11.2023 09:26:53", sizeof block.ECU_Date - 1);
    // Without a given serial number, one is derived from the seed. 8 channels and seed 123456 give
    // 800000 + 23456 = 823456.
    block.ECU_Serial_Number =
        m_options.serialNumber > 0
            ? m_options.serialNumber
            : static_cast<int32_t>((m_options.channels == 8 ? 800000 : 700000) +
                                   m_options.seed % 100000);
    // Gives 100 to 999 starts and 1995 to 6994 minutes of operating time.
    block.ECU_Startup_Counter = static_cast<uint16_t>(100 + m_options.seed % 900);
    block.ECU_Operating_Time = static_cast<int32_t>(1995 + m_options.seed % 5000);
    m_diagnostics.setFaultsEnabled(m_options.faults);
    setErrorCodes(m_options.errorCodes);
    std::memset(block.vb, 0, sizeof block.vb);
    std::memset(block.vi, 0, sizeof block.vi);
    std::memset(block.vl, 0, sizeof block.vl);
    // The snapshot is taken after setup, so a restart before any store brings back these initial
    // settings.
    m_storedBlock.assign(m_data.Bytes(), m_data.Bytes() + CONTROLLER_DATA::BlockSize);
    // A cold start copies nothing back, but still counts a start and clears the password fields.
    resetApplication(true);
}

SimEcu::~SimEcu() = default;

void SimEcu::setLateReplies(double probability, int delayMs)
{
    m_options.lateProbability = probability;
    m_options.lateDelayMs = delayMs;
}

void SimEcu::setLocked(bool locked)
{
    // Takes effect at once, not only at the next restart.
    m_passwordSet = locked;
    m_unlocked = !locked;
}

void SimEcu::setErrorCodes(const std::vector<uint8_t>& codes)
{
    m_diagnostics.setErrorCodes(m_data.Block(), codes);
}

void SimEcu::resetApplication(bool coldStart)
{
    auto& block = m_data.Block();
    uint8_t* bytes = m_data.Bytes();
    // A warm restart copies back only the stored ranges. Unstored writes to groups 1, 2 and 6 and
    // to the tables are lost, while counters and the error list carry over.
    if (!coldStart)
        for (const Range& r : StoredRanges)
            std::memcpy(bytes + r.offset, m_storedBlock.data() + r.offset, r.size);
    // An ECU with a password is locked again after every restart.
    m_unlocked = !m_passwordSet;
    m_newPassword.clear();
    m_newPasswordGiven = false;
    m_challenge.clear();
    m_challengeAnswer.clear();
    std::memset(block.ECU_Password, 0, sizeof block.ECU_Password);
    std::memset(block.ECU_New_Password, 0, sizeof block.ECU_New_Password);
    block.ECU_Key_Request = 0;
    block.ECU_Store_Command = 0;
    block.ECU_Switch_Request = 0;
    m_diagnostics.applicationStarted(block);
    m_engine.restart(block);
    // Any half-received frame is discarded.
    m_inFrame = false;
    m_content.clear();
}

void SimEcu::receive(const uint8_t* data, size_t count)
{
    // Without pacing, each byte reaches the ECU within this call.
    if (!m_options.pacing) {
        for (size_t i = 0; i < count; ++i)
            deliverByte(data[i]);
        return;
    }
    // A paced line takes as long to carry the PC's bytes as the ECU's: each byte is seen
    // only once its time on the wire has passed.
    for (size_t i = 0; i < count; ++i) {
        // Each byte is due one byte time after the previous byte or after now, whichever is later.
        // Three bytes on an idle line at `m_nowUs` T fall due at T+B, T+2B and T+3B, and
        // `stepOneMs` delivers them.
        m_inputFreeUs = std::max(m_inputFreeUs, m_nowUs) + ByteTimeUs;
        m_input.emplace_back(m_inputFreeUs, data[i]);
    }
}

void SimEcu::deliverByte(uint8_t byte)
{
    ++m_lineCounts.bytesIn;
    // The mask is 1 to 255, so a corrupted byte always changes.
    if (m_lineRandom.chance(m_options.noise)) {
        byte ^= static_cast<uint8_t>(1 + m_lineRandom.next() % 255);
        ++m_lineCounts.corruptedIn;
    }
    // While the boot loader runs, bytes bypass the frame parser. While `isRestarting()` holds,
    // bytes are dropped.
    if (m_loader && m_inLoader)
        m_loader->receive(&byte, 1);
    else if (!isRestarting())
        feedByte(byte);
}

size_t SimEcu::outputAvailable() const
{
    size_t n = 0;
    // `m_output` is in time order, so counting stops at the first byte not yet due.
    for (const auto& [at, byte] : m_output) {
        if (at > m_nowUs)
            break;
        ++n;
    }
    return n;
}

size_t SimEcu::readOutput(uint8_t* out, size_t max)
{
    size_t n = 0;
    while (n < max && !m_output.empty() && m_output.front().first <= m_nowUs) {
        out[n++] = m_output.front().second;
        m_output.pop_front();
    }
    return n;
}

void SimEcu::tick(int ms)
{
    // Running in single milliseconds lets input, engine, loader and replies interleave at 1 ms
    // resolution.
    for (int i = 0; i < ms; ++i)
        stepOneMs();
}

void SimEcu::stepOneMs()
{
    m_nowUs += 1000;
    while (!m_input.empty() && m_input.front().first <= m_nowUs) {
        const uint8_t byte = m_input.front().second;
        m_input.pop_front();
        deliverByte(byte);
    }
    // The engine writes the live values first, so diagnostics can override them with fault
    // readings.
    m_engine.step(m_data.Block(), 1);
    m_diagnostics.step(m_data.Block(), 1);

    // While the boot loader runs, application restarts and pending replies wait, because of the
    // early return.
    if (m_loader && m_inLoader) {
        m_loader->tick(1);
        pumpBootLoader();
        // The handback is a warm restart, so stored settings are reloaded and the ECU locks again.
        if (m_loader->wantsApplication()) {
            m_inLoader = false;
            resetApplication(false);
            notice("boot loader finished, application running");
        }
        return;
    }
    if (m_restartPending && m_nowUs >= m_restartUntilUs) {
        m_restartPending = false;
        resetApplication(false);
        notice(isLocked() ? "restarted, locked" : "restarted");
    }
    // Replies in the order they fall due; a late one lets later ones pass it.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->dueUs <= m_nowUs) {
            // The due time passed here is only a lower bound. `queueOutput` places the bytes after
            // everything already released.
            queueOutput(it->dueUs, it->bytes.data(), it->bytes.size());
            ++m_repliesSent;
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

void SimEcu::pumpBootLoader()
{
    std::array<uint8_t, 256> chunk;
    // Drains the loader each millisecond. A zero read ends the loop, so a loader that reports
    // output but yields none cannot loop forever.
    while (m_loader->outputAvailable() > 0) {
        const size_t n = m_loader->readOutput(chunk.data(), chunk.size());
        if (n == 0)
            break;
        queueOutput(m_nowUs, chunk.data(), n);
    }
}

void SimEcu::queueOutput(int64_t atUs, const uint8_t* bytes, size_t count)
{
    // Output never starts before the last queued byte, so frames never overlap or interleave.
    int64_t t = std::max(atUs, m_lastReleaseUs);
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        ++m_lineCounts.bytesOut;
        if (m_lineRandom.chance(m_options.noise)) {
            byte ^= static_cast<uint8_t>(1 + m_lineRandom.next() % 255);
            ++m_lineCounts.corruptedOut;
        }
        // Without pacing, all bytes of a frame share one release time.
        if (m_options.pacing)
            t += ByteTimeUs;
        m_output.emplace_back(t, byte);
    }
    m_lastReleaseUs = t;
}

void SimEcu::feedByte(uint8_t byte)
{
    if (byte == COMMUNICATION::Flag) {
        // A flag both ends a frame and may start the next; an empty stretch is just a start.
        if (m_inFrame && !m_content.empty())
            handleCandidate();
        m_inFrame = true;
        m_content.clear();
        return;
    }
    // Bytes outside a frame are ignored until a flag arrives.
    if (!m_inFrame)
        return;
    if (m_content.size() >= MaxFrameContent) {
        ++m_invalidFrames;
        m_inFrame = false;
        m_content.clear();
        return;
    }
    m_content.push_back(byte);
}

bool SimEcu::isResetFrame(const uint8_t* content, size_t length) const
{
    // Between its flags, as the frame parser hands it over.
    using BootLoaderProtocol::ResetFrameVersion2;
    using BootLoaderProtocol::ResetFrameVersion34;
    // The content has no flags, so it is compared with each reset frame skipping the frame's
    // leading flag byte.
    return length == 4 && (std::equal(content, content + 4, ResetFrameVersion2.begin() + 1) ||
                           std::equal(content, content + 4, ResetFrameVersion34.begin() + 1));
}

void SimEcu::handleCandidate()
{
    // Checked on the raw content, before unescaping.
    if (isResetFrame(m_content.data(), m_content.size())) {
        restart(0, true);
        return;
    }
    std::vector<uint8_t> plain;
    plain.reserve(m_content.size() + 1);
    plain.push_back(COMMUNICATION::Flag);
    for (size_t i = 0; i < m_content.size(); ++i) {
        uint8_t byte = m_content[i];
        if (byte == COMMUNICATION::Escape) {
            // Escape must be followed by 5D, giving Escape, or 5E, giving Flag. Anything else
            // drops the frame without a reply.
            if (i + 1 >= m_content.size() ||
                (m_content[i + 1] != 0x5D && m_content[i + 1] != 0x5E)) {
                ++m_invalidFrames;
                return;
            }
            byte = m_content[++i] == 0x5D ? COMMUNICATION::Escape : COMMUNICATION::Flag;
        }
        plain.push_back(byte);
    }
    // Flag, code, reserved, path, check value: a request is never shorter.
    if (plain.size() < 8 || !COMMUNICATION::CheckValueMatches(plain.data(), plain.size() - 2)) {
        ++m_invalidFrames;
        return;
    }
    const uint8_t code = plain[1];
    if (code != COMMUNICATION::CodeWrite && code != COMMUNICATION::CodeRead) {
        ++m_invalidFrames;
        return;
    }
    const NodePath path{plain[3], plain[4], plain[5]};
    // The payload runs from byte 6 up to the check value, so its length is size minus 8.
    handleRequest(code, path, plain.data() + 6, plain.size() - 8);
}

void SimEcu::handleRequest(uint8_t code, NodePath path, const uint8_t* payload, size_t length)
{
    // A write carries the whole node or it is not a valid request: a short or long one gets
    // no answer, so a client that sends one never sees it taken.
    if (const int size = CONTROLLER_DATA::NodeSize(path); code == COMMUNICATION::CodeWrite &&
                                                          path.a != 0 && size > 0 &&
                                                          length != static_cast<size_t>(size)) {
        ++m_refusedWrites;
        notice("refused a write of " + std::to_string(length) + " bytes to node " +
               std::to_string(path.a) + "." + std::to_string(path.b) + "." +
               std::to_string(path.c) + ", which holds " + std::to_string(size));
        return;
    }
    // Counted as valid before the lock and version checks, so refused requests count too.
    ++m_validRequests;
    if (m_options.versionMismatch) {
        reply(COMMUNICATION::CodeWrongVersion, nullptr, nullptr, 0);
        return;
    }
    const bool write = code == COMMUNICATION::CodeWrite;
    if (isLocked()) {
        // A locked ECU still takes a password, a key request, and lets its challenge be read.
        if (write && samePlace(path, Nodes::Password)) {
            // Only the first 8 payload bytes, up to a NUL, form the password.
            std::string given =
                fixedText(reinterpret_cast<const char*>(payload), std::min<size_t>(length, 8));
            // Either the stored password or the current challenge's answer unlocks the ECU.
            const bool right = sameSecret(given, m_password) ||
                               (!m_challengeAnswer.empty() && sameSecret(given, m_challengeAnswer));
            if (!right) {
                // A wrong password lists code 200, once, and is answered as password required.
                m_diagnostics.unauthorizedAccess(m_data.Block());
                reply(COMMUNICATION::CodePasswordRequired, nullptr, nullptr, 0);
                return;
            }
            m_unlocked = true;
            // The challenge is cleared after unlocking, so its answer works only once.
            m_challenge.clear();
            m_challengeAnswer.clear();
            notice("unlocked");
            reply(COMMUNICATION::CodeWriteAck, nullptr, nullptr, 0);
            return;
        }
        if (write && samePlace(path, Nodes::KeyRequest)) {
            // Only a payload of 1 issues a new challenge, but every key request is acknowledged.
            if (length >= 1 && payload[0] == 1)
                issueChallenge();
            reply(COMMUNICATION::CodeWriteAck, nullptr, nullptr, 0);
            return;
        }
        if (!write && samePlace(path, Nodes::Password) && !m_challenge.empty()) {
            handleRead(path);
            return;
        }
        reply(COMMUNICATION::CodePasswordRequired, nullptr, nullptr, 0);
        return;
    }
    if (write)
        handleWrite(path, payload, length);
    else
        handleRead(path);
}

void SimEcu::handleRead(NodePath path)
{
    const int size = CONTROLLER_DATA::NodeSize(path);
    // An unknown or oversized node is answered with read data carrying only the path.
    if (path.a == 0 || size <= 0 || size > CONTROLLER_DATA::SerializeBufferSize) {
        reply(COMMUNICATION::CodeReadData, &path, nullptr, 0);
        return;
    }
    auto& block = m_data.Block();
    // The password field reads as the challenge while one is outstanding, else as zeros.
    std::memset(block.ECU_Password, 0, sizeof block.ECU_Password);
    if (samePlace(path, Nodes::Password) && !m_challenge.empty())
        std::memcpy(block.ECU_Password, m_challenge.data(), 8);
    const int32_t n = m_data.SerializeNode(path);
    std::memset(block.ECU_Password, 0, sizeof block.ECU_Password);
    reply(COMMUNICATION::CodeReadData, &path, m_data.SerializeBuffer(), static_cast<size_t>(n));
}

void SimEcu::handleWrite(NodePath path, const uint8_t* payload, size_t length)
{
    const int size = CONTROLLER_DATA::NodeSize(path);
    if (path.a == 0 || size <= 0 || size > CONTROLLER_DATA::SerializeBufferSize) {
        reply(COMMUNICATION::CodeWriteAck, nullptr, nullptr, 0);
        return;
    }
    auto& block = m_data.Block();
    uint8_t* bytes = m_data.Bytes();
    std::array<uint8_t, CONTROLLER_DATA::BlockSize> before;
    std::memcpy(before.data(), bytes, before.size());
    m_data.ParseNode(path, payload, std::min<size_t>(length, static_cast<size_t>(size)));

    // Commands and requests, as written.
    const CONTROLLER_BLOCK written = block;
    auto restore = [&](Range r) {
        std::memcpy(bytes + r.offset, before.data() + r.offset, r.size);
    };
    for (const Range& r : AutocalibrationReport)
        restore(r);
    restore(LiveGroup);
    restore(ErrorList);
    restore(IdentityGroup);
    restore(DebugGroup);

    // The firmware version decides which command is obeyed. Fuel state through 3.1 works only
    // below 10600, and the switch request through 5.16 only from 10600 up.
    const bool newFirmware = block.ECU_Firmware_Version >= 10600;
    if (covers(path, 2, 4, 1))
        m_engine.setAutocalibrationMode(block, written.AUTOCALIBRATION_Mode);
    if (covers(path, 3, 1) && !newFirmware)
        m_engine.setFuelState(block, written.Ster);
    if (covers(path, 4, 2) && written.ERROR_Delete == 1)
        m_diagnostics.deleteErrors(block);
    if (covers(path, 4, 3))
        m_diagnostics.selectTest(block, written.TEST_Element);
    if (covers(path, 5, 10)) {
        m_newPassword = fixedText(written.ECU_New_Password, sizeof written.ECU_New_Password);
        m_newPasswordGiven = true;
    }
    if (covers(path, 5, 11) && written.ECU_Key_Request == 1)
        issueChallenge();
    if (covers(path, 5, 16) && (written.ECU_Switch_Request & 1) && newFirmware)
        m_engine.switchRequest(block);
    if (m_writeSink)
        m_writeSink(path, payload, std::min<size_t>(length, static_cast<size_t>(size)));

    // The acknowledgement is queued before the restart is scheduled. It falls due after the reply
    // delay, which is no later than the restart's end, so it still goes out.
    reply(COMMUNICATION::CodeWriteAck, nullptr, nullptr, 0);

    if (covers(path, 5, 14) && written.ECU_Store_Command == 1) {
        storeNewPassword();
        // The whole block is saved, but a restart copies back only `StoredRanges`.
        std::copy_n(bytes, CONTROLLER_DATA::BlockSize, m_storedBlock.begin());
        restart(static_cast<int64_t>(m_options.restartMs) * 1000, false);
        notice("settings stored, restarting");
    } else if (covers(path, 5, 14) && written.ECU_Store_Command == 2) {
        factoryReset();
        restart(static_cast<int64_t>(m_options.restartMs) * 1000, false);
        notice("factory settings restored, restarting");
    }
}

void SimEcu::storeNewPassword()
{
    // Without a new password written since the last restart, the password stays as it was.
    if (!m_newPasswordGiven)
        return;
    // An empty new password stores the settings without protection.
    m_passwordSet = !m_newPassword.empty();
    m_password = m_newPassword;
}

void SimEcu::factoryReset()
{
    // The settings go back to their factory values; access control is not a setting and stays.
    const CONTROLLER_DATA factory;
    // Both the live block and the stored copy are reset, so the next restart keeps the factory
    // values.
    for (const Range& r : StoredRanges) {
        std::memcpy(m_data.Bytes() + r.offset, factory.Bytes() + r.offset, r.size);
        std::memcpy(m_storedBlock.data() + r.offset, factory.Bytes() + r.offset, r.size);
    }
    std::memset(m_data.Block().ERROR_List, 0, sizeof m_data.Block().ERROR_List);
}

void SimEcu::issueChallenge()
{
    // The challenge can be read through the password node, and its answer is accepted as a
    // password until it is used or replaced.
    m_challenge = randomCode(m_secretRandom);
    m_challengeAnswer = randomCode(m_secretRandom);
    notice("password challenge " + m_challenge + ", answer " + m_challengeAnswer);
}

void SimEcu::restart(int64_t silenceUs, bool intoBootLoader)
{
    m_inFrame = false;
    m_content.clear();
    if (intoBootLoader) {
        // Replies still in the making die with the application.
        m_pending.clear();
        // The loader is made once and then restarted, so its flash survives later reset frames.
        if (!m_loader)
            m_loader = std::make_unique<SimBootLoader>(LoaderSettings{});
        else
            m_loader->restart();
        m_inLoader = true;
        notice("reset frame received, boot loader running");
        return;
    }
    m_restartPending = true;
    // The restart takes effect after the reply delay plus `silenceUs`.
    m_restartUntilUs = m_nowUs + static_cast<int64_t>(m_options.replyDelayMs) * 1000 + silenceUs;
}

void SimEcu::reply(uint8_t code, const NodePath* path, const uint8_t* payload, size_t length)
{
    // Twice the frame area leaves room for escaping. A zero length from encoding means nothing is
    // sent.
    std::array<uint8_t, 2 * FRAME_RECORD::FrameAreaSize> frame;
    const size_t n =
        COMMUNICATION::EncodeFrame(code, path, payload, length, frame.data(), frame.size());
    if (n == 0)
        return;
    // A dropped reply is counted and never queued, so it takes no line time.
    if (m_faultRandom.chance(m_options.dropProbability)) {
        ++m_lineCounts.droppedReplies;
        return;
    }
    int64_t dueUs = m_nowUs + static_cast<int64_t>(m_options.replyDelayMs) * 1000;
    if (m_faultRandom.chance(m_options.lateProbability)) {
        dueUs += static_cast<int64_t>(m_options.lateDelayMs) * 1000;
        ++m_lineCounts.lateReplies;
    }
    m_pending.push_back({dueUs, std::vector<uint8_t>(frame.begin(), frame.begin() + n)});
}

void SimEcu::notice(const std::string& text) const
{
    // Notices are discarded when no handler is set.
    if (m_notice)
        m_notice(text);
}
