// Prints how long the event loop is kept from running while the main window connects to a
// simulated ECU over a pseudo-terminal and downloads its configuration, and how long one
// frame tick holds the window.
#include "dialogs/Unit_Info.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "sim/PtyEcuServer.h"
#include "widgets/PlainMessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Pumps events for up to 10 ms, then sleeps 1 ms, until `done` returns true. It returns false once
// more than `timeoutMs` has passed. `done` is checked first, so a condition already met returns
// true immediately.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Set unconditionally, so the windows never need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetPlainMessageHandler(
        [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    // A non-numeric or zero argument gives 1 run; with no argument there are 5.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-5s %14s %18s %16s\n", "run", "identity (ms)", "longest stall (ms)",
                "frame tick (us)");
    for (int run = 1; run <= runs; ++run) {
        SimEcuOptions options;
        options.channels = 8;
        options.pacing = true;
        // A fresh simulated ECU each run, so runs do not share link state.
        PtyEcuServer server(options);
        if (!server.start()) {
            std::fprintf(stderr, "ecu: %s\n", server.errorText().c_str());
            return 1;
        }
        TForm_Info info;
        Startup program(nullptr, Startup::Windows::MainOnly);
        TForm_Main& main = *program.Main();
        main.Forms().Register(FormId::Info, &info);
        main.Connection().SetPortName(QString::fromStdString(server.portPath()));

        QElapsedTimer stallClock;
        qint64 longest = 0;
        QTimer stallTimer;
        stallTimer.setTimerType(Qt::PreciseTimer);
        // Each 1 ms tick records the gap since the previous tick. The largest gap is the longest
        // the event loop went without running timers.
        QObject::connect(&stallTimer, &QTimer::timeout,
                         [&] { longest = std::max(longest, stallClock.restart()); });
        stallClock.start();
        stallTimer.start(1);

        QElapsedTimer clock;
        clock.start();
        main.FormShow();
        // The identity counts as received when the version label becomes visible.
        if (!runUntil([&] { return !main.Label_Version->isHidden(); }, 20000)) {
            std::fprintf(stderr, "no identity: %s\n", qPrintable(main.StatusText()));
            return 1;
        }
        const qint64 identified = clock.elapsed();
        // Waits up to 2 s for the port to stop reading, so the tick below is not timed
        // mid-download. A timeout here is ignored.
        runUntil([&] { return !main.Connection().Port().Reading(); }, 2000);
        QElapsedTimer tickClock;
        tickClock.start();
        // Called directly, so the measured time is one tick's own work with no event-loop wait.
        main.Connection().Timer_Send_FrameTimer();
        const qint64 tickUs = tickClock.nsecsElapsed() / 1000;
        stallTimer.stop();
        std::printf("%-5d %14lld %18lld %16lld\n", run, static_cast<long long>(identified),
                    static_cast<long long>(longest), static_cast<long long>(tickUs));
        // Closes the window and stops the server before the next run builds new ones.
        main.FormClose();
        server.stop();
    }
    return 0;
}
