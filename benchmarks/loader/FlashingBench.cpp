// Programs and verifies a 64 KiB image through a pseudo-terminal into ecu-sim at 9600-baud
// pacing, with the loader's own serial link, and sets the time beside the wire limit.

#include "loader/FlashProgrammer.h"
#include "loader/ui/SerialLoaderLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

// Counts the bytes that cross the line in each direction.
class CountingLink : public LoaderLink
{
public:
    // Forwards every call to the wrapped link and counts only the byte counts that link returns,
    // not the counts asked for. It holds a reference, so the wrapped link must outlive it;
    // `serial` is declared before `link` below, so it is destroyed after it.
    explicit CountingLink(LoaderLink& inner) : m_inner(inner) {}
    bool OpenComm() override { return m_inner.OpenComm(); }
    bool CloseComm() override { return m_inner.CloseComm(); }
    int SendBytes(const uint8_t* bytes, int count) override
    {
        const int sent = m_inner.SendBytes(bytes, count);
        toEcu += sent;
        return sent;
    }
    int BytesWaiting() override { return m_inner.BytesWaiting(); }
    int ReadBytes(uint8_t* buffer, int max) override
    {
        const int read = m_inner.ReadBytes(buffer, max);
        fromEcu += read;
        return read;
    }
    void Purge() override { m_inner.Purge(); }

    // Public so the progress callback can read the running totals mid-run and the benchmark can
    // read them after the run.
    long long toEcu = 0;
    long long fromEcu = 0;

private:
    LoaderLink& m_inner;
};

// 64 KiB as S2 records of 32 bytes covering the flash's page 1, 010000..01FFFF.
std::string image()
{
    std::string text;
    char line[128];
    // This gives 0x10000 / 32 = 2048 records. Each record is "S224" + 6 address digits + 64 data
    // digits + 2 checksum digits + CRLF, which is 80 characters and fits `line`.
    for (unsigned address = 0x10000; address < 0x20000; address += 32) {
        int n = std::snprintf(line, sizeof line, "S224%06X", address);
        // The count byte 0x24 (36) covers 3 address bytes, 32 data bytes and the checksum. The
        // checksum is the one's complement of the low byte of count + address + data. For example,
        // at 0x10000 the sum starts at 0x24 + 0x01 = 0x25.
        unsigned sum = 0x24 + (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF);
        for (unsigned i = 0; i < 32; ++i) {
            // Data bytes depend on the address, so records differ. At 0x10000, 0x70000 has a zero
            // low byte, so the bytes run 0x00, 0x1F, 0x3E, and so on.
            const unsigned byte = (address * 7 + i * 31) & 0xFF;
            sum += byte;
            n += std::snprintf(line + n, sizeof line - n, "%02X", byte);
        }
        std::snprintf(line + n, sizeof line - n, "%02X\r\n", ~sum & 0xFF);
        text += line;
    }
    // S9 end record with address 0000. Its checksum is ~(0x03) & 0xFF = 0xFC.
    return text + "S9030000FC\r\n";
}

void BM_Flash64KiBAt9600Baud(benchmark::State& state)
{
    const std::string text = image();
    for (auto _ : state) {
        QProcess ecu;
        ecu.start(ECU_SIM_PATH, {"--pace"});
        if (!ecu.waitForStarted()) {
            state.SkipWithError("ecu-sim did not start");
            return;
        }
        // Waits until ecu-sim prints its first line. If nothing arrives within a 10 s wait, the
        // loop stops and `port` takes whatever `readLine` returns.
        while (!ecu.canReadLine() && ecu.waitForReadyRead(10000)) {
        }
        const QString port = QString::fromUtf8(ecu.readLine()).trimmed();

        SerialLoaderLink serial(port);
        CountingLink link(serial);
        QElapsedTimer clock;
        // -1 means the programming phase has not been reported yet.
        long long phaseStartNs = -1, phaseStartBytes = 0, phaseStartFromEcu = 0;
        FlashProgrammer programmer(
            link, LoaderSettings{}, &SerialLoaderLink::Sleep, [&](const ProgressReport& report) {
                // Reset and erase wait on the ECU, not the line.
                if (phaseStartNs < 0 && report.message == LoaderMessage::Programming) {
                    phaseStartNs = clock.nsecsElapsed();
                    phaseStartBytes = link.toEcu + link.fromEcu;
                }
            });
        // Started only now, so building the programmer is not counted. The callback reads this
        // same clock.
        clock.start();
        const LoaderResult result =
            programmer.Execute({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                               BootLoaderVersion::Version34);
        // Read before the simulator is terminated, so its shutdown is not timed.
        const double totalSeconds = clock.nsecsElapsed() / 1e9;
        ecu.terminate();
        ecu.waitForFinished(5000);
        // A run that never reported Programming also fails, since it has no phase start to measure
        // from.
        if (result != LoaderResult::Success || phaseStartNs < 0) {
            state.SkipWithError(
                ("run failed with result " + std::to_string(ExitCode(result))).c_str());
            return;
        }

        // Time from the first Programming report to the end, leaving out reset and erase.
        const double seconds = totalSeconds - phaseStartNs / 1e9;
        const long long bytes = link.toEcu + link.fromEcu - phaseStartBytes;
        // 10 bits per byte (start, 8 data, stop) at 9600 baud gives 960 bytes/s. For example,
        // 96000 bytes gives 100 s.
        const double wireLimit = bytes * 10.0 / 9600.0;
        // ecu-sim paces only what it sends; the PC's bytes reach it at once.
        const double pacedLimit = (link.fromEcu - phaseStartFromEcu) * 10.0 / 9600.0;
        // With `UseManualTime`, this phase time, not wall time, is what the benchmark reports.
        state.SetIterationTime(seconds);
        state.counters["line_bytes"] = static_cast<double>(bytes);
        state.counters["wire_limit_s"] = wireLimit;
        // 1.0 would mean the line never sat idle; higher values show time lost beyond the wire.
        state.counters["ratio"] = seconds / wireLimit;
        state.counters["paced_limit_s"] = pacedLimit;
        state.counters["paced_ratio"] = seconds / pacedLimit;
        std::printf("program+verify 64 KiB: %.2f s, wire limit %.2f s (%lld bytes both ways), "
                    "ratio %.3f; limit of the paced ECU-to-PC direction alone %.2f s, ratio %.3f; "
                    "whole run with reset and erase %.2f s\n",
                    seconds, wireLimit, bytes, seconds / wireLimit, pacedLimit,
                    seconds / pacedLimit, totalSeconds);
    }
}

} // namespace

// One iteration only, because each iteration starts its own ecu-sim and lasts seconds.
BENCHMARK(BM_Flash64KiBAt9600Baud)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // Created before the benchmarks run, because QProcess and the serial link are Qt objects used
    // inside them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
