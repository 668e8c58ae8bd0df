#include <gtest/gtest.h>

#include "app/Subsystems.h"
#include "core/AppFacade.h"
#include "core/ComponentKinds.h"
#include "core/Events.h"
#include "core/Game.h"
#include "core/GameManager.h"
#include "core/GlobalController.h"
#include "core/NotiConst.h"
#include "core/StartUpCommand.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "framework/LuaManager.h"
#include "script/Bind.h"
#include "support/TempDir.h"
#include "ui/GRoot.h"

using namespace vandra::core;
using namespace vandra::framework;

namespace {

// Scripts can ask which framework managers exist while they start.
std::vector<std::string> g_managersSeen;
void ProbeBindings(vandra::script::Host& host) {
    host.Table("Probe").Function("Managers", [] {
        std::vector<std::string> names;
        for (auto& m : StartUpCommand::kManagers)
            if (AppFacade::Instance().GetManager(m.name)) names.push_back(m.name);
        g_managersSeen = names;
        return names;
    });
}

class StartUpTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    vandra::engine::LogCapture log;

    void SetUp() override {
        vandra::app::InstallSubsystems();
        vandra::script::Host::AddBinder(&ProbeBindings);
        rt.GetPlatform().persistentDataPath = dir / "persistent";
        rt.GetSettings().Set("device.data_folder", dir / "data");
        g_managersSeen.clear();
    }
    void Scripts(const std::string& game) { dir.Write("data/lua/logic/game.lua", game); }
    void StartScene() { rt.CreateObject("GameManager").AddComponent<Game>(); }
};

// Each function leaves its arguments in Lua globals, where the tests find them; a global that is
// still nil means its function was not called.
const char* kGoodGame = R"(
    Game = {}
    function Game.OnInitOK(hasSDK, a, b)
        args = tostring(hasSDK) .. "," .. a .. "," .. b
        managers = table.concat(Probe.Managers(), ",")
    end
    function Game.OnApplicationPause(p) paused = p end
    function Game.OnApplicationFocus(f) focused = f end
)";

}  // namespace

TEST_F(StartUpTest, StartUpCreatesTheManagersInOrderAndHandsOverToTheScripts) {
    Scripts(kGoodGame);
    StartScene();
    AppFacade::Instance().StartUp();

    auto* lua = vandra::framework::LuaManager::mInst.get();
    ASSERT_TRUE(lua && lua->host());
    EXPECT_EQ(lua->host()->GetGlobal("args").AsString(), "true,newGame,newName");
    EXPECT_TRUE(GameManager::initialize);
    // Every framework manager before GameManager that this build has already exists.
    std::vector<std::string> expected;
    for (auto& m : StartUpCommand::kManagers) {
        if (std::string(m.name) == "GameManager") break;
        std::string kind = m.kind;
        if (ComponentKinds::Find(kind)) expected.push_back(m.name);
    }
    EXPECT_EQ(g_managersSeen, expected);
    EXPECT_EQ(expected.front(), "LuaManager");
    EXPECT_NE(AppFacade::Instance().GetManager("GameManager"), nullptr);
    EXPECT_FALSE(AppFacade::Instance().HasCommand(NotiConst::START_UP));
    EXPECT_FALSE(AppFacade::Instance().HasCommand(NotiConst::START_UP_LOADING_COMPLETE));

    // "StartUp" a second time does nothing: no handler any more.
    vandra::engine::Component* game = AppFacade::Instance().GetManager("GameManager");
    AppFacade::Instance().StartUp();
    EXPECT_EQ(AppFacade::Instance().GetManager("GameManager"), game);
    EXPECT_EQ(rt.Find("GameManager")->GetComponents<GameManager>().size(), 1u);
}

TEST_F(StartUpTest, AFailingStartLeavesInitializeFalseAndTheProcessRunning) {
    Scripts("Game = {}\nfunction Game.OnInitOK() local cfg = nil; return cfg.level end\n");
    StartScene();
    AppFacade::Instance().StartUp();
    EXPECT_FALSE(GameManager::initialize);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "attempt to index"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "stack traceback"));
    // "START_UP_LOADING_COMPLETE" was never sent: its handler is still registered.
    EXPECT_TRUE(AppFacade::Instance().HasCommand(NotiConst::START_UP_LOADING_COMPLETE));
    rt.Tick(0.02);
    rt.NotifyPause(true);
    EXPECT_TRUE(vandra::framework::LuaManager::mInst->host());
}

TEST_F(StartUpTest, AGameScriptWithoutOnInitOKIsWarnedAbout) {
    Scripts("Game = {}\nfunction Game.OnInitOk() end\n");
    StartScene();
    AppFacade::Instance().StartUp();
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Warning, "logic/game defines no function Game.OnInitOK"));
}

TEST_F(StartUpTest, AMissingGameScriptIsReportedLikeAnyScriptError) {
    StartScene();
    AppFacade::Instance().StartUp();
    EXPECT_FALSE(GameManager::initialize);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "cannot find script 'logic/game'"));
}

TEST_F(StartUpTest, PauseAndFocusReachTheScriptsOnlyOnceTheyRun) {
    Scripts(kGoodGame);
    StartScene();
    rt.NotifyPause(true);  // no script host yet: dropped
    rt.NotifyFocus(false);
    AppFacade::Instance().StartUp();
    vandra::script::Host& host = *vandra::framework::LuaManager::mInst->host();
    EXPECT_TRUE(host.GetGlobal("paused").isNil());
    rt.NotifyPause(true);
    rt.NotifyFocus(false);
    EXPECT_TRUE(host.GetGlobal("paused").AsBool());
    EXPECT_EQ(host.GetGlobal("focused").type(), vandra::script::Value::Type::Bool);
    EXPECT_FALSE(host.GetGlobal("focused").AsBool());
}

TEST_F(StartUpTest, GameManagerDestructionClosesTheScriptHost) {
    Scripts(kGoodGame);
    StartScene();
    AppFacade::Instance().StartUp();
    rt.Destroy(*rt.Find("GameManager"));
    rt.Tick(0.02);
    EXPECT_TRUE(log.Contains("~GameManager was destroyed"));
    EXPECT_EQ(vandra::framework::LuaManager::mInst, nullptr);
}

namespace {
std::vector<std::string> g_order;
struct PackageProbe : vandra::engine::Component {
    void Awake() override {
        g_order.push_back(std::string("PackageManager events=") + (Events::msInst ? "y" : "n") +
                          " global=" + (GlobalController::mInst ? "y" : "n"));
    }
};
struct IconProbe : vandra::engine::Component {
    void Awake() override {
        g_order.push_back(std::string("IconManager global=") + (GlobalController::mInst ? "y" : "n"));
    }
};
}  // namespace

TEST_F(StartUpTest, TheEntryComponentAddsTheManagersThatExistInTheirFixedOrder) {
    // Registered before the scene starts, because Game adds the managers as soon as it is added
    // itself.
    ComponentKinds::Register<PackageProbe>("PackageManager");
    ComponentKinds::Register<IconProbe>("IconManager");
    g_order.clear();
    StartScene();
    // The registry is shared by the whole process, so the probes are taken out before the check;
    // later tests would otherwise get them.
    ComponentKinds::Unregister("PackageManager");
    ComponentKinds::Unregister("IconManager");
    // Events comes before PackageManager, and GlobalController between PackageManager and
    // IconManager.
    EXPECT_EQ(g_order, (std::vector<std::string>{"PackageManager events=y global=n", "IconManager global=y"}));
    EXPECT_EQ(rt.Find("GameManager")->components().front().get(), Game::mInst);
}

TEST_F(StartUpTest, EscapeAsksTheSdkToExitOncePerFrameItGoesDown) {
    int exits = 0;
    StartScene();
    Game::SetExitGameHandler([&] { ++exits; });  // in place of the channel bridge's exit
    for (int frame = 0; frame < 3; ++frame) {
        rt.GetInput().PressKey(vandra::engine::KeyCode::Escape);
        rt.Tick(0.02);
    }
    rt.Tick(0.02);
    Game::SetExitGameHandler(nullptr);
    EXPECT_EQ(exits, 3);
}

// A rotated device (or a resized window) is a new screen: the entry component fits the
// content scale to it in its next update, as it did at the start.
TEST_F(StartUpTest, ANewScreenSizeIsFittedAgain) {
    rt.GetScreen().width = 1080;
    rt.GetScreen().height = 1920;
    StartScene();
    rt.Tick(0.02);
    auto& root = vandra::ui::GRoot::inst();
    EXPECT_FLOAT_EQ(root.scale.y, std::min(1080 / 750.f, 1920 / 1334.f));
    rt.GetScreen().width = 1920;
    rt.GetScreen().height = 1080;
    rt.Tick(0.02);
    float toolkit = std::min(1920 / 750.f, 1080 / 1334.f);
    EXPECT_FLOAT_EQ(root.scale.y, toolkit);
    EXPECT_FLOAT_EQ(root.scale.x, (1920.f / 1080) * (toolkit / Game::kDesignAspect));
    EXPECT_FLOAT_EQ(root.height(), 1080 / toolkit);
}

struct ScaleCase {
    int width, height;
    bool stretched;
};

class ContentScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ContentScaleTest, SquatScreensAreStretchedHorizontally) {
    vandra::engine::Runtime rt;
    auto [w, h, stretched] = GetParam();
    rt.GetScreen().width = w;
    rt.GetScreen().height = h;
    Game::SetContentScaleFactor(w, h);
    float toolkit = std::min(w / 750.f, h / 1334.f);
    float expectX = stretched ? (static_cast<float>(w) / h) * (toolkit / 0.5622189f) : toolkit;
    EXPECT_FLOAT_EQ(vandra::ui::GRoot::inst().scale.x, expectX);
    EXPECT_FLOAT_EQ(vandra::ui::GRoot::inst().scale.y, toolkit);
}

// A ratio of exactly 0.75 is already stretched; 1080 by 1920, at 0.5625, is not, and 750 by 1334
// gives a scale of 1.
INSTANTIATE_TEST_SUITE_P(Screens, ContentScaleTest,
                         ::testing::Values(ScaleCase{1536, 2048, true},  // exactly 0.75
                                           ScaleCase{1080, 1920, false}, ScaleCase{2048, 1536, true},
                                           ScaleCase{750, 1334, false}));
