/*
 * Times ConfigurationDiff::Compare on controller blocks built from a default block with four
 * cylinders, four channels and map cells of 80 to 119. One case scales every cell to 80 percent
 * and changes three settings; the other compares a block with itself. Both report microseconds.
 */
#include "history/ConfigurationDiff.h"

#include <benchmark/benchmark.h>

namespace {

CONTROLLER_BLOCK Ecu()
{
    CONTROLLER_BLOCK b = CONTROLLER_DATA().Block();
    b.ENGINE_No_Cylinders = 4;
    b.ECU_Channel_Count = 4;
    for (int i = 0; i < CONTROLLER_DATA::MapRows * CONTROLLER_DATA::MapColumns; ++i)
        b.Map[i] = uint16_t(80 + i % 40);
    return b;
}

// The worst case: every map cell and several settings differ, one value refused.
void EveryCellDiffers(benchmark::State& state)
{
    const CONTROLLER_BLOCK before = Ecu();
    CONTROLLER_BLOCK after = before;
    for (uint16_t& cell : after.Map)
        cell = uint16_t(cell * 8 / 10);
    after.ENGINE_No_Cylinders = 6;
    after.CHANGE_OVER_RPM_ON = uint16_t(before.CHANGE_OVER_RPM_ON + 100);
    after.TPS_SENSOR_Min = uint8_t(before.TPS_SENSOR_Min + 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigurationDiff::Compare(before, after, 4));
}

void NothingDiffers(benchmark::State& state)
{
    const CONTROLLER_BLOCK block = Ecu();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigurationDiff::Compare(block, block, 4));
}

} // namespace

BENCHMARK(EveryCellDiffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(NothingDiffers)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
