// What scripts may ask of the shell process itself, and the functions the shell calls in
// the scripts.
#include "app/bindings.h"

#include "engine/Runtime.h"
#include "script/Bind.h"

namespace vandra::app {

void registerAppBindings(script::Host& host) {
    using script::Host;
    Host::DescribeEntryPoint("Game.OnInitOK(hasSDK, gameName, playerName)",
                             "called once `logic/game` has run; the game starts here");
    Host::DescribeEntryPoint("Game.OnApplicationPause(paused)", "the application was paused (true) or resumed");
    Host::DescribeEntryPoint("Game.OnApplicationFocus(focused)", "the application gained (true) or lost focus");
    Host::DescribeEntryPoint("Game.SDKLogin(loginData, initInfo)",
                             "the SDK login succeeded: the login server's answer as text (the maker's SDK adds "
                             "its init-info text)");
    Host::DescribeEntryPoint("Game.LoginOut(payload)", "the SDK logged the player out");
    Host::DescribeEntryPoint("Game.SDKServiceExitGame()", "the SDK asks the game to exit (also the Escape key)");
    Host::DescribeEntryPoint("Game.SDKCallFunSuccess(result)", "an SDK function finished; its result");
    Host::DescribeEntryPoint("Game.OnCallFunSuccess(result)", "an SDK function finished; its result");
    Host::DescribeEntryPoint("MusicManager.BackGroundDelayChange()", "a background music clip starts");
    Host::DescribeEntryPoint("Update(deltaTime, unscaledDeltaTime)",
                             "every frame, after the components' update step; times in seconds, the first "
                             "scaled by the time scale");
    Host::DescribeEntryPoint("LateUpdate()", "every frame, after the components' late-update step");
    Host::DescribeEntryPoint("FixedUpdate(fixedDeltaTime)",
                             "at each fixed step (0.02 s of game time by default), after the components' fixed step");
    Host::DescribeEntryPoint("OnReload(moduleName)",
                             "with `vandra run --watch`: a module was loaded again after its file changed");
    host.Section("The game and the shell", "");
    host.Table("Application", "The shell process.")
        .Function("Quit", [] { engine::Runtime::Current()->RequestQuit(); })
        .Doc("ends the run after this frame")
        .Property(
            "platform",
            [] { return std::string(engine::Platform::KindName(engine::Runtime::Current()->GetPlatform().kind)); })
        .Doc("\"android\", \"ios\", \"editor\" or \"other\"")
        .Property("frameCount", [] { return engine::Runtime::Current()->GetTime().frameCount; })
        .Doc("frames run so far")
        .Property("time", [] { return engine::Runtime::Current()->GetTime().time; })
        .Doc("game time in seconds since the start (scaled)");
}

}  // namespace vandra::app
