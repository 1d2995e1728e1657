#pragma once

#include "sim/SimEcu.h"
#include "sim/SimUsbAdapter.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Serves a SimEcu in real time on a pseudo-terminal: a client opens `portPath()` like any
// serial port. The master side stays open for the server's life, so a client may close and
// reopen the port as often as it likes.
//
// A client that writes without reading cannot make the server hold more than
// MaxQueuedOutput bytes of the ECU's output beyond what the terminal itself buffers: while
// half of that waits, what the client sends is lost (the ECU is busy talking), and output
// that still does not fit is lost too, as on a real line whose receiver overruns. Nothing
// the client writes is held back for long, so its writes never block for good. Its bytes are
// taken at most MaxIntakePerPass a pass, and no faster than 9600 baud on a paced line.
class PtyEcuServer
{
public:
    static constexpr size_t MaxQueuedOutput = 64 * 1024;
    static constexpr size_t MaxIntakePerPass = 4096;
    // How long a quiet line sleeps between steps of the simulated car.
    static constexpr int QuietWaitMs = 10;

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

    // Puts a USB-serial adapter between the ECU and the client (before `start`): the ECU's
    // output then reaches the client in the adapter's packets.
    void setAdapter(const SimAdapterOptions& options) { m_adapter = SimUsbAdapter(options); }
    // Stalls of the adapter so far.
    uint64_t adapterStalls() const { return m_adapterStalls; }

    // Runs `fn` on the simulated ECU while the server thread is held off, for tools and tests
    // that inspect or change it mid-run.
    void withEcu(const std::function<void(SimEcu&)>& fn);
    // Forwarded to SimEcu::setNoticeSink, and told when output is lost; called on the server
    // thread.
    void setNoticeSink(std::function<void(std::string_view)> sink);

    // Output waiting for the client now, and bytes lost so far each way because the client
    // did not read.
    size_t queuedOutput() const { return m_queued; }
    size_t lostInput() const { return m_lostInput; }
    size_t lostOutput() const { return m_lostOutput; }

private:
    void run();
    void discardTerminalInput();

    SimEcu m_ecu;
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<size_t> m_queued{0};
    std::atomic<size_t> m_lostInput{0};
    std::atomic<size_t> m_lostOutput{0};
    std::atomic<uint64_t> m_adapterStalls{0};
    SimUsbAdapter m_adapter;                        // used by the server thread only, once started
    std::function<void(std::string_view)> m_notice; // guarded by m_mutex
    int m_master = -1;
    std::string m_portPath;
    std::string m_error;
};
