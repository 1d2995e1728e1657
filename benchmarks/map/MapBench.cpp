/*
 * Google Benchmark timings of whole-map operations, a clipboard copy/parse/apply round trip, and
 * an edit plus undo on an EcuImage. `Run` builds one map and applies the operation to that same
 * map every iteration, so changes from `Add` and `Multiply` pile up from one iteration to the
 * next.
 */
#include "calibration/MapClipboard.h"
#include "calibration/MapOperations.h"
#include "model/Controller_data.h"
#include "model/EcuImage.h"
#include "model/Nodes.h"

#include <benchmark/benchmark.h>

namespace {

using MapOperations::Map;

Map Start()
{
    Map map;
    // Cells cycle through 80 to 119, repeating every 40 cells.
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = uint16_t(80 + i % 40);
    return map;
}

template <class Operation> void Run(benchmark::State& state, Operation operation)
{
    Map map = Start();
    for (auto _ : state) {
        // Keeps the result alive and forces writes to the map, so the work is not optimised away.
        benchmark::DoNotOptimize(operation(map));
        benchmark::ClobberMemory();
    }
}

void Add(benchmark::State& s)
{
    Run(s, [](Map& m) { return MapOperations::Add(m, MapOperations::WholeMap(), 1); });
}
void Multiply(benchmark::State& s)
{
    Run(s, [](Map& m) { return MapOperations::Multiply(m, MapOperations::WholeMap(), 101); });
}
void Bilinear(benchmark::State& s)
{
    Run(s, [](Map& m) {
        return MapOperations::Interpolate(m, MapOperations::WholeMap(), MapOperations::Axis::Both);
    });
}
void Smooth(benchmark::State& s)
{
    Run(s, [](Map& m) { return MapOperations::Smooth(m, MapOperations::WholeMap()); });
}
void CopyAndPaste(benchmark::State& s)
{
    Run(s, [](Map& m) {
        const auto parsed =
            MapClipboard::Parse(MapClipboard::Copy(m, MapOperations::WholeMap(), "RPM/inj"));
        return MapClipboard::Apply(m, parsed.block, MapOperations::WholeMap());
    });
}
// Recording a change of the calibration group in the ECU's image and taking it back.
void RecordAndUndo(benchmark::State& state)
{
    CONTROLLER_DATA data;
    EcuImage image(data);
    for (auto _ : state) {
        // Toggles one byte each iteration, so every Edit sees a real change before Undo takes it
        // back.
        data.Block().Map[7] ^= 1;
        benchmark::DoNotOptimize(image.Edit(Nodes::Calibration, ChangeSource::MapPage));
        benchmark::DoNotOptimize(image.Undo(ChangeSource::MapPage));
    }
}

BENCHMARK(Add);
BENCHMARK(Multiply);
BENCHMARK(Bilinear);
BENCHMARK(Smooth);
BENCHMARK(CopyAndPaste);
BENCHMARK(RecordAndUndo);

} // namespace

BENCHMARK_MAIN();
