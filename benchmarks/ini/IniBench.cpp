// Parses INI texts of growing size, once with many keys in one section and once with many
// one-key sections, and fits the growth; "BigO" near N with a flat "RMS" is linear.

#include "i18n/IniFile.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string manyKeys(int count)
{
    std::string text = "[CALLIBRATION]\r\n";
    for (int i = 0; i < count; ++i)
        text += "KEY_" + std::to_string(i) + "=" + std::to_string(i % 256) + "\r\n";
    return text;
}

std::string manySections(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[SECTION_" + std::to_string(i) + "]\r\nKEY=" + std::to_string(i) + "\r\n";
    return text;
}

void parseKeys(benchmark::State& state)
{
    const std::string text = manyKeys(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(IniFile::Parse(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseSections(benchmark::State& state)
{
    const std::string text = manySections(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(IniFile::Parse(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(parseKeys)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(parseSections)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
