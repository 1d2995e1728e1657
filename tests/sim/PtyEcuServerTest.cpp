#include "sim/PtyEcuServer.h"

#include "SimTestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Opens the port as any serial client would, sends one request and waits (generously) for
// one whole frame back.
Reply askOverPort(const std::string& port, NodePath path)
{
    Reply reply;
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0) << port;
    if (fd < 0)
        return reply;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);

    const auto request = requestBytes(COMMUNICATION::CodeRead, path);
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::vector<uint8_t> received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
    ASSERT_EQ(server.portPath().rfind("/dev/", 0), 0u) << server.portPath();

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const Reply reply = askOverPort(server.portPath(), {5, 0, 0});
        EXPECT_EQ(reply.result, ReceiveResult::ReadData);
        EXPECT_EQ(reply.path, (NodePath{5, 0, 0}));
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

} // namespace
