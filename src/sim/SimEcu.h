#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "sim/SimDiagnostics.h"
#include "sim/SimEngine.h"
#include "sim/SimRandom.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SimBootLoader;

// What the simulated ECU is and how its line misbehaves. Every field can also be changed
// later through the setters of SimEcu where a test needs it mid-run.
struct SimEcuOptions
{
    int channels = 4;                 // 4 for the four-channel model, 8 for the eight-channel one
    uint32_t firmwareVersion = 10600; // node 5.3
    bool locked = false;              // starts protected by `password`
    // One the password rule takes (runs/PasswordText): SimEcu refuses any other.
    std::string password = "12345678";
    bool versionMismatch = false;    // answers 103 to everything
    std::vector<uint8_t> errorCodes; // initial contents of node 4.1
    bool faults = true;              // the engine's faults come and go in the error list
    double noise = 0.0;              // per-byte corruption probability, both directions
    double dropProbability = 0.0;    // probability that a reply is lost
    double lateProbability = 0.0;    // probability that a reply comes `lateDelayMs` late
    int lateDelayMs = 0;
    uint64_t seed = 1;
    // Node 5.7; 0 gives each model a number of its own (700001 and 800001 for seed 1), so
    // the service history never takes a four- and an eight-channel simulator for one ECU.
    int32_t serialNumber = 0;
    bool pacing = false;  // release output at 9600 baud (about 1.04 ms a byte)
    int replyDelayMs = 3; // processing time before a reply starts
    int restartMs = 3000; // silence after a store, a factory reset or a reset
};

// A simulated ECU in virtual time: a byte stream in, a byte stream out, and `tick` moving
// its clock. Nothing happens between ticks, so a run is fully determined by the options
// (seed included) and the sequence of calls. Not thread-safe; one owner drives it.
class SimEcu
{
public:
    // One byte at 9600 baud, 8N1 (ten bit times), in microseconds.
    static constexpr int64_t ByteTimeUs = 1042;

    explicit SimEcu(SimEcuOptions options = {});
    ~SimEcu();
    SimEcu(const SimEcu&) = delete;
    SimEcu& operator=(const SimEcu&) = delete;

    // Bytes from the PC. Processed at once; replies become readable after `tick`.
    void receive(const uint8_t* data, size_t count);
    // Bytes of output whose (virtual) time has come.
    size_t outputAvailable() const;
    size_t readOutput(uint8_t* out, size_t max);
    void tick(int ms);

    // Faults and modes on demand.
    void setNoise(double probability) { m_options.noise = probability; }
    void setDropProbability(double probability) { m_options.dropProbability = probability; }
    void setLateReplies(double probability, int delayMs);
    void setPacing(bool on) { m_options.pacing = on; }
    void setVersionMismatch(bool on) { m_options.versionMismatch = on; }
    void setLocked(bool locked);
    void setErrorCodes(const std::vector<uint8_t>& codes);
    // Called with a short line of text when something happens an operator wants to know
    // (the answer to a password challenge, a restart, a change to the boot loader).
    void setNoticeSink(std::function<void(std::string_view)> sink) { m_notice = std::move(sink); }
    // Called with each write request once it has been applied to the block, for tools that
    // check the order in which a client's writes landed.
    using WriteSink = std::function<void(NodePath path, const uint8_t* payload, size_t length)>;
    void setWriteSink(WriteSink sink) { m_writeSink = std::move(sink); }

    // Inspection for tests and tools.
    const SimEcuOptions& options() const { return m_options; }
    const CONTROLLER_DATA& data() const { return m_data; }
    CONTROLLER_DATA& data() { return m_data; }
    const SimEngine& engine() const { return m_engine; }
    int64_t nowMs() const { return m_nowUs / 1000; }
    bool isLocked() const { return m_passwordSet && !m_unlocked; }
    bool isRestarting() const { return m_restartPending; }
    bool inBootLoader() const { return m_inLoader; }
    // Nothing is on its way in or out and nothing falls due soon: time may pass in larger steps.
    bool idle() const
    {
        return m_input.empty() && m_pending.empty() && m_output.empty() && !m_restartPending &&
               !m_inLoader;
    }
    // The boot loader and its flash image; it outlives its sessions, so a test can look at
    // the flash after the ECU went back to its application. Null until the first reset frame.
    SimBootLoader* bootLoader() { return m_loader.get(); }
    // The text that answers the outstanding password challenge; empty when there is none.
    std::string challengeAnswer() const { return m_challengeAnswer; }
    int validRequests() const { return m_validRequests; }
    int invalidFrames() const { return m_invalidFrames; }
    // Writes refused because their length was not their node's.
    int refusedWrites() const { return m_refusedWrites; }
    int repliesSent() const { return m_repliesSent; }

    // What the line did so far: bytes each way, bytes the noise changed each way, replies
    // lost or sent late.
    struct LineCounts
    {
        uint64_t bytesIn = 0;
        uint64_t bytesOut = 0;
        uint64_t corruptedIn = 0;
        uint64_t corruptedOut = 0;
        uint64_t droppedReplies = 0;
        uint64_t lateReplies = 0;
    };
    const LineCounts& lineCounts() const { return m_lineCounts; }

private:
    struct PendingReply
    {
        int64_t dueUs = 0;
        std::vector<uint8_t> bytes;
    };

    void resetApplication(bool coldStart);
    void deliverByte(uint8_t byte);
    void feedByte(uint8_t byte);
    void handleCandidate();
    void handleRequest(uint8_t code, NodePath path, const uint8_t* payload, size_t length);
    void handleRead(NodePath path);
    void handleWrite(NodePath path, const uint8_t* payload, size_t length);
    void reply(uint8_t code, const NodePath* path, const uint8_t* payload, size_t length);
    void queueOutput(int64_t atUs, const uint8_t* bytes, size_t count);
    void restart(int64_t silenceUs, bool intoBootLoader);
    void storeNewPassword();
    void factoryReset();
    void issueChallenge();
    void stepOneMs();
    void pumpBootLoader();
    void notice(const std::string& text) const;
    bool isResetFrame(const uint8_t* content, size_t length) const;

    SimEcuOptions m_options;
    CONTROLLER_DATA m_data;
    SimEngine m_engine;
    SimDiagnostics m_diagnostics;
    SimRandom m_lineRandom;
    SimRandom m_faultRandom;
    SimRandom m_secretRandom;
    std::unique_ptr<SimBootLoader> m_loader;
    std::function<void(std::string_view)> m_notice;
    WriteSink m_writeSink;
    LineCounts m_lineCounts;

    int64_t m_nowUs = 0;
    int64_t m_lastReleaseUs = 0;
    int64_t m_restartUntilUs = 0;
    bool m_restartPending = false;
    bool m_inLoader = false;

    // Bytes received since the last flag, still escaped.
    bool m_inFrame = false;
    std::vector<uint8_t> m_content;

    std::vector<PendingReply> m_pending;
    std::deque<std::pair<int64_t, uint8_t>> m_output;
    // Bytes from the PC still on a paced line, with the time each arrives.
    std::deque<std::pair<int64_t, uint8_t>> m_input;
    int64_t m_inputFreeUs = 0;

    // Access control lives outside the block so a read never reveals the password.
    bool m_passwordSet = false;
    bool m_unlocked = true;
    std::string m_password;
    std::string m_newPassword;
    bool m_newPasswordGiven = false;
    std::string m_challenge;
    std::string m_challengeAnswer;

    // The settings that survive a restart: groups 1, 2 and the tables, as last stored.
    std::vector<uint8_t> m_storedBlock;

    int m_validRequests = 0;
    int m_invalidFrames = 0;
    int m_refusedWrites = 0;
    int m_repliesSent = 0;
};
