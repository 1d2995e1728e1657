/*
 * On Unix-like systems, SIGTERM and SIGINT handlers write the signal number as one byte into a
 * non-blocking socket pair. A notifier on the other end lets readPending emit received from the
 * event loop. Elsewhere every method does nothing.
 */
#include "shell/TerminationSignals.h"

#if defined(__unix__) || defined(__APPLE__)
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT};

// Written from the handler; only the handler and the owning object touch it.
volatile sig_atomic_t g_writeFd = -1;

void onSignal(int signalNumber)
{
    // write may change errno, and the interrupted code must find it as it left it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeFd >= 0) {
        // Nothing can be done about a full socket: a byte is already waiting then.
        [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // g_writeFd already set means another instance is installed; this one stays inert, with
    // Installed() false and an empty destructor.
    if (g_writeFd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
        return;
    // Close-on-exec keeps child processes from inheriting the pair; non-blocking keeps the handler
    // from stalling on a full socket.
    for (int fd : m_fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    g_writeFd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : Handled)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : Handled)
        ::sigaction(signalNumber, &action, nullptr);
    // Default actions are restored before the descriptor is cleared and closed, so no handler
    // writes to a closed descriptor.
    g_writeFd = -1;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void TerminationSignals::readPending()
{
    unsigned char bytes[16];
    // Up to 16 signals per wake-up; a failed read returns -1 and the loop emits nothing.
    const ssize_t n = ::read(m_fds[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit received(bytes[i]);
}

#else

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::readPending() {}

#endif
