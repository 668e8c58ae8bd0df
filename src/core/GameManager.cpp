/*
 * Starts the script layer: picks where scripts are read from, runs the entry module and calls its
 * start function. The script host belongs to LuaManager, which must be up before Awake runs. The
 * static `start` records how far this got and `initialize` that it finished; OnDestroy closes the
 * host and resets both.
 */
#include "core/GameManager.h"

#include "core/AppFacade.h"
#include "core/BundleScriptSource.h"
#include "core/LuaCall.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "core/VersionFacts.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "framework/LuaManager.h"

namespace vandra::core {

bool GameManager::initialize = false;
GameManager::Start GameManager::start = GameManager::Start::None;

// The result ends in a slash, so callers append names directly: a setting of "/data/game" gives
// "/data/game/". Needs a current runtime.
std::string GameManager::DataFolder() {
    engine::Runtime& rt = *engine::Runtime::Current();
    const engine::Platform& p = rt.GetPlatform();
    if (p.isPhone()) return p.persistentDataPath + "/Vandra/";
    std::string folder = rt.GetSettings().Get("device.data_folder");
    if (folder.empty()) folder = p.dataPath + "/Vandra/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Desktop runs read the script files of the data folder. Phones read script bundles: from the
// data folder when hot update is on, else from the package's streaming-assets folder.
std::unique_ptr<script::ScriptSource> GameManager::MakeScriptSource() {
    const engine::Platform& p = engine::Runtime::Current()->GetPlatform();
    std::string root = DataFolder() + "lua";
    if (!p.isPhone()) return std::make_unique<script::FileScriptSource>(root);
    if (!VersionFacts::CurrentIsUpdate()) root = p.streamingAssetsPath + "/Vandra/lua";
    return std::make_unique<BundleScriptSource>(root);
}

void GameManager::Awake() {
    mInst = this;
    start = Start::Created;
    engine::Runtime& rt = runtime();
    rt.GetApplication().runInBackground = true;
    rt.GetScreen().sleepTimeout = engine::Screen::NeverSleep;
    rt.GetApplication().targetFrameRate = 60;

    auto* lua = AppFacade::Instance().GetManager<framework::LuaManager>(ManagerName::Lua);
    // Thrown outside the try block, so it leaves Awake with `start` still at Created.
    if (!lua || !lua->host()) throw std::runtime_error("GameManager: the script host is not running");
    script::Host& host = *lua->host();
    // The source must be set before Run, which resolves the module through it.
    host.SetSource(MakeScriptSource());
    try {
        host.Run("logic/game");
        // Set ahead of the call so that the catch block can tell the steps apart: an error from
        // Run still finds Created and becomes ScriptFailed, while one from Game.OnInitOK leaves
        // InitOKFailed.
        start = Start::InitOKFailed;
        if (!LuaCall::CallFunction("Game.OnInitOK", VersionFacts::CurrentHasSDK(), "newGame", "newName")) {
            start = Start::NoInitOK;
            engine::Log::Warning(
                "GameManager: logic/game defines no function Game.OnInitOK(hasSDK, gameName, name); "
                "the scripts are loaded but nothing starts the game");
        }
    } catch (const script::Error& e) {
        // The engine reports the failed creation step; the overlay stays, nothing retries.
        if (start == Start::Created) start = Start::ScriptFailed;
        engine::Log::Error("GameManager: script start failed: " + e.message() +
                           (e.traceback().empty() ? "" : "\n" + e.traceback()));
        // Leaves before the loading-complete message is sent, and `initialize` stays false.
        return;
    }
    // A missing Game.OnInitOK keeps its own state, but the message still goes out and `initialize`
    // is still set.
    if (start != Start::NoInitOK) start = Start::Started;
    AppFacade::Instance().SendMessageCommand(NotiConst::START_UP_LOADING_COMPLETE);
    initialize = true;
}

void GameManager::OnDestroy() {
    // The manager may be gone already during shutdown, hence the null test.
    if (auto* lua = AppFacade::Instance().GetManager<framework::LuaManager>(ManagerName::Lua)) lua->Close();
    engine::Log::Info("~GameManager was destroyed");
    initialize = false;
    // The statics outlive the component, so they are reset for the next one.
    start = Start::None;
}

}  // namespace vandra::core
