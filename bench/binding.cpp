// A bound native method called from Lua, against a hand-written lua_CFunction doing the same
// work on the same kind of object. Prints the ratio of their times per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "script/Bind.h"
#include "support/RatioReporter.h"

namespace {

struct Counter {
    double total = 0;
    double Add(double n) { return total += n; }
};
struct Gauge : Counter {};  // the same, on a class that also has properties

constexpr int kCallsPerRun = 1000;
const char* kLoop = "local c, n = ... ; for i = 1, n do c:Add(1) end";

// The baseline: a plain userdata with a metatable and one C function.
int HandAdd(lua_State* L) {
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, "HandCounter"));
    c->total += luaL_checknumber(L, 2);
    lua_pushnumber(L, c->total);
    return 1;
}

void RunLoop(benchmark::State& state, vandra::script::Host& host, const std::function<void(lua_State*)>& pushObject) {
    lua_State* L = host.L();
    luaL_loadstring(L, kLoop);
    int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        pushObject(L);
        lua_pushnumber(L, kCallsPerRun);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_HandWritten(benchmark::State& state) {
    vandra::script::Host host;
    lua_State* L = host.L();
    luaL_newmetatable(L, "HandCounter");
    lua_newtable(L);
    lua_pushcfunction(L, &HandAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    auto* c = new (lua_newuserdata(L, sizeof(Counter))) Counter();
    luaL_getmetatable(L, "HandCounter");
    lua_setmetatable(L, -2);
    int obj = luaL_ref(L, LUA_REGISTRYINDEX);
    RunLoop(state, host, [obj](lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, obj); });
    benchmark::DoNotOptimize(c->total);
}

void BM_Bound(benchmark::State& state) {
    vandra::script::Host host;
    host.Class<Counter>("Counter").Constructor<>().Method("Add", &Counter::Add);
    host.DoString("bench_counter = Counter.New()");
    RunLoop(state, host, [](lua_State* L) { lua_getglobal(L, "bench_counter"); });
}

// Classes with properties index through a function that also reads them.
void BM_BoundWithProperties(benchmark::State& state) {
    vandra::script::Host host;
    host.Class<Gauge>("Gauge").Constructor<>().Method("Add", &Gauge::Add).Property("total", &Gauge::total);
    host.DoString("bench_gauge = Gauge.New()");
    RunLoop(state, host, [](lua_State* L) { lua_getglobal(L, "bench_gauge"); });
}

BENCHMARK(BM_HandWritten);
BENCHMARK(BM_Bound);
BENCHMARK(BM_BoundWithProperties);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter(/*cpuTime=*/true);
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_Bound", "BM_HandWritten",
                        "bound method / hand-written lua_CFunction (target: at most 1.3x)");
    reporter.PrintRatio("BM_BoundWithProperties", "BM_HandWritten", "the same on a class with properties");
    return 0;
}
