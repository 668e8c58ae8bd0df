// Per-frame script callbacks: one frame of 10,000 number tweens with a script update function,
// of 10,000 vector tweens, and one fixed step of 10,000 due timers with a script callback, each
// set against the floor of the same number of protected calls of the same script function
// made straight on the Lua C API, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/WallClock.h"
#include "timing/TimerManager.h"
#include "script/Bind.h"
#include "script/Host.h"
#include "support/RatioReporter.h"
#include "tween/TweenManager.h"
#include "uibridge/TweenUtils.h"
#include "uibridge/bindings.h"

namespace {

constexpr int kCount = 10'000;

struct Shell {
    Shell() {
        vandra::engine::Log::SetConsoleEnabled(false);
        rt.SetWallClock(clock);
        timers = &rt.CreateObject("GameManager").AddComponent<vandra::timing::TimerManager>();
        rt.Tick(0.02);
        vandra::uibridge::registerUibridgeBindings(host);
        host.DoString(
            "sum = 0 function onUpdate(v) sum = sum + 1 end function onVector(v) sum = sum + 1 end "
            "function onTimer() sum = sum + 1 end");
    }
    vandra::script::Function Fn(const char* name) { return vandra::script::Function(host.GetGlobal(name).AsRef()); }
    vandra::engine::Runtime rt;
    std::shared_ptr<vandra::engine::ManualWallClock> clock = std::make_shared<vandra::engine::ManualWallClock>(0);
    vandra::timing::TimerManager* timers = nullptr;
    vandra::script::Host host;
};

// One frame of the tween layer with kCount number tweens that never end.
void BM_NumberTweens(benchmark::State& state) {
    Shell s;
    vandra::script::Function f = s.Fn("onUpdate");
    std::vector<std::shared_ptr<vandra::tween::Tween>> keep;
    for (int i = 0; i < kCount; ++i) keep.push_back(vandra::uibridge::TweenUtils::TweenFloat(0, 1, 1e9f, f));
    auto& tweens = vandra::tween::TweenManager::Of(s.rt);
    for (auto _ : state) tweens.Update(0.016, 0.016);
}
BENCHMARK(BM_NumberTweens)->Unit(benchmark::kMillisecond);

// The call path the callbacks took before: through Value arguments and a Value result.
void BM_NumberTweensValueCall(benchmark::State& state) {
    Shell s;
    vandra::script::Function f = s.Fn("onUpdate");
    auto& tweens = vandra::tween::TweenManager::Of(s.rt);
    std::vector<std::shared_ptr<vandra::tween::Tween>> keep;
    for (int i = 0; i < kCount; ++i)
        keep.push_back(tweens.To<float>([] { return 0.0f; }, [f](const float& v) { f.Call(v); }, 1.0f, 1e9));
    for (auto _ : state) tweens.Update(0.016, 0.016);
}
BENCHMARK(BM_NumberTweensValueCall)->Unit(benchmark::kMillisecond);

// The tween layer alone: the same tweens feeding a native setter.
void BM_NativeNumberTweens(benchmark::State& state) {
    Shell s;
    auto& tweens = vandra::tween::TweenManager::Of(s.rt);
    double sink = 0;
    std::vector<std::shared_ptr<vandra::tween::Tween>> keep;
    for (int i = 0; i < kCount; ++i)
        keep.push_back(tweens.To<float>([] { return 0.0f; }, [&sink](const float& v) { sink += v; }, 1.0f, 1e9));
    for (auto _ : state) tweens.Update(0.016, 0.016);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_NativeNumberTweens)->Unit(benchmark::kMillisecond);

void BM_VectorTweens(benchmark::State& state) {
    Shell s;
    vandra::script::Function f = s.Fn("onVector");
    std::vector<std::shared_ptr<vandra::tween::Tween>> keep;
    for (int i = 0; i < kCount; ++i)
        keep.push_back(vandra::uibridge::TweenUtils::TweenVector2({0, 0}, {1, 1}, 1e9f, f));
    auto& tweens = vandra::tween::TweenManager::Of(s.rt);
    for (auto _ : state) tweens.Update(0.016, 0.016);
}
BENCHMARK(BM_VectorTweens)->Unit(benchmark::kMillisecond);

// One fixed step with kCount timers due in every step.
void BM_DueScriptTimers(benchmark::State& state) {
    Shell s;
    vandra::script::Function f = s.Fn("onTimer");
    for (int i = 0; i < kCount; ++i) s.timers->DoFrameLoop(1, f);
    for (auto _ : state) {
        s.clock->Advance(20 * vandra::engine::kTicksPerMillisecond);
        s.timers->FixedUpdate();
    }
}
BENCHMARK(BM_DueScriptTimers)->Unit(benchmark::kMillisecond);

// The floor: kCount protected calls of a script function with one number, under one handler.
void BM_BaselineRawCalls(benchmark::State& state) {
    Shell s;
    lua_State* L = s.host.L();
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    const int handler = lua_gettop(L);
    lua_getglobal(L, "onUpdate");
    const int fn = lua_gettop(L);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            lua_pushvalue(L, fn);
            lua_pushnumber(L, i * 0.5);
            if (lua_pcall(L, 1, 0, handler) != 0) lua_pop(L, 1);
        }
    }
    lua_settop(L, handler - 1);
}
BENCHMARK(BM_BaselineRawCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    for (const char* name : {"BM_NumberTweens", "BM_NumberTweensValueCall", "BM_NativeNumberTweens", "BM_VectorTweens",
                             "BM_DueScriptTimers"})
        if (double r = reporter.Ratio(name, "BM_BaselineRawCalls"); r > 0)
            std::printf("%s: %.3f ms per frame with %d callbacks, %.2fx the raw calls\n", name,
                        reporter.times[name] * 1e3, kCount, r);
    benchmark::Shutdown();
    return 0;
}
