/*
 * Writes a synthetic capture of one million rows into a temporary folder, opens it in the capture
 * viewer at 1920 x 1080, and prints how long opening plus the first render of the plot take, both
 * as wall clock and as thread processor time. Reading the file and building the envelope are then
 * timed again, each on its own. Next, 200 zoom and pan steps are each followed by a render into an
 * offscreen image, giving the mean, median and worst repaint time. The resident memory gained by
 * opening is compared with the file size, and the process peak is printed beside it.
 */
#include "live/CaptureEnvelope.h"
#include "live/CaptureFile.h"
#include "live/CapturePlot.h"
#include "live/CaptureReader.h"
#include "live/CaptureViewer.h"
#include "widgets/Form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr size_t Rows = 1000000;

// Resident memory of this process in bytes, from /proc.
long long residentBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The first line that starts with field wins, since rfind at position 0 is a prefix test.
    // stoll skips the blanks after the field name and stops at " kB", and the kB figure is
    // multiplied by 1024. For example, "VmRSS:   51200 kB" gives 52428800. A missing field gives
    // -1.
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    return -1;
}

// Processor time of this thread in ms: on a shared machine the wall clock also counts the
// time other programs had the processor, so both are printed.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // For example, 2 s and 500000 ns give 2000.5 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures
{
    double mean;
    double median;
    double worst;
};

// The vector is taken by value because it is sorted. For an even count the median is the upper
// middle entry, so 200 times give index 100.
Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {std::accumulate(times.begin(), times.end(), 0.0) / double(times.size()),
            times[times.size() / 2], times.back()};
}

// A long drive: idle, driving, change-overs back and forth, debug values in the second half.
size_t writeCapture(const QString& path)
{
    std::string text = Capture::Header(false) + "\r\n";
    // About 60 bytes per row is reserved so the million appends do not keep regrowing the string.
    text.reserve(Rows * 60);
    CONTROLLER_BLOCK b{};
    char row[Capture::RowCapacity];
    for (size_t i = 0; i < Rows; ++i) {
        const double t = double(i);
        // Ster runs in blocks of 4000 rows and is 1 only in every third block: rows 0-3999 give 1,
        // rows 4000-11999 give 2, and row 12000 gives 1 again.
        b.Ster = (i / 4000) % 3 == 0 ? 1 : 2;
        b.RPM = uint16_t(1800 + 1200 * std::sin(t / 300) + 300 * std::sin(t / 7));
        b.TPS = uint8_t(60 + 50 * std::sin(t / 90));
        b.Petrol_inj = uint16_t(4000 + 2000 * std::sin(t / 200));
        // Gas injection is non-zero only while Ster is 2.
        b.Gas_inj = b.Ster == 2 ? uint16_t(4800 + 2200 * std::sin(t / 200)) : 0;
        b.Press = uint8_t(100 + 20 * std::sin(t / 50));
        b.Lambda1 = uint8_t(i % 12 < 6 ? 8 : 42);
        b.T_gas = int8_t(40 + 20 * std::sin(t / 20000));
        b.T_redukt = int8_t(60 + 15 * std::sin(t / 30000));
        b.Battery_Voltage = uint8_t(138 + i % 4);
        b.ECU_Temp = int8_t(35 + 10 * std::sin(t / 50000));
        // FormatRow fills row and returns the number of characters to append.
        text.append(row, Capture::FormatRow(b, false, row));
        text += "\r\n";
    }
    QFile file(path);
    // A failed open or a short write returns 0, which main treats as failure.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return 0;
    return text.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.path() + "/million.dat";
    const size_t fileBytes = writeCapture(path);
    if (fileBytes == 0) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("build type: %s\n", OX_BUILD_TYPE);
    std::printf("capture: %zu rows, %.1f MB\n", Rows, double(fileBytes) / 1e6);

    TForm::SetWindowed(true);
    TForm_CaptureViewer viewer;
    viewer.resize(1920, 1080);
    viewer.show();
    // Handles the pending show and resize so the plot has its final size before the canvas is
    // sized from it.
    QApplication::processEvents();
    CapturePlot* plot = viewer.Plot();
    QImage canvas(plot->size(), QImage::Format_RGB32);

    // Taken just before opening, so that after minus before is what the open capture holds.
    const long long before = residentBytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const double openStart = threadMs();
    if (!viewer.Open(path)) {
        std::fprintf(stderr, "could not open the capture\n");
        return 1;
    }
    plot->render(&canvas);
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    const double openCpuMs = threadMs() - openStart;
    const long long after = residentBytes("VmRSS:");
    // VmHWM is the high-water mark of the whole run, so it also covers the text buffer built while
    // writing the file.
    const long long peak = residentBytes("VmHWM:");

    // The parts of opening, once more on their own, for the processor time each takes.
    double readCpuMs = 0;
    double envelopeCpuMs = 0;
    {
        Capture::CaptureData data;
        double start = threadMs();
        Capture::ReadCapture(path.toStdString(), data);
        readCpuMs = threadMs() - start;
        start = threadMs();
        const Capture::CaptureEnvelope envelope(data);
        envelopeCpuMs = threadMs() - start;
    }

    // Panning and zooming as a user does: in, along, out again.
    std::vector<double> repaints;
    std::vector<double> repaintsCpu;
    for (int i = 0; i < 200; ++i) {
        // Each 40-step cycle zooms in ten times by 1.5, pans forward ten times, pans back ten
        // times and zooms out ten times. This restores the zoom, and 200 steps make five cycles.
        const int step = i % 40;
        if (step < 10)
            plot->Zoom(1.5);
        else if (step < 20)
            plot->Pan(0.125);
        else if (step < 30)
            plot->Pan(-0.05);
        else
            plot->Zoom(1 / 1.5);
        // The timing restarts after Zoom or Pan, so only the render is measured.
        clock.restart();
        const double cpuStart = threadMs();
        plot->render(&canvas);
        repaints.push_back(double(clock.nsecsElapsed()) / 1e6);
        repaintsCpu.push_back(threadMs() - cpuStart);
    }
    const Figures wall = figures(repaints);
    const Figures cpu = figures(repaintsCpu);

    std::printf("open to first drawn plot: %.0f ms wall clock, %.0f ms processor "
                "(goal < 1000 ms)\n",
                openMs, openCpuMs);
    std::printf("  of which reading the file %.0f ms, the envelope %.0f ms (processor)\n",
                readCpuMs, envelopeCpuMs);
    std::printf("repaint while panning and zooming, %dx%d (goal < 8 ms each):\n", plot->width(),
                plot->height());
    std::printf("  wall clock: mean %.2f ms, median %.2f ms, worst %.2f ms\n", wall.mean,
                wall.median, wall.worst);
    std::printf("  processor:  mean %.2f ms, median %.2f ms, worst %.2f ms\n", cpu.mean, cpu.median,
                cpu.worst);
    std::printf("memory for the open capture: %.1f MB = %.2f x the file (goal < 2 x); "
                "process peak %.1f MB\n",
                double(after - before) / 1e6, double(after - before) / double(fileBytes),
                double(peak) / 1e6);
    return 0;
}
