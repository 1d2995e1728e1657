// The link counters on the frame tick's path: the time one exchange takes to count, the
// figures the indicator asks for four times a second, and the allocations of either (the
// global allocator is counted while they run).

#include "link/LinkStats.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

void countOneExchange(benchmark::State& state)
{
    LinkStats stats;
    int64_t now = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        stats.FrameWritten(now, false);
        if (now % 1500 == 0)
            stats.ReplyDamaged(now + 40, ReceiveFault::CheckValue);
        else
            stats.ReplyAccepted(now + 40, 40);
        now += 150;
        benchmark::DoNotOptimize(stats.totals());
    }
    state.counters["allocations"] =
        double(g_allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(countOneExchange);

void figuresForTheIndicator(benchmark::State& state)
{
    LinkStats stats;
    for (int64_t t = 0; t < 120000; t += 150) {
        stats.FrameWritten(t, false);
        stats.ReplyAccepted(t + 20 + t % 37, 40);
    }
    const long before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(stats.figures(120000));
    state.counters["allocations"] =
        double(g_allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(figuresForTheIndicator);

} // namespace

BENCHMARK_MAIN();
