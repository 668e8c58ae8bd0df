// The scripts' per-frame functions, called by the script-host manager at their steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "framework/LuaManager.h"
#include "script/Bind.h"

namespace {

// Script notes and component hooks share this list, so its order is the order of calls across
// both.
std::vector<std::string> g_trace;

struct Recorder : vandra::engine::Component {
    void FixedUpdate() override { g_trace.push_back("component fixed"); }
    void Update() override { g_trace.push_back("component update"); }
    void LateUpdate() override { g_trace.push_back("component late"); }
};

void TraceBindings(vandra::script::Host& host) {
    host.Table("Trace").Function("Note", [](std::string s) { g_trace.push_back(s); });
}

class FrameLoopTest : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    vandra::framework::LuaManager* lua = nullptr;
    void SetUp() override {
        g_trace.clear();
        vandra::script::Host::AddBinder(&TraceBindings);
        auto& o = rt.CreateObject("Managers");
        lua = &o.AddComponent<vandra::framework::LuaManager>();
        o.AddComponent<Recorder>();
        rt.GetTime().fixedDeltaTime = 0.02;
    }
    void Run(const std::string& code) { lua->host()->DoString(code, "=test"); }
};

TEST_F(FrameLoopTest, UpdateLateUpdateAndFixedUpdateRunAfterTheComponentsWithTheirTimes) {
    Run(R"(
        function Update(dt, unscaled) Trace.Note(string.format("script update %.3f %.3f", dt, unscaled)) end
        function LateUpdate(...) Trace.Note("script late " .. select('#', ...)) end
        function FixedUpdate(dt) Trace.Note(string.format("script fixed %.3f", dt)) end
    )");
    rt.GetTime().timeScale = 0.5;
    rt.Tick(0.08);  // 0.04 s of game time: two fixed steps
    EXPECT_EQ(g_trace, (std::vector<std::string>{"component fixed", "script fixed 0.020", "component fixed",
                                                 "script fixed 0.020", "component update", "script update 0.040 0.080",
                                                 "component late", "script late 0"}));
}

TEST_F(FrameLoopTest, AFailingFunctionIsLoggedOnceAndSkippedUntilRedefined) {
    vandra::engine::LogCapture log;
    Run("n = 0 function Update() n = n + 1 error('broken update') end function LateUpdate() Trace.Note('late') end");
    for (int i = 0; i < 3; ++i) rt.Tick(0.02);
    EXPECT_EQ(lua->host()->GetGlobal("n").AsNumber(), 1);
    int failures = 0;
    for (auto& e : log.Lines())
        if (e.text.find("broken update") != std::string::npos) {
            ++failures;
            EXPECT_EQ(e.level, vandra::engine::LogLevel::Error);
            EXPECT_NE(e.text.find("stack traceback"), std::string::npos) << e.text;
        }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(g_trace.size(), 3u * 4);  // the other functions go on: 3 frames of component hooks + late
    Run("function Update() n = n + 10 end");
    rt.Tick(0.02);
    EXPECT_EQ(lua->host()->GetGlobal("n").AsNumber(), 11);
}

TEST_F(FrameLoopTest, ScriptsWithoutTheFunctionsCostNothingAndAClosedHostStopsTheLoop) {
    rt.Tick(0.02);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"component fixed", "component update", "component late"}));
    Run("function Update() Trace.Note('script') end");
    // Update is defined but the host closes before any tick, so the function must not run, while
    // the component hooks go on as before.
    lua->Close();
    g_trace.clear();
    rt.Tick(0.02);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"component fixed", "component update", "component late"}));
}

}  // namespace

namespace {

TEST(ScriptSandboxSettingTest, OnByDefaultAndOffOnlyWithAWarning) {
    for (bool off : {false, true}) {
        vandra::engine::Runtime rt;
        vandra::engine::LogCapture log;
        if (off) rt.GetSettings().Set("script.sandbox", "false");
        auto& lua = rt.CreateObject("Managers").AddComponent<vandra::framework::LuaManager>();
        lua.host()->DoString("ok = pcall(os.execute, 'true')");
        EXPECT_EQ(lua.host()->GetGlobal("ok").AsBool(), off);
        EXPECT_EQ(log.Contains(vandra::engine::LogLevel::Warning, "the sandbox is off"), off);
    }
}

}  // namespace
