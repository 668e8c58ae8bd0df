/*
 * Builds the start scene and drives the runtime frame by frame until a bound, a hook, the scripts
 * or the stop flag ends the run. In real time each frame sleeps until its due moment and ticks
 * with the time that really passed; in fast mode frames follow at once with a fixed step. With
 * watching on, a poller registered with the runtime waits for the scripts to start and then checks
 * their folder. BuildStartScene comes before Run when the game's entry component is wanted.
 */
#include "app/Shell.h"

#include <chrono>
#include <memory>
#include <thread>

#include "core/Game.h"
#include "core/GameManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "framework/LuaManager.h"
#include "script/ScriptWatcher.h"

namespace vandra::app {

// The audio source is added ahead of the entry component, so it is already on the object when that
// component arrives.
void Shell::BuildStartScene() {
    engine::SceneObject& root = runtime_.CreateObject("GameManager");
    // The framework's sound manager plays its back sound on this object's audio source.
    root.AddComponent<engine::audio::AudioSource>();
    root.AddComponent<core::Game>();
}

long long Shell::Run(const RunOptions& options, const std::atomic<bool>* stop, const FrameHooks& hooks,
                     FrameWatch* watch) {
    using Clock = std::chrono::steady_clock;
    // A rate of zero or less counts as 1 frame per second, which keeps the division valid.
    const double frameTime = 1.0 / std::max(1, options.framesPerSecond);
    long long frames = 0;
    if (options.fast) {
        // Frames back to back would run out before a server could answer: while answers
        // are in flight each frame waits a little for them (http.poll_wait_ms sets how long).
        if (!runtime_.GetSettings().Has("http.poll_wait_ms"))
            engine::http::Http::Of(runtime_).SetPollWait(kFastPollWaitMs);
        // The simulated clock starts from the real date and time, so scripts see a plausible date,
        // and from the engine's present running time.
        engine::SystemWallClock real;
        runtime_.SetWallClock(std::make_shared<engine::SimulatedWallClock>(runtime_.GetTime().realtimeSinceStartup,
                                                                           real.NowTicks(), real.UtcNowTicks()));
    }
    // --watch: once the scripts run, their folder is watched (never scripts from bundles).
    std::unique_ptr<script::ScriptWatcher> watcher;
    script::Host* watched = nullptr;
    bool told = false;
    int poller = 0;
    if (options.watch) {
        // The poller captures locals of this function by reference, so it has to be removed before
        // Run returns.
        poller = runtime_.AddPoller([&] {
            auto* lua = framework::LuaManager::mInst.get();
            script::Host* host = lua ? lua->host() : nullptr;
            // The watcher was built on a reference to the old host, so it is dropped as soon as
            // the host changes or goes away.
            if (host != watched) {
                watcher.reset();
                watched = nullptr;
            }
            if (!watcher && host && core::GameManager::initialize && !told) {
                std::string folder = host->source() ? host->source()->Folder() : "";
                told = true;
                if (folder.empty()) {
                    engine::Log::Warning("--watch: the scripts do not come from a folder; not watching");
                    return;
                }
                // Failing to watch is logged and the run goes on without reloading.
                try {
                    watcher = std::make_unique<script::ScriptWatcher>(*host, folder);
                    watcher->SetEntry("logic/game", "Game");
                    watched = host;
                    engine::Log::Info("--watch: watching " + folder);
                } catch (const std::exception& e) {
                    engine::Log::Error(std::string("--watch: ") + e.what());
                }
            }
            if (watcher) watcher->Poll();
        });
    }
    auto last = Clock::now();
    auto next = last;
    while (true) {
        // The bounds are tested before a frame, so a limit of 0 frames runs none. A negative limit
        // means no limit.
        if (stop && stop->load()) break;
        if (runtime_.QuitRequested()) break;
        if (options.frames >= 0 && frames >= options.frames) break;
        // Summed steps can land just short of the target: sixty steps of 1/60 may not reach
        // exactly 1, and the small margin avoids an extra frame.
        if (options.seconds >= 0 && runtime_.GetTime().unscaledTime >= options.seconds - 1e-9) break;
        if (hooks.before && !hooks.before()) break;
        double dt = frameTime;
        if (!options.fast) {
            // Due times advance by a fixed step from the last due time, not from waking up, so
            // small oversleeps do not add up.
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameTime));
            std::this_thread::sleep_until(next);
            auto now = Clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (now - next > std::chrono::milliseconds(250)) next = now;  // do not race to catch up
        }
        if (watch) {
            // The start values are written before inFrame is raised, so the flag does not go up
            // over those of the frame before.
            watch->gameTimeAtStart = runtime_.GetTime().unscaledTime;
            watch->wallAtStart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
            watch->inFrame = true;
        }
        runtime_.Tick(dt);
        if (watch) watch->inFrame = false;
        ++frames;
        if (hooks.after) hooks.after(frames);
    }
    if (poller) runtime_.RemovePoller(poller);
    return frames;
}

}  // namespace vandra::app
