#include "sim/PtyEcuServer.h"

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
    m_ecu.setNoticeSink(std::move(sink));
}

void PtyEcuServer::run()
{
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::array<uint8_t, 512> buffer;
    std::vector<uint8_t> unsent;

    while (!m_stopRequested) {
        pollfd pfd{m_master, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, 1);
        // No client has the slave open: the master reports a hang-up until one opens it.
        const bool hungUp = ready > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN);
        std::unique_lock lock(m_mutex);
        if (ready > 0 && (pfd.revents & POLLIN)) {
            for (;;) {
                const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                m_ecu.receive(buffer.data(), static_cast<size_t>(n));
            }
        }
        const auto now = Clock::now();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (elapsed > 0) {
            // Long stalls (a suspended process) are not replayed as a burst of virtual time.
            m_ecu.tick(static_cast<int>(std::min<long long>(elapsed, 1000)));
            last += std::chrono::milliseconds(elapsed);
        }
        while (m_ecu.outputAvailable() > 0) {
            const size_t n = m_ecu.readOutput(buffer.data(), buffer.size());
            unsent.insert(unsent.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        }
        lock.unlock();

        if (hungUp) {
            // Nobody listens: what the ECU says now would reach the next client stale.
            unsent.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!unsent.empty()) {
            const ssize_t n = ::write(m_master, unsent.data(), unsent.size());
            if (n > 0)
                unsent.erase(unsent.begin(), unsent.begin() + n);
        }
    }
}
