#include "sim/PtyEcuServer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyEcuServer::PtyEcuServer(SimEcuOptions options) : m_ecu(std::move(options)) {}

PtyEcuServer::~PtyEcuServer()
{
    stop();
}

bool PtyEcuServer::start()
{
    if (m_running)
        return true;
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        m_error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return false;
    }
    std::array<char, 128> name{};
    if (ptsname_r(m_master, name.data(), name.size()) != 0) {
        m_error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        ::close(m_master);
        m_master = -1;
        return false;
    }
    m_portPath = name.data();

    // Raw line, like a serial port: no echo, no line editing, no character translation.
    // The settings live with the terminal, so they hold for every client that opens it.
    const int slave = ::open(m_portPath.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios tio{};
        if (tcgetattr(slave, &tio) == 0) {
            cfmakeraw(&tio);
            cfsetispeed(&tio, B9600);
            cfsetospeed(&tio, B9600);
            tcsetattr(slave, TCSANOW, &tio);
        }
        ::close(slave);
    }
    const int flags = fcntl(m_master, F_GETFL);
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);

    m_stopRequested = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyEcuServer::stop()
{
    if (m_thread.joinable()) {
        m_stopRequested = true;
        m_thread.join();
    }
    m_running = false;
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PtyEcuServer::withEcu(const std::function<void(SimEcu&)>& fn)
{
    std::lock_guard lock(m_mutex);
    fn(m_ecu);
}

void PtyEcuServer::setNoticeSink(std::function<void(std::string_view)> sink)
{
    std::lock_guard lock(m_mutex);
    m_notice = sink;
    m_ecu.setNoticeSink(std::move(sink));
}

void PtyEcuServer::discardTerminalInput()
{
    // Bytes the terminal holds for its slave side survive the last client's close; only a
    // flush from that side drops them.
    const int slave = ::open(m_portPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave >= 0) {
        tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
}

void PtyEcuServer::run()
{
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::array<uint8_t, 512> buffer;
    std::vector<uint8_t> unsent;
    // On a paced line: how long the PC's side of the line has been free to carry bytes, in
    // microseconds, up to a few frames' worth.
    constexpr int64_t kPacedBacklogUs = 64 * SimEcu::ByteTimeUs;
    int64_t lineFreeUs = kPacedBacklogUs;
    bool losing = false; // bytes are being lost; told once until the client catches up
    bool wasHungUp = true;

    while (!m_stopRequested) {
        std::unique_lock lock(m_mutex);
        const bool paced = m_ecu.options().pacing;
        lock.unlock();
        const size_t allowance =
            paced ? static_cast<size_t>(lineFreeUs / SimEcu::ByteTimeUs) : MaxIntakePerPass;
        // An ECU still busy with a long backlog of output for a client that does not read
        // loses what it is sent meanwhile: whole requests rather than parts of its replies.
        const bool deaf = unsent.size() >= MaxQueuedOutput / 2;
        // Input is not asked for while none may be taken, or poll would return at once.
        pollfd pfd{m_master, static_cast<short>(allowance > 0 ? POLLIN : 0), 0};
        // Byte timing needs millisecond steps only while something is under way; a quiet
        // line is woken by the next request anyway, so it need not spin a thousand times a
        // second.
        lock.lock();
        const bool quiet =
            unsent.empty() && m_ecu.idle() && lineFreeUs >= kPacedBacklogUs && !m_adapter.holding();
        lock.unlock();
        const int ready = ::poll(&pfd, 1, quiet ? QuietWaitMs : 1);
        // No client has the slave open: the master reports a hang-up until one opens it. What
        // the last client wrote before it closed may still wait, and reaches the ECU.
        const bool hungUp = ready > 0 && (pfd.revents & POLLHUP);
        size_t lostNow = 0;

        lock.lock();
        for (size_t taken = 0; ready > 0 && (pfd.revents & POLLIN) && taken < allowance;) {
            const ssize_t n =
                ::read(m_master, buffer.data(), std::min(buffer.size(), allowance - taken));
            if (n <= 0)
                break;
            if (deaf)
                lostNow += static_cast<size_t>(n);
            else
                m_ecu.receive(buffer.data(), static_cast<size_t>(n));
            taken += static_cast<size_t>(n);
            if (paced)
                lineFreeUs -= n * SimEcu::ByteTimeUs;
        }
        m_lostInput += lostNow;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
        if (elapsed > 0) {
            // Long stalls (a suspended process) are not replayed as a burst of virtual time.
            const int step = static_cast<int>(std::min<long long>(elapsed, 1000));
            m_ecu.tick(step);
            last += std::chrono::milliseconds(elapsed);
            lineFreeUs = std::min(kPacedBacklogUs, lineFreeUs + int64_t{step} * 1000);
        }
        const bool adapter = m_adapter.options().enabled;
        if (adapter) {
            for (size_t n; (n = m_ecu.readOutput(buffer.data(), buffer.size())) > 0;)
                m_adapter.push(buffer.data(), n, m_ecu.nowMs());
            m_adapterStalls = m_adapter.stalls();
        }
        for (size_t n; (n = adapter ? m_adapter.pull(buffer.data(), buffer.size(), m_ecu.nowMs())
                                    : m_ecu.readOutput(buffer.data(), buffer.size())) > 0;) {
            const size_t kept =
                std::min(n, MaxQueuedOutput - std::min(MaxQueuedOutput, unsent.size()));
            unsent.insert(unsent.end(), buffer.begin(), buffer.begin() + static_cast<long>(kept));
            m_lostOutput += n - kept;
            lostNow += n - kept;
        }
        if (lostNow > 0 && !losing && m_notice)
            m_notice("the client is not reading: requests and replies are being lost");
        losing = losing || lostNow > 0;
        lock.unlock();

        if (hungUp) {
            // Nobody listens: what the ECU says now, or said just before, would reach the next
            // client stale.
            unsent.clear();
            if (!wasHungUp)
                discardTerminalInput();
            wasHungUp = true;
            losing = false;
            m_queued = 0;
            if (!(pfd.revents & POLLIN))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        wasHungUp = false;
        if (!unsent.empty()) {
            const ssize_t n = ::write(m_master, unsent.data(), unsent.size());
            if (n > 0)
                unsent.erase(unsent.begin(), unsent.begin() + n);
        }
        losing = losing && !unsent.empty();
        m_queued = unsent.size();
    }
}
