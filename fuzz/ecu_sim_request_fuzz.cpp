// The simulated ECU's request parser: whatever a program (or a noisy line) sends to
// ecu-sim. The first byte picks the ECU's model and state (locked, wrong firmware version),
// the rest goes onto the line, with a few milliseconds of virtual time after every flag
// byte. While the application answers, every reply must be a frame the PC accepts.

#include "FuzzSupport.h"
#include "link/Communication.h"
#include "sim/SimEcu.h"

namespace {

// Splits the ECU's output into frames (flag to flag) and checks each one.
void CheckReplies(SimEcu& ecu, std::vector<uint8_t>& pending)
{
    std::array<uint8_t, 512> chunk;
    while (size_t n = ecu.readOutput(chunk.data(), chunk.size()))
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
    if (ecu.bootLoader()) {
        // Boot-loader answers are not link frames.
        pending.clear();
        return;
    }
    COMMUNICATION link;
    size_t start = 0;
    while (start < pending.size()) {
        OX_FUZZ_CHECK(pending[start] == COMMUNICATION::Flag);
        size_t end = start + 1;
        while (end < pending.size() && pending[end] != COMMUNICATION::Flag)
            ++end;
        if (end == pending.size())
            break; // the rest of this frame is still on its way
        const size_t count = end - start + 1;
        OX_FUZZ_CHECK(link.ReceiveFrame(pending.data() + start, count) != ReceiveResult::Invalid);
        start = end + 1;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SimEcuOptions options;
    options.channels = (data[0] & 1) ? 8 : 4;
    options.locked = data[0] & 2;
    options.versionMismatch = (data[0] & 0x0C) == 0x0C;
    options.faults = data[0] & 0x10;
    options.firmwareVersion = (data[0] & 0x20) ? 10500 : 10600;
    // Short restarts, so a store or a reset in the input does not silence the rest of it.
    options.restartMs = 20;
    SimEcu ecu(options);
    ecu.setNoticeSink([](std::string_view text) { OX_FUZZ_CHECK(!text.empty()); });

    std::vector<uint8_t> pending;
    for (size_t i = 1; i < size; ++i) {
        ecu.receive(&data[i], 1);
        if (data[i] == COMMUNICATION::Flag || ecu.inBootLoader()) {
            ecu.tick(data[i] == COMMUNICATION::Flag ? 5 : 1);
            CheckReplies(ecu, pending);
        }
    }
    ecu.tick(30);
    CheckReplies(ecu, pending);
    return 0;
}
