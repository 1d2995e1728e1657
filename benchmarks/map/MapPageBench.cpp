// One operation on the whole correction map as the installer makes it on the map page, with
// the redraw: the rule, the block, the change recorded and queued for 2.0.0, the model's
// update and a repaint of the grid (offscreen, the window at 1024 x 768). Goal: under 1 ms,
// so that a held key repeats smoothly.
#include "calibration/MapPage.h"
#include "calibration/MapTableModel.h"
#include "calibration/Unit_Kalibracja.h"
#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "connection/FormRegistry.h"
#include "support/SimComPort.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct MapWindow
{
    MapWindow()
    {
        auto port = std::make_unique<SimComPort>();
        ecu = std::make_unique<EcuConnection>(std::move(port));
        context = std::make_unique<AppContext>(*ecu, forms, folder.path());
        TForm::SetWindowed(true);
        window = std::make_unique<TForm_Kalibracja>(*context);
        window->resize(1024, 768);
        window->show();
        window->Button_MapClick();
        QCoreApplication::processEvents();
        window->Map->SelectCells(QRect(0, 0, 6, 15));
    }

    QTemporaryDir folder;
    FormRegistry forms;
    std::unique_ptr<EcuConnection> ecu;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TForm_Kalibracja> window;
};

std::unique_ptr<MapWindow> theWindow;
MapWindow& window()
{
    if (!theWindow)
        theWindow = std::make_unique<MapWindow>();
    return *theWindow;
}

template <class Operation> void Run(benchmark::State& state, Operation operation)
{
    MapWindow& w = window();
    QWidget* grid = w.window->Map->StringGrid_Mapa_wtrysku->viewport();
    int step = 0;
    for (auto _ : state) {
        operation(*w.window->Map, step++);
        grid->repaint();
    }
}

// A held + or - key: every cell changes at every press.
void BM_AddWithRedraw(benchmark::State& state)
{
    Run(state, [](MapPage& page, int step) { page.AddPoints(step % 2 ? -1 : 1); });
}
// Bilinear interpolation over the whole map, then smoothing: the heaviest rules.
void BM_InterpolateWithRedraw(benchmark::State& state)
{
    Run(state, [](MapPage& page, int) { page.Interpolate(MapOperations::Axis::Both); });
}
void BM_SmoothWithRedraw(benchmark::State& state)
{
    Run(state, [](MapPage& page, int step) {
        page.AddPoints(step % 2 ? -7 : 7);
        page.Smooth();
    });
}
// The redraw alone, for comparison.
void BM_RepaintOnly(benchmark::State& state)
{
    Run(state, [](MapPage& page, int) { page.Refresh(); });
}

BENCHMARK(BM_AddWithRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterpolateWithRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothWithRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMicrosecond);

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
