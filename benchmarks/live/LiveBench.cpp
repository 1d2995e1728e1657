// Cost of one refresh of the live data window with a block that changes at every tick,
// painting included (offscreen, the window at the installer's 1024 x 768), against the
// 150 ms refresh period: goal under 1 ms.
//
// "One refresh as the installer sees it" is RefreshAndPaint_ChangingBlock: a live reply,
// the window's timer, then Qt painting what changed into the window, as it does on the
// screen. RefreshAndRepaintWholeWindow repaints all of the window instead, the most one
// refresh can cost (after an expose). Each paint figure fails rather than report a refresh
// that painted nothing.
#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "connection/FormRegistry.h"
#include "live/CaptureFile.h"
#include "live/LambdaTrace.h"
#include "live/Unit_Display.h"
#include "model/Nodes.h"
#include "support/SimComPort.h"
#include "widgets/AngularMeter.h"
#include "widgets/LineMeter.h"
#include "widgets/SwitchPanel.h"
#include "widgets/ValueLabel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Counts the paint events of every widget, to show how much a refresh repaints.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int64_t paints = 0;
};

PaintCounter& paintCounter()
{
    static PaintCounter* counter = [] {
        auto* c = new PaintCounter;
        qApp->installEventFilter(c);
        return c;
    }();
    return *counter;
}

struct LiveWindow
{
    LiveWindow()
    {
        auto port = std::make_unique<SimComPort>();
        sim = port.get();
        ecu = std::make_unique<EcuConnection>(std::move(port));
        ecu->SetPortName(QStringLiteral("ttyS0"));
        context = std::make_unique<AppContext>(*ecu, forms, folder.path());
        TForm::SetWindowed(true);
        display = std::make_unique<TForm_Display>(*context);
        ecu->Connect();
        for (int i = 0; i < 5 && !ecu->Connected(); ++i) {
            ecu->Timer_Send_FrameTimer();
            sim->Advance(150);
        }
        ecu->PausePolling();
        display->resize(1024, 768);
        display->show();
        QCoreApplication::processEvents();
    }

    // A live-value reply has come: the window shows the block as live only while they come.
    void liveReply() { ecu->Replies().Route(Nodes::Live); }

    // New values, their reply, and the window's timer: everything of a refresh but painting.
    void refresh(int tick)
    {
        changeBlock(tick);
        liveReply();
        display->Timer_ReadTimer();
    }

    // Every live value moves, as on a running engine.
    void changeBlock(int tick)
    {
        CONTROLLER_BLOCK& b = ecu->Block();
        b.Ster = tick % 40 < 20 ? 1 : 2;
        b.RPM = uint16_t(800 + (tick * 37) % 4000);
        b.Petrol_inj = uint16_t(2500 + (tick * 53) % 6000);
        b.Gas_inj = uint16_t(3000 + (tick * 61) % 7000);
        b.TPS = uint8_t(30 + (tick * 7) % 180);
        b.Press = uint8_t(90 + tick % 20);
        b.Lambda1 = uint8_t(tick % 2 ? 41 : 5);
        b.T_gas = int8_t(20 + tick % 60);
        b.T_redukt = int8_t(30 + tick % 60);
        b.Battery_Voltage = uint8_t(130 + tick % 10);
        b.ECU_Temp = int8_t(20 + tick % 30);
        b.Gas_Level = uint8_t(tick % 6);
        b.Status_Flags = 1;
    }

    QTemporaryDir folder;
    SimComPort* sim = nullptr;
    std::unique_ptr<EcuConnection> ecu;
    FormRegistry forms;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TForm_Display> display;
};

std::unique_ptr<LiveWindow> theWindow;

LiveWindow& window()
{
    if (!theWindow)
        theWindow = std::make_unique<LiveWindow>();
    return *theWindow;
}

// Paints per refresh. Where the values change, a figure without paints would measure
// something else than its name says.
void reportPaints(benchmark::State& state, int64_t before, bool valuesChanged = true)
{
    const int64_t paints = paintCounter().paints - before;
    state.counters["paints_per_refresh"] = double(paints) / double(state.iterations());
    if (valuesChanged && paints == 0)
        state.SkipWithError("the refresh painted nothing");
}

void BM_RefreshAndPaint_ChangingBlock(benchmark::State& state)
{
    LiveWindow& w = window();
    int tick = 0;
    const int64_t before = paintCounter().paints;
    for (auto _ : state) {
        w.refresh(++tick);
        QCoreApplication::processEvents();
    }
    reportPaints(state, before);
}
BENCHMARK(BM_RefreshAndPaint_ChangingBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RefreshAndRepaintWholeWindow(benchmark::State& state)
{
    LiveWindow& w = window();
    int tick = 0;
    const int64_t before = paintCounter().paints;
    for (auto _ : state) {
        w.refresh(++tick);
        w.display->repaint();
    }
    reportPaints(state, before);
    state.SetLabel(QStringLiteral("%1 x %2")
                       .arg(w.display->width())
                       .arg(w.display->height())
                       .toStdString());
}
BENCHMARK(BM_RefreshAndRepaintWholeWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RefreshWithoutPaint_ChangingBlock(benchmark::State& state)
{
    LiveWindow& w = window();
    int tick = 0;
    for (auto _ : state)
        w.refresh(++tick);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RefreshWithoutPaint_ChangingBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same values again: a gauge repaints only when its value changes.
void BM_RefreshAndPaint_SameBlock(benchmark::State& state)
{
    LiveWindow& w = window();
    w.refresh(7);
    QCoreApplication::processEvents();
    const int64_t before = paintCounter().paints;
    for (auto _ : state) {
        w.liveReply();
        w.display->Timer_ReadTimer();
        QCoreApplication::processEvents();
    }
    reportPaints(state, before, false);
}
BENCHMARK(BM_RefreshAndPaint_SameBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CaptureRowFormat(benchmark::State& state)
{
    LiveWindow& w = window();
    w.changeBlock(3);
    char row[Capture::RowCapacity];
    for (auto _ : state)
        benchmark::DoNotOptimize(Capture::FormatRow(w.ecu->Block(), true, row));
}
BENCHMARK(BM_CaptureRowFormat);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window goes before the application does.
    theWindow.reset();
    return 0;
}

namespace {

// Where the time of a paint goes: one widget repainted at a time.
void BM_RepaintOneWidget(benchmark::State& state)
{
    LiveWindow& w = window();
    QWidget* widgets[] = {
        w.display->AngularMeter_RPM, w.display->LineMeter_TPS, w.display->Chart_Injecton_Time,
        w.display->VrLabel_RPM,      w.display->Panel1,        w.display.get()};
    QWidget* widget = widgets[state.range(0)];
    for (auto _ : state)
        widget->repaint();
    state.SetLabel(widget->metaObject()->className());
}
BENCHMARK(BM_RepaintOneWidget)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace
