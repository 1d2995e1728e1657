#include "calibration/MapClipboard.h"
#include "calibration/MapOperations.h"
#include "model/ChangeStack.h"
#include "model/Controller_data.h"
#include "model/Nodes.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using MapOperations::Map;

Map Start()
{
    Map map;
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = uint16_t(80 + i % 40);
    return map;
}

template <class Operation> void Run(benchmark::State& state, Operation operation)
{
    Map map = Start();
    for (auto _ : state) {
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
// Recording the whole calibration group as a change and taking it back.
void RecordAndUndo(benchmark::State& state)
{
    CONTROLLER_DATA data;
    ChangeStack stack;
    uint8_t before[CONTROLLER_DATA::BlockSize];
    for (auto _ : state) {
        std::memcpy(before, data.Bytes(), sizeof before);
        data.Block().Map[7] ^= 1;
        stack.Record(Nodes::Calibration, before, data.Bytes());
        benchmark::DoNotOptimize(stack.Undo(data.Bytes()));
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
