/*
 * Brings up the shell from one component: Awake fits the UI scale, registers the component kinds
 * and adds the managers to its own scene object. After that, Update watches the screen size and
 * the Escape key, and pause and focus changes go on to the scripts.
 */
#include "core/Game.h"

#include "core/ComponentKinds.h"
#include "core/LuaCall.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneObject.h"
#include "ui/GRoot.h"
#include "ui/UIContentScaler.h"

namespace vandra::core {

int Game::exitRequests = 0;

const char* const Game::kCreationOrder[] = {
    "Events",              // first: the others register listeners with it
    "NetManager",          //
    "TimeManager",         //
    "AudioManager",        //
    "VersionController",   //
    "PackageManager",      //
    "QuickSDKManager",     //
    "QuickSDKCallback",    //
    "DownloadController",  //
    "GlobalController",    //
    "IconManager",         //
    "LoadingView",         // its first frame starts the consent dialog or the version check
    "MyLoaderExtension",   //
};
// Counted here because the header declares the array without a size.
const int Game::kCreationOrderCount = sizeof(kCreationOrder) / sizeof(kCreationOrder[0]);

void Game::SetContentScaleFactor(int width, int height) {
    ui::UIContentScaler::SetContentScaleFactor(kDesignWidth, kDesignHeight, ui::ScreenMatchMode::MatchWidthOrHeight);
    engine::Vector3& scale = ui::GRoot::inst().scale;
    float ratio = static_cast<float>(width) / static_cast<float>(height);
    // Screens narrower than 3:4 keep the scaler's result. At 1536 x 2048 the ratio is exactly
    // 0.75, so scale.x is multiplied by 0.75 / 0.5622189, about 1.334.
    if (ratio < 0.75f) return;
    scale.x = ratio * (scale.x / kDesignAspect);
}

void Game::Awake() {
    mInst = this;
    const engine::Screen& screen = runtime().GetScreen();
    SetContentScaleFactor(screen.width, screen.height);
    // Noting the size keeps the first Update from fitting the same screen again.
    fittedWidth_ = screen.width, fittedHeight_ = screen.height;
    // Must come before the loop, which looks the kinds up by name.
    ComponentKinds::RegisterCore();
    for (const char* name : kCreationOrder) ComponentKinds::Add(name, gameObject());
}

void Game::Update() {
    const engine::Screen& screen = runtime().GetScreen();
    if (screen.width != fittedWidth_ || screen.height != fittedHeight_) {
        fittedWidth_ = screen.width, fittedHeight_ = screen.height;
        SetContentScaleFactor(screen.width, screen.height);
    }
    if (runtime().GetInput().GetKeyDown(engine::KeyCode::Escape)) {
        // Counts each press, whether or not a handler is set.
        ++exitRequests;
        if (auto& handler = ExitHandler())
            handler();
        else
            engine::Log::Info("Escape: exit requested, no SDK bridge to ask");
    }
}

// The result is ignored, so scripts that do not define the function go unreported here.
void Game::OnApplicationPause(bool paused) { LuaCall::CallFunction("Game.OnApplicationPause", paused); }
void Game::OnApplicationFocus(bool focused) { LuaCall::CallFunction("Game.OnApplicationFocus", focused); }

std::function<void()>& Game::ExitHandler() {
    // Built on first use, so a handler can be set before a Game component exists.
    static std::function<void()> handler;
    return handler;
}

void Game::SetExitGameHandler(std::function<void()> handler) { ExitHandler() = std::move(handler); }

}  // namespace vandra::core
