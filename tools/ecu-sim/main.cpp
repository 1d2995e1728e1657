// ecu-sim: the simulated ECU served on a pseudo-terminal until SIGINT or SIGTERM.

#include "EcuSimArguments.h"
#include "PortLink.h"
#include "ox/Version.h"
#include "sim/PtyEcuServer.h"
#include "sim/SimBootLoader.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes `text` over the whole of the open file. False (with `error`) on failure.
bool writeOver(int fd, const std::string& text, std::string& error)
{
    struct stat st
    {
    };
    // Only a regular file is emptied first. A terminal, pipe or other special file is written as
    // it stands, since ftruncate does not apply to it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        // Each pwrite starts at offset done, so the text lands from the file's start whatever the
        // descriptor's position. A short write resumes where it stopped: 10 bytes written as 6 and
        // then 4 land at 0 and at 6.
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO, so the loop cannot spin without progress.
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string hex(const uint8_t* bytes, size_t count)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High nibble first: 0x3C gives "3C", and {0x01, 0xA0} gives "01A0".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string stateText(const SimEcu& ecu)
{
    // One "key value" line per count in a fixed order, such as "bytes-in 1234", then the block as
    // a single hex line of CONTROLLER_DATA::BlockSize bytes.
    const SimEcu::LineCounts& c = ecu.lineCounts();
    std::string text;
    auto line = [&](const char* key, uint64_t value) {
        text += key;
        text += ' ';
        text += std::to_string(value);
        text += '\n';
    };
    line("bytes-in", c.bytesIn);
    line("bytes-out", c.bytesOut);
    line("corrupted-in", c.corruptedIn);
    line("corrupted-out", c.corruptedOut);
    line("dropped-replies", c.droppedReplies);
    line("late-replies", c.lateReplies);
    line("valid-requests", static_cast<uint64_t>(ecu.validRequests()));
    line("invalid-frames", static_cast<uint64_t>(ecu.invalidFrames()));
    line("replies-sent", static_cast<uint64_t>(ecu.repliesSent()));
    text += "block " + hex(ecu.data().Bytes(), CONTROLLER_DATA::BlockSize) + '\n';
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const EcuSimArguments args =
        EcuSimArguments::Parse(std::vector<std::string>(argv + 1, argv + argc));
    // Help is checked before version and before the error. "--help --bogus" prints help and exits
    // 0, while "--bogus --help" stops at the bad option and exits 2.
    if (args.help) {
        std::cout << EcuSimArguments::HelpText();
        return 0;
    }
    if (args.version) {
        std::cout << "ecu-sim " << OxVersion::Text << '\n';
        return 0;
    }
    if (!args.error.empty()) {
        std::cerr << "ecu-sim: " << args.error << '\n';
        return 2;
    }

    // Opened now, not at exit, so that a path that cannot be written is known before the
    // session that was meant to fill it; the old contents stay until then.
    int flashDump = -1;
    if (!args.flashDumpPath.empty()) {
        flashDump = ::open(args.flashDumpPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (flashDump < 0) {
            std::cerr << "ecu-sim: cannot write the flash dump " << args.flashDumpPath << ": "
                      << std::strerror(errno) << '\n';
            return 1;
        }
    }

    // Same pattern as the flash dump: opened without truncation now, then emptied and filled by
    // writeOver at exit.
    int stateDump = -1;
    if (!args.stateDumpPath.empty()) {
        stateDump = ::open(args.stateDumpPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (stateDump < 0) {
            std::cerr << "ecu-sim: cannot write the state dump " << args.stateDumpPath << ": "
                      << std::strerror(errno) << '\n';
            return 1;
        }
    }
    FILE* writeLog = nullptr;
    if (!args.writeLogPath.empty()) {
        // "w" empties the log at once, unlike the two dumps. The glibc "e" flag closes it across
        // exec, as O_CLOEXEC does.
        writeLog = std::fopen(args.writeLogPath.c_str(), "we");
        if (!writeLog) {
            std::cerr << "ecu-sim: cannot write the write log " << args.writeLogPath << ": "
                      << std::strerror(errno) << '\n';
            return 1;
        }
    }

    // Block the signals before the server thread exists, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads created after this point inherit the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PtyEcuServer server(args.options);
    server.setAdapter(args.adapter);
    server.setNoticeSink(
        [](std::string_view text) { std::cerr << "ecu-sim: " << text << std::endl; });
    if (writeLog) {
        // Flushed line by line: a reader may look while the simulator runs or is stopped.
        server.withEcu([&](SimEcu& ecu) {
            // Each applied write becomes one line, the node's three parts and then its payload in
            // hex, such as "1.2.3 0A0B".
            ecu.setWriteSink([writeLog](NodePath path, const uint8_t* payload, size_t length) {
                std::fprintf(writeLog, "%d.%d.%d %s\n", path.a, path.b, path.c,
                             hex(payload, length).c_str());
                std::fflush(writeLog);
            });
        });
    }
    if (!server.start()) {
        std::cerr << "ecu-sim: " << server.errorText() << '\n';
        return 1;
    }
    PortLink link;
    if (!args.linkPath.empty()) {
        std::string error;
        // The link's target is the port path that the started server reports, so the link is made
        // only after start. On failure the server is stopped before exiting.
        if (!link.create(args.linkPath, server.portPath(), error)) {
            std::cerr << "ecu-sim: " << error << '\n';
            server.stop();
            return 1;
        }
    }
    // std::endl flushes, so a program reading the first line gets the port path while the
    // simulator waits.
    std::cout << server.portPath() << std::endl;

    int received = 0;
    // Returns on SIGINT or SIGTERM; which of the two arrived is not used.
    sigwait(&signals, &received);
    // The server is stopped before the link, the write log and then the two dumps are handled in
    // that order.
    server.stop();
    link.remove();
    if (writeLog)
        std::fclose(writeLog);
    if (stateDump >= 0) {
        std::string state;
        server.withEcu([&](SimEcu& ecu) { state = stateText(ecu); });
        std::string error;
        const bool written = writeOver(stateDump, state, error);
        // A close error is recorded only when the write succeeded, so the first error is the one
        // reported.
        if (::close(stateDump) != 0 && written)
            error = std::strerror(errno);
        if (!written || !error.empty()) {
            std::cerr << "ecu-sim: cannot write " << args.stateDumpPath << ": " << error << '\n';
            // Returning here skips the flash dump below, whose file then keeps its old contents.
            return 1;
        }
    }
    if (flashDump >= 0) {
        // Without a boot loader the dump is a single S9 termination record, so the file is still
        // an S-record text.
        std::string dump = "S9030000FC\n";
        server.withEcu([&](SimEcu& ecu) {
            if (ecu.bootLoader())
                dump = ecu.bootLoader()->flashDumpText();
        });
        std::string error;
        const bool written = writeOver(flashDump, dump, error);
        if (::close(flashDump) != 0 && written)
            error = std::strerror(errno);
        if (!written || !error.empty()) {
            std::cerr << "ecu-sim: cannot write " << args.flashDumpPath << ": " << error << '\n';
            return 1;
        }
    }
    return 0;
}
