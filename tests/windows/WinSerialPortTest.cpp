// The Windows serial port against the simulated ECU, under Wine: the Wine prefix maps COM1
// to the pseudo-terminal of a native ecu-sim (SerialPortTest.sh starts it), and lists COM2
// and COM10 too. Wine lets a second handle open a port that is open, so that refusal is
// Windows' own and not tested here.
#include "link/WinSerialPort.h"

#include "link/Communication.h"
#include "model/Nodes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A flag, at least one byte, then a flag: the reply has come whole.
bool holdsWholeFrame(const Bytes& bytes)
{
    auto start = std::find(bytes.begin(), bytes.end(), COMMUNICATION::Flag);
    while (start != bytes.end() && start + 1 != bytes.end() && *(start + 1) == COMMUNICATION::Flag)
        ++start;
    return start != bytes.end() && bytes.end() - start > 2 &&
           std::find(start + 2, bytes.end(), COMMUNICATION::Flag) != bytes.end();
}

// Polls the port, as the program's timer will, until a whole frame is in or `limit` passes.
Bytes readFrame(WinSerialPort& port, std::chrono::milliseconds limit)
{
    Bytes got;
    const auto end = Clock::now() + limit;
    while (!holdsWholeFrame(got) && Clock::now() < end) {
        uint8_t buffer[256];
        const long n = port.Read(buffer, sizeof(buffer));
        if (n < 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
}

// Sends a read request for `node` and checks the reply is that node's data.
void exchangeRead(WinSerialPort& port, NodePath node)
{
    COMMUNICATION link;
    ASSERT_NE(link.RequestNode(node), nullptr);
    const FRAME_RECORD& request = link.HeadFrame();
    ASSERT_TRUE(port.Write(request.Frame.data(), request.FrameLength)) << port.LastError();
    const Bytes reply = readFrame(port, std::chrono::seconds(3));
    ASSERT_FALSE(reply.empty()) << "no reply from the simulated ECU on COM1";
    ASSERT_EQ(link.ReceiveFrame(reply.data(), reply.size()), ReceiveResult::ReadData);
    const NodePath got = link.ReceiveRecord().Path;
    EXPECT_EQ(got.a, node.a);
    EXPECT_EQ(got.b, node.b);
    EXPECT_EQ(got.c, node.c);
    EXPECT_GT(link.ReceiveRecord().PayloadLength, 0);
}

TEST(WinSerialPort, ListsTheRegistryPortsSortedAsText)
{
    const std::vector<std::string> ports = WinSerialPort::SystemPorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
    for (const char* name : {"COM1", "COM2", "COM10"})
        EXPECT_NE(std::find(ports.begin(), ports.end(), name), ports.end()) << name;
    // As text, not by number.
    const auto index = [&](const char* name) {
        return std::find(ports.begin(), ports.end(), name) - ports.begin();
    };
    EXPECT_LT(index("COM10"), index("COM2"));
}

TEST(WinSerialPort, DevicePathNeededAboveCom9)
{
    EXPECT_EQ(WinSerialPort::DevicePath("COM10"), L"\\\\.\\COM10");
    EXPECT_EQ(WinSerialPort::DevicePath("\\\\.\\COM3"), L"\\\\.\\COM3");
}

TEST(WinSerialPort, APortTheSystemLacksIsNotFound)
{
    WinSerialPort port;
    EXPECT_EQ(port.Open("COM57"), WinSerialPort::OpenResult::NotFound) << port.LastError();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.LastError().empty());
    EXPECT_FALSE(port.Write(reinterpret_cast<const uint8_t*>("x"), 1));
    uint8_t buffer[4];
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), -1);
    EXPECT_FALSE(WinSerialPort::Probe("COM57"));
}

TEST(WinSerialPort, ExchangesFramesWithTheSimulatedEcuOnCom1)
{
    WinSerialPort port;
    ASSERT_EQ(port.Open("COM1"), WinSerialPort::OpenResult::Opened) << port.LastError();

    // The ECU speaks only when asked: reading a quiet line returns at once with nothing.
    uint8_t buffer[64];
    const auto before = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));

    exchangeRead(port, Nodes::Identity);
    exchangeRead(port, Nodes::Live);
    EXPECT_FALSE(port.Failed());

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(WinSerialPort::Probe("COM1"));
}

// The adapter pulled out: SerialPortTest.sh stops ecu-sim when this test says it is ready.
TEST(WinSerialPort, APortThatVanishesFailsItsReadsAndWrites)
{
    const char* ready = std::getenv("OX_TEST_VANISH_READY");
    if (!ready)
        GTEST_SKIP() << "OX_TEST_VANISH_READY not set: no one would stop the simulated ECU";
    WinSerialPort port;
    ASSERT_EQ(port.Open("COM1"), WinSerialPort::OpenResult::Opened) << port.LastError();
    exchangeRead(port, Nodes::Identity);

    std::FILE* flag = std::fopen(ready, "w");
    ASSERT_NE(flag, nullptr) << ready;
    std::fclose(flag);

    COMMUNICATION link;
    link.RequestNode(Nodes::Live);
    const FRAME_RECORD& request = link.HeadFrame();
    bool failed = false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!failed && Clock::now() < end) {
        uint8_t buffer[64];
        failed = port.Read(buffer, sizeof(buffer)) < 0 ||
                 !port.Write(request.Frame.data(), request.FrameLength);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(failed) << "the port still works after the ECU's line went away";
    EXPECT_TRUE(port.Failed());
    EXPECT_FALSE(port.LastError().empty());
    port.Close();
    // The name leads nowhere now: Windows does not find it, Wine opens the name but cannot
    // set its line.
    EXPECT_NE(port.Open("COM1"), WinSerialPort::OpenResult::Opened);
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
