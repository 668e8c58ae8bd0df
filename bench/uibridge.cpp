// The UI facade from Lua: a text set on an object id (the id split and two map lookups)
// against the same text set through a direct binding of the object; and one click from
// simulated input to a script callback, against the same click reaching a native listener.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "script/Bind.h"
#include "support/RatioReporter.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "uibridge/PackageManager.h"
#include "uibridge/bindings.h"

namespace {

constexpr int kCallsPerRun = 1000;

// A text object reached directly: what a binding of the object itself costs.
struct DirectText {
    std::weak_ptr<vandra::ui::GObject> object;
    void SetText(const std::string& text) {
        if (auto o = object.lock()) o->SetText(text);
    }
};

struct Scene {
    vandra::engine::Runtime rt;
    vandra::script::Host host;
    vandra::uibridge::PackageManager* pm;
    std::shared_ptr<vandra::ui::GComponent> view = std::make_shared<vandra::ui::GComponent>();
    std::shared_ptr<vandra::ui::GTextField> text = std::make_shared<vandra::ui::GTextField>();
    std::string id;

    Scene() {
        pm = &rt.CreateObject("GameManager").AddComponent<vandra::uibridge::PackageManager>();
        vandra::uibridge::registerUibridgeBindings(host);
        view->SetSize(750, 1334);
        text->SetName("title");
        text->SetSize(200, 80);
        view->AddChild(text);
        vandra::ui::GRoot::inst().SetSize(750, 1334);
        vandra::ui::GRoot::inst().AddChild(view);
        // A registry as a game fills it: many views, one of them ours.
        for (int v = 0; v < 50; ++v) {
            std::string key = "Main#View" + std::to_string(v);
            pm->registry().packageList[key];
            for (int i = 0; i < 20; ++i)
                pm->registry().AddPackageChildObject(key, std::make_shared<vandra::ui::GObject>());
        }
        pm->registry().packageList["Main#Login"];
        id = pm->registry().AddPackageChildObject("Main#Login", text);
    }
};

void RunLua(benchmark::State& state, vandra::script::Host& host, const std::string& loop) {
    lua_State* L = host.L();
    luaL_loadstring(L, loop.c_str());
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushnumber(L, kCallsPerRun);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_SetTextDirect(benchmark::State& state) {
    Scene s;
    s.host.Class<DirectText>("DirectText").Method("SetText", &DirectText::SetText);
    auto direct = std::make_shared<DirectText>();
    direct->object = s.text;
    s.host.Push(vandra::script::Value(direct));
    lua_setglobal(s.host.L(), "obj");
    RunLua(state, s.host, "local n = ... ; local o = obj ; for i = 1, n do o:SetText('score') end");
}

void BM_SetFairyText(benchmark::State& state) {
    Scene s;
    s.host.DoString("id = '" + s.id + "'");
    RunLua(state, s.host,
           "local n = ... ; local pm, id = PackageManager.mInst, id ; "
           "for i = 1, n do pm:SetFairyText(id, 'score', false) end");
}

// Direct bindings of 256 objects, cycled through a table: the baseline of the next one.
void BM_SetTextDirectMany(benchmark::State& state) {
    Scene s;
    s.host.Class<DirectText>("DirectText").Method("SetText", &DirectText::SetText);
    s.host.DoString("objs = {}");
    std::vector<std::shared_ptr<vandra::ui::GTextField>> texts;
    for (int i = 0; i < 256; ++i) {
        auto t = std::make_shared<vandra::ui::GTextField>();
        s.view->AddChild(t);
        texts.push_back(t);
        auto direct = std::make_shared<DirectText>();
        direct->object = t;
        s.host.Push(vandra::script::Value(direct));
        lua_setglobal(s.host.L(), "obj");
        s.host.DoString("objs[#objs + 1] = obj");
    }
    RunLua(state, s.host, "local n = ... ; local objs = objs ; for i = 1, n do objs[i % 256 + 1]:SetText('score') end");
}

// The same, cycling over 256 objects (ids the recent-id slots do not all keep).
void BM_SetFairyTextManyIds(benchmark::State& state) {
    Scene s;
    std::string ids = "ids = {";
    std::vector<std::shared_ptr<vandra::ui::GTextField>> texts;
    for (int i = 0; i < 256; ++i) {
        auto t = std::make_shared<vandra::ui::GTextField>();
        s.view->AddChild(t);
        texts.push_back(t);
        ids += "'" + s.pm->registry().AddPackageChildObject("Main#Login", t) + "',";
    }
    s.host.DoString(ids + "}");
    RunLua(state, s.host,
           "local n = ... ; local pm, ids = PackageManager.mInst, ids ; "
           "for i = 1, n do pm:SetFairyText(ids[i % 256 + 1], 'score', false) end");
}

// One click: touch down and up on the object through the stage, dispatched to the listener.
void Clicks(benchmark::State& state, Scene& s) {
    vandra::ui::GRoot& root = vandra::ui::GRoot::inst();
    vandra::engine::Vector2 at = root.RootToScreen(s.text->LocalToRoot({10, 10}));
    for (auto _ : state) {
        root.TouchBegin(at);
        root.TouchEnd(at);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClickNative(benchmark::State& state) {
    Scene s;
    int clicks = 0;
    s.text->On(vandra::ui::EventType::Click, [&clicks] { ++clicks; });
    Clicks(state, s);
    benchmark::DoNotOptimize(clicks);
}

void BM_ClickScript(benchmark::State& state) {
    Scene s;
    s.host.DoString("clicks = 0 ; PackageManager.mInst:SetFairyClick('" + s.id +
                    "', function() clicks = clicks + 1 end, false)");
    Clicks(state, s);
}

BENCHMARK(BM_SetTextDirect);
BENCHMARK(BM_SetFairyText);
BENCHMARK(BM_SetTextDirectMany);
BENCHMARK(BM_SetFairyTextManyIds);
BENCHMARK(BM_ClickNative);
BENCHMARK(BM_ClickScript);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter(/*cpuTime=*/true);
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_SetFairyText", "BM_SetTextDirect",
                        "SetFairyText on an id / the same text through a direct binding (target: at most 1.5x)");
    reporter.PrintRatio("BM_SetFairyTextManyIds", "BM_SetTextDirectMany", "the same over 256 different objects");
    reporter.PrintRatio("BM_ClickScript", "BM_ClickNative", "one click to a script callback / to a native listener");
    if (reporter.Has("BM_ClickScript"))
        std::printf("one click to a script callback: %.0f ns per event\n", reporter.times.at("BM_ClickScript") * 1e9);
    return 0;
}
