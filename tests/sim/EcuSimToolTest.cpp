// ecu-sim run as a user runs it: its own process, its link, its flash dump, its signals.

#include "SimTestSupport.h"
#include "link/Communication.h"
#include "model/Controller_data.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One ecu-sim process with its standard output and error read through pipes.
class EcuSim
{
public:
    // Forks and execs ECU_SIM_PATH with the given arguments. If a pipe cannot be made, the object
    // keeps pid -1 and descriptors -1.
    explicit EcuSim(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        m_pid = ::fork();
        // In the child, stdout and stderr are moved onto the pipes' write ends.
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            // argv[0] is the program's path. The strings in `args` stay alive until execv replaces
            // the process, and exit code 127 marks a failed exec.
            std::vector<char*> argv{const_cast<char*>(ECU_SIM_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(ECU_SIM_PATH, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~EcuSim()
    {
        // Only a process not yet reaped is killed, and waitpid then reaps it so it does not
        // linger.
        if (m_pid > 0 && m_status < 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // The first line it prints (the port), or empty when it ends or says nothing in time.
    std::string port()
    {
        // readSome returns 0 on a 100 ms timeout, so the loop keeps waiting until a newline
        // arrives, the stream ends, or 10 s pass.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (m_stdout.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline && readSome(m_out, m_stdout, 100) >= 0)
            ;
        // With no newline this returns everything read so far, which is empty if nothing came.
        return m_stdout.substr(0, m_stdout.find('\n'));
    }
    void signal(int number) { ::kill(m_pid, number); }
    // The exit code, or -1 when it has not ended within `limit`, a guard against a hang.
    int exitCode(std::chrono::seconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Polls with WNOHANG every 10 ms. The cached m_status makes later calls return at once.
        while (m_status < 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                std::this_thread::sleep_for(10ms);
        }
        return m_status;
    }
    std::string errors()
    {
        // Drains until 50 ms pass with nothing new or the stream ends.
        while (readSome(m_err, m_stderr, 50) > 0)
            ;
        return m_stderr;
    }
    std::string output()
    {
        while (readSome(m_out, m_stdout, 50) > 0)
            ;
        return m_stdout;
    }

private:
    // 1 when bytes came, 0 when none came in time, -1 at the end of the stream.
    static int readSome(int fd, std::string& into, int timeoutMs)
    {
        pollfd pfd{fd, POLLIN, 0};
        // A timeout or a poll error counts as no bytes. A hang-up with nothing left makes read
        // return 0, which is reported as the end.
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return 0;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return -1;
        into.append(buffer, static_cast<size_t>(n));
        return 1;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    // Stays -1 until the child has been reaped by exitCode.
    int m_status = -1;
    std::string m_stdout;
    std::string m_stderr;
};

class EcuSimTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is named after the process id and the test name, so parallel runs and other
        // tests do not share it. It is cleared first in case an earlier run left it behind.
        m_dir = fs::temp_directory_path() /
                ("ecu_sim_tool_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string file(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

} // namespace

TEST_F(EcuSimTool, ASecondSimulatorRefusesALinkInUseAndTakesOverOnlyAStaleOne)
{
    const std::string link = file("ecu-port");
    EcuSim first({"--link", link});
    const std::string port = first.port();
    ASSERT_FALSE(port.empty()) << first.errors();
    // The link must point straight at the port the simulator printed.
    ASSERT_EQ(fs::read_symlink(link), port);

    EcuSim second({"--link", link});
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_NE(second.errors().find("the link " + link + " is in use by another ecu-sim"),
              std::string::npos)
        << second.errors();
    EXPECT_EQ(second.output(), "");
    EXPECT_EQ(fs::read_symlink(link), port) << "the running simulator keeps its link";

    // A simulator that dies leaves its link behind; the next one replaces it.
    first.signal(SIGKILL);
    // Reaping the first simulator ensures it is gone, so its link is stale when the third starts.
    first.exitCode();
    EcuSim third({"--link", link});
    const std::string thirdPort = third.port();
    ASSERT_FALSE(thirdPort.empty()) << third.errors();
    EXPECT_EQ(fs::read_symlink(link), thirdPort);
    third.signal(SIGTERM);
    EXPECT_EQ(third.exitCode(), 0) << third.errors();
    // symlink_status also sees a dangling link, so this proves the link itself was removed on
    // SIGTERM.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // Something that is not a link is never replaced.
    std::ofstream(link) << "keep";
    EcuSim fourth({"--link", link});
    EXPECT_NE(fourth.exitCode(), 0);
    EXPECT_NE(fourth.errors().find("is not a link"), std::string::npos) << fourth.errors();
    EXPECT_TRUE(fs::is_regular_file(link));
}

TEST_F(EcuSimTool, AnUnwritableFlashDumpIsRefusedAtStartAndAGoodOneWrittenAtExit)
{
    // A path under a missing folder and a path that is a directory both cannot be written. The
    // simulator must exit with 1 before it prints any port.
    for (const std::string& path : {file("no/such/folder/flash.s28"), m_dir.string()}) {
        EcuSim sim({"--flash-dump", path});
        EXPECT_EQ(sim.exitCode(), 1) << path;
        EXPECT_EQ(sim.output(), "") << "no port is offered for a session that cannot be kept";
        EXPECT_NE(sim.errors().find("cannot write the flash dump " + path), std::string::npos)
            << sim.errors();
    }

    const std::string dump = file("flash.s28");
    // The dump must replace the old content, not overwrite it in place: any leftover 'x' would
    // spoil the exact match below.
    std::ofstream(dump) << std::string(100, 'x') << '\n'; // an older, longer dump
    EcuSim sim({"--flash-dump", dump});
    ASSERT_FALSE(sim.port().empty()) << sim.errors();
    // SIGINT, like SIGTERM, must end the run with 0 and write the dump.
    sim.signal(SIGINT);
    EXPECT_EQ(sim.exitCode(), 0) << sim.errors();
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "S9030000FC\n");
}

TEST_F(EcuSimTool, WriteLogHasEachAppliedWriteAndTheStateDumpTheLineAndTheBlock)
{
    const std::string log = file("writes.log");
    const std::string state = file("state.txt");
    EcuSim sim({"--write-log", log, "--state-dump", state});
    const std::string port = sim.port();
    ASSERT_FALSE(port.empty()) << sim.errors();
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Raw mode passes the frame bytes through the terminal unchanged.
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    // A write of 2.3.0 and a frame broken in its check value, which must not be logged.
    const NodePath path{2, 3, 0};
    const uint8_t payload[] = {0x34, 0x12};
    uint8_t frame[64];
    const size_t n = COMMUNICATION::EncodeFrame(COMMUNICATION::CodeWrite, &path, payload, 2, frame,
                                                sizeof frame);
    // A length of 0 means the frame could not be encoded.
    ASSERT_GT(n, 0u);
    std::vector<uint8_t> broken(frame, frame + n);
    // Flips one bit of the second-to-last byte, inside the check value, so only this copy is
    // invalid.
    broken[n - 2] ^= 0x01;
    ASSERT_EQ(::write(fd, broken.data(), broken.size()), ssize_t(n));
    ASSERT_EQ(::write(fd, frame, n), ssize_t(n));
    pollfd pfd{fd, POLLIN, 0};
    // Waiting for the acknowledgement ensures the good write was applied before SIGTERM.
    ASSERT_EQ(::poll(&pfd, 1, 5000), 1) << "no acknowledgement";
    ::close(fd);
    sim.signal(SIGTERM);
    ASSERT_EQ(sim.exitCode(), 0) << sim.errors();

    std::ifstream logIn(log);
    const std::string logText((std::istreambuf_iterator<char>(logIn)),
                              std::istreambuf_iterator<char>());
    // One line per applied write: the path in dotted form, then the payload bytes 0x34 0x12 in
    // hex.
    EXPECT_EQ(logText, "2.3.0 3412\n");
    std::ifstream stateIn(state);
    const std::string stateText((std::istreambuf_iterator<char>(stateIn)),
                                std::istreambuf_iterator<char>());
    // Both frames count as bytes in, so 2 * n, although only the broken one counts as invalid.
    EXPECT_NE(stateText.find("bytes-in " + std::to_string(2 * n) + "\n"), std::string::npos)
        << stateText;
    EXPECT_NE(stateText.find("invalid-frames 1\n"), std::string::npos) << stateText;
    const size_t block = stateText.find("block ");
    ASSERT_NE(block, std::string::npos);
    // The block is written in hex at two characters per byte after the 6-character "block "
    // prefix, so the field at offset k starts at block + 6 + 2k.
    EXPECT_EQ(stateText.substr(block + 6 + 2 * offsetof(CONTROLLER_BLOCK, Injection_Offset), 4),
              "3412");
}

TEST_F(EcuSimTool, StopsOnSigtermWhileAClientWritesWithoutReading)
{
    EcuSim sim({});
    const std::string port = sim.port();
    ASSERT_FALSE(port.empty()) << sim.errors();
    // Non-blocking, so a full line makes write fail and the loop can go on instead of hanging.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::vector<uint8_t> requests;
    // A hundred read requests sent in one write, to fill the line faster than one at a time.
    for (int i = 0; i < 100; ++i) {
        const auto r = requestBytes(COMMUNICATION::CodeRead, {5, 0, 0});
        requests.insert(requests.end(), r.begin(), r.end());
    }
    const auto until = std::chrono::steady_clock::now() + 2s;
    // For 2 s the client only writes and never reads; a write that finds no room waits 1 ms.
    while (std::chrono::steady_clock::now() < until)
        if (::write(fd, requests.data(), requests.size()) <= 0)
            std::this_thread::sleep_for(1ms);
    sim.signal(SIGTERM);
    // exitCode gives up after 30 s and returns -1, which fails this check.
    EXPECT_EQ(sim.exitCode(), 0) << "still running 30 s after SIGTERM";
    EXPECT_NE(sim.errors().find("the client is not reading"), std::string::npos) << sim.errors();
    ::close(fd);
}
