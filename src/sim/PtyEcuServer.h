#pragma once

#include "sim/SimEcu.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Serves a SimEcu in real time on a pseudo-terminal: a client opens `portPath()` like any
// serial port. The master side stays open for the server's life, so a client may close and
// reopen the port as often as it likes.
class PtyEcuServer
{
public:
    explicit PtyEcuServer(SimEcuOptions options = {});
    ~PtyEcuServer();
    PtyEcuServer(const PtyEcuServer&) = delete;
    PtyEcuServer& operator=(const PtyEcuServer&) = delete;

    // Creates the pseudo-terminal and starts the thread. False (with `errorText()`) when
    // the system refuses a pseudo-terminal.
    bool start();
    void stop();
    bool isRunning() const { return m_running; }
    // Path of the slave side, for example /dev/pts/7; empty before `start`.
    std::string portPath() const { return m_portPath; }
    std::string errorText() const { return m_error; }

    // Runs `fn` on the simulated ECU while the server thread is held off, for tools and tests
    // that inspect or change it mid-run.
    void withEcu(const std::function<void(SimEcu&)>& fn);
    // Forwarded to SimEcu::setNoticeSink; called on the server thread.
    void setNoticeSink(std::function<void(std::string_view)> sink);

private:
    void run();

    SimEcu m_ecu;
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    int m_master = -1;
    std::string m_portPath;
    std::string m_error;
};
