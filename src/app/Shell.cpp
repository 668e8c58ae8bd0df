#include "app/Shell.h"

#include <chrono>
#include <thread>

#include "app/StartUpTrigger.h"
#include "engine/Http.h"
#include "core/Game.h"

namespace app {

void Shell::BuildStartScene() {
    engine::SceneObject& root = runtime_.CreateObject("GameManager");
    root.AddComponent<shell::Game>();
    root.AddComponent<StartUpTrigger>();
}

long long Shell::Run(const RunOptions& options, const std::atomic<bool>* stop, const FrameHooks& hooks) {
    using Clock = std::chrono::steady_clock;
    const double frameTime = 1.0 / std::max(1, options.framesPerSecond);
    long long frames = 0;
    if (options.fast) {
        // Frames back to back would run out before a server could answer: while answers
        // are in flight each frame waits a little for them (http.poll_wait_ms sets how long).
        if (!runtime_.GetSettings().Has("http.poll_wait_ms")) engine::Http::Of(runtime_).SetPollWait(kFastPollWaitMs);
        engine::SystemWallClock real;
        runtime_.SetWallClock(std::make_shared<engine::SimulatedWallClock>(
            runtime_.GetTime().realtimeSinceStartup, real.NowTicks(), real.UtcNowTicks()));
    }
    auto last = Clock::now();
    auto next = last;
    while (true) {
        if (stop && stop->load()) break;
        if (runtime_.QuitRequested()) break;
        if (options.frames >= 0 && frames >= options.frames) break;
        if (options.seconds >= 0 && runtime_.GetTime().unscaledTime >= options.seconds - 1e-9) break;
        if (hooks.before && !hooks.before()) break;
        double dt = frameTime;
        if (!options.fast) {
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameTime));
            std::this_thread::sleep_until(next);
            auto now = Clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (now - next > std::chrono::milliseconds(250)) next = now;  // do not race to catch up
        }
        runtime_.Tick(dt);
        ++frames;
        if (hooks.after) hooks.after(frames);
    }
    return frames;
}

}  // namespace app
