// Timer manager costs: allocations while starting and clearing timers once the record
// pools are warm (counted, expected 0), and the time of one fixed step with 10,000
// running timers, set against a bare scan of 10,000 records in the same run.
#include <benchmark/benchmark.h>
#include "support/RatioReporter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/WallClock.h"
#include "timing/TimerManager.h"
#include "script/Host.h"

namespace {
std::atomic<size_t> gAllocations{0};
}

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
namespace {
// The counting operator new takes its memory from malloc: every delete gives it back with free.
// Out of line, so the compiler does not pair an inlined free with a new-expression.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

constexpr int kStartClear = 100'000;
constexpr int kRunning = 10'000;

struct Shell {
    Shell() {
        vandra::engine::Log::SetConsoleEnabled(false);
        rt.SetWallClock(clock);
        timers = &rt.CreateObject("GameManager").AddComponent<vandra::timing::TimerManager>();
        rt.Tick(0.02);
    }
    void FixedStep() {
        clock->Advance(20 * vandra::engine::kTicksPerMillisecond);
        timers->FixedUpdate();
    }
    vandra::engine::Runtime rt;
    std::shared_ptr<vandra::engine::ManualWallClock> clock = std::make_shared<vandra::engine::ManualWallClock>(0);
    vandra::timing::TimerManager* timers = nullptr;
};

// Starts and clears kStartClear timers per iteration, after one warm-up round.
template <class MakeOne>
void StartAndClear(benchmark::State& state, vandra::timing::TimerManager& timers, MakeOne make) {
    std::vector<int> keys(kStartClear);
    auto round = [&] {
        for (int i = 0; i < kStartClear; ++i) keys[i] = make(i);
        for (int i = 0; i < kStartClear; ++i) timers.ClearTimer(keys[i]);
    };
    round();  // warm-up: the pools and the running table reach their size
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = gAllocations.load();
        round();
        allocations += gAllocations.load() - before;
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kStartClear);
}

void BM_StartClearNativeTimers(benchmark::State& state) {
    Shell shell;
    int hits = 0;
    StartAndClear(state, *shell.timers, [&](int i) {
        return i % 2 ? shell.timers->DoLoop(1000 + i, [&hits] { ++hits; })
                     : shell.timers->DoFrameOnce(50 + i, [&hits] { ++hits; });
    });
}
BENCHMARK(BM_StartClearNativeTimers)->Unit(benchmark::kMillisecond);

void BM_StartClearScriptTimers(benchmark::State& state) {
    Shell shell;
    vandra::script::Host host;
    host.DoString("function onTimer() end");
    vandra::script::Function f(host.GetGlobal("onTimer").AsRef());
    StartAndClear(state, *shell.timers, [&](int i) { return shell.timers->DoOnce(1000 + i, f); });
}
BENCHMARK(BM_StartClearScriptTimers)->Unit(benchmark::kMillisecond);

// One fixed step with kRunning timers of which none is due: the walk itself.
void BM_FixedStepIdleTimers(benchmark::State& state) {
    Shell shell;
    for (int i = 0; i < kRunning; ++i) shell.timers->DoLoop(3'600'000, [] {});
    for (auto _ : state) shell.FixedStep();
}
BENCHMARK(BM_FixedStepIdleTimers)->Unit(benchmark::kMicrosecond);

// One fixed step with kRunning timers that all run in every step.
void BM_FixedStepDueTimers(benchmark::State& state) {
    Shell shell;
    int64_t hits = 0;
    for (int i = 0; i < kRunning; ++i) shell.timers->DoFrameLoop(1, [&hits] { ++hits; });
    for (auto _ : state) shell.FixedStep();
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_FixedStepDueTimers)->Unit(benchmark::kMicrosecond);

// Baseline: a bare scan of kRunning records comparing their due time, newest first.
void BM_BaselineScan(benchmark::State& state) {
    struct Rec {
        int64_t exeTime;
        int key;
    };
    std::vector<Rec> recs(kRunning);
    for (int i = 0; i < kRunning; ++i) recs[i] = {3'600'000 + i, i};
    int64_t now = 0;
    for (auto _ : state) {
        ++now;
        int due = 0;
        for (size_t i = recs.size(); i-- > 0;) due += recs[i].exeTime <= now;
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_BaselineScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    for (auto& [name, counters] : reporter.counters)
        if (auto count = counters.find("allocations"); count != counters.end() && name.find('/') == std::string::npos)
            std::printf("%s: %.0f allocations per %d timers started and cleared\n", name.c_str(), count->second,
                        kStartClear);
    for (const char* name : {"BM_FixedStepIdleTimers", "BM_FixedStepDueTimers"}) {
        if (double r = reporter.Ratio(name, "BM_BaselineScan"); r > 0)
            std::printf("%s: %.1f us per fixed step with %d timers, %.2fx the bare scan\n", name,
                        reporter.times[name] * 1e6, kRunning, r);
    }
    benchmark::Shutdown();
    return 0;
}
