/*
 * Tests PtyEcuServer through its pseudo-terminal, as a serial client sees it. A read is answered
 * across a reopen of the port, paced replies arrive whole, and a reset frame enters the boot
 * loader, which returns to the application after a quiet line. A client that never reads cannot
 * grow the output queue past its bound, and a later client is still answered. The helpers open the
 * port in raw mode, read the boot-loader state through withEcu, and send one read and decode the
 * first frame back.
 */
#include "sim/PtyEcuServer.h"

#include "SimTestSupport.h"
#include "sim/SimBootLoader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

int openPort(const std::string& port, int flags = 0)
{
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | flags);
    // EXPECT rather than ASSERT, so the helper still returns and hands -1 to its caller.
    EXPECT_GE(fd, 0) << port;
    if (fd >= 0) {
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

bool inBootLoader(PtyEcuServer& server)
{
    bool in = false;
    // The state is copied out inside the callback, because the SimEcu is only reached through
    // withEcu.
    server.withEcu([&](SimEcu& ecu) { in = ecu.inBootLoader(); });
    return in;
}

// Opens the port as any serial client would, sends one request and waits (generously) for
// one whole frame back.
Reply askOverPort(const std::string& port, NodePath path)
{
    Reply reply;
    const int fd = openPort(port);
    if (fd < 0)
        return reply;

    const auto request = requestBytes(COMMUNICATION::CodeRead, path);
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::vector<uint8_t> received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reads in 100 ms polls until at least one whole frame has arrived or 5 s pass.
    while (std::chrono::steady_clock::now() < deadline && splitFrames(received).empty()) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0) {
            uint8_t buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                received.insert(received.end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    const auto frames = splitFrames(received);
    if (frames.empty())
        return reply;
    COMMUNICATION link;
    // Only the first frame is decoded. If no frame came or the port did not open, the reply stays
    // default-constructed.
    reply.result = link.ReceiveFrame(frames[0].data(), frames[0].size());
    reply.path = link.ReceiveRecord().Path;
    reply.payload.assign(link.ReceiveRecord().Payload(),
                         link.ReceiveRecord().Payload() + link.ReceiveRecord().PayloadLength);
    return reply;
}

TEST(PtyEcuServer, AnswersARealSerialClientAndSurvivesItReopeningThePort)
{
    PtyEcuServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    // rfind with position 0 checks that the path starts with "/dev/".
    ASSERT_EQ(server.portPath().rfind("/dev/", 0), 0u) << server.portPath();

    // Each attempt opens and closes the port, so the second shows the server still serves after a
    // client closes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const Reply reply = askOverPort(server.portPath(), {5, 0, 0});
        EXPECT_EQ(reply.result, ReceiveResult::ReadData);
        EXPECT_EQ(reply.path, (NodePath{5, 0, 0}));
        // A read of 5.0.0 brings 168 payload bytes; 2.0.0 brings 223 in the paced test.
        EXPECT_EQ(reply.payload.size(), 168u);
    }
    server.stop();
    EXPECT_FALSE(server.isRunning());
}

TEST(PtyEcuServer, PacedRepliesStillArriveWhole)
{
    SimEcuOptions options;
    options.pacing = true;
    PtyEcuServer server(options);
    ASSERT_TRUE(server.start()) << server.errorText();
    const Reply reply = askOverPort(server.portPath(), {2, 0, 0});
    EXPECT_EQ(reply.result, ReceiveResult::ReadData);
    EXPECT_EQ(reply.payload.size(), 223u);
}

TEST(PtyEcuServer, OneResetFrameThenAQuietLineReturnsToTheApplication)
{
    PtyEcuServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    const int fd = openPort(server.portPath());
    const std::vector<uint8_t> reset = {0x7E, 0x77, 0x00, 0xF2, 0x40, 0x7E};
    // All 6 bytes must go out in one write.
    ASSERT_EQ(::write(fd, reset.data(), reset.size()), 6);
    // Polls the boot-loader state every 20 ms until it matches `wanted` or the limit passes, then
    // reports whether it matches.
    auto waitFor = [&](bool wanted, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (inBootLoader(server) != wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return inBootLoader(server) == wanted;
    };
    ASSERT_TRUE(waitFor(true, std::chrono::seconds(2)));
    // Allows the boot loader's idle time plus 3 s of margin for scheduling.
    EXPECT_TRUE(waitFor(false, std::chrono::milliseconds(SimBootLoader::IdleReturnMs + 3000)));
    ::close(fd);
    // With the port reopened, the application must answer again.
    EXPECT_EQ(askOverPort(server.portPath(), {5, 0, 0}).result, ReceiveResult::ReadData);
}

TEST(PtyEcuServer, AClientThatNeverReadsCannotMakeTheOutputGrowWithoutBound)
{
    PtyEcuServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    const int fd = openPort(server.portPath(), O_NONBLOCK);
    std::vector<uint8_t> requests;
    for (int i = 0; i < 100; ++i) {
        const auto r = requestBytes(COMMUNICATION::CodeRead, {5, 0, 0});
        requests.insert(requests.end(), r.begin(), r.end());
    }
    // Each request of 9 bytes brings back 177: some 20 times the bound in all, written
    // without a pause for longer than the server takes to fill its queue.
    const size_t target = 20 * PtyEcuServer::MaxQueuedOutput / 177 * 9;
    size_t written = 0, mostQueued = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Writing goes on until the target is reached and the server has dropped some input, or until
    // 60 s pass.
    while ((written < target || server.lostInput() == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(fd, requests.data(), requests.size());
        if (n > 0)
            written += static_cast<size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The queue is sampled every turn, and the highest value seen must stay within the bound.
        mostQueued = std::max(mostQueued, server.queuedOutput());
    }
    EXPECT_GE(written, target) << "the client's writes were held back";
    EXPECT_GT(server.lostInput(), 0u);
    EXPECT_LE(mostQueued, PtyEcuServer::MaxQueuedOutput);
    ::close(fd);

    // The next client may still meet replies to the last one's requests, as on a real line,
    // and its first requests may be lost while they pass; repeated, as the program does, its
    // request is answered.
    const int next = openPort(server.portPath(), O_NONBLOCK);
    const auto request = requestBytes(COMMUNICATION::CodeRead, {2, 0, 0});
    bool answered = false;
    std::vector<uint8_t> received;
    // The clock's epoch as the last ask makes the first turn send at once.
    auto lastAsked = std::chrono::steady_clock::time_point{};
    const auto replyDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < replyDeadline) {
        if (std::chrono::steady_clock::now() - lastAsked > std::chrono::milliseconds(150)) {
            // The line may still be full of the last client's bytes: a write that finds no
            // room is asked again at the next turn, as the program's next tick would.
            const ssize_t n = ::write(next, request.data(), request.size());
            // A full line gives EAGAIN or EWOULDBLOCK, which is tolerated; any other error fails
            // the test.
            ASSERT_TRUE(n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
            if (n > 0)
                lastAsked = std::chrono::steady_clock::now();
        }
        pollfd pfd{next, POLLIN, 0};
        uint8_t buffer[4096];
        if (::poll(&pfd, 1, 10) > 0)
            if (const ssize_t n = ::read(next, buffer, sizeof buffer); n > 0)
                received.insert(received.end(), buffer, buffer + n);
        // All frames received so far are scanned each turn; once found, the answer stays found.
        for (const auto& frame : splitFrames(received)) {
            COMMUNICATION link;
            answered = answered ||
                       (link.ReceiveFrame(frame.data(), frame.size()) == ReceiveResult::ReadData &&
                        link.ReceiveRecord().Path == NodePath{2, 0, 0});
        }
        // Keeps only the last 1024 bytes once more than 8192 have piled up, so rescanning stays
        // short.
        if (received.size() > 8192) // only the tail can hold the answer
            received.erase(received.begin(), received.end() - 1024);
    }
    ::close(next);
    EXPECT_TRUE(answered);
    server.stop();
}

} // namespace
