#pragma once
// The shell process: settings, the start scene, and the frame loop.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/StopGuard.h"
#include "engine/Runtime.h"

namespace vandra::app {

struct RunOptions {
    std::vector<std::string> settingsFiles;
    long long frames = -1;  // stop after this many frames (headless runs)
    double seconds = -1;    // stop after this much game time
    bool fast = false;      // frames back to back on simulated time
    bool watch = false;     // reload script modules when their files change
    int framesPerSecond = 60;
    std::string audioOut;  // WAV file for the run's audio mix
};

// Called around every frame of a run (the window and the screenshots): `before` may end the
// run by returning false; `after` gets the number of frames run so far.
struct FrameHooks {
    std::function<bool()> before;
    std::function<void(long long frame)> after;
};

class Shell {
public:
    explicit Shell(engine::Runtime& runtime) : runtime_(runtime) {}
    // Under --fast, how long a frame waits for HTTP answers in flight unless
    // http.poll_wait_ms says otherwise.
    static constexpr int kFastPollWaitMs = 20;

    // The start scene: the object "GameManager" carrying the entry component.
    void BuildStartScene();
    // Runs frames until a bound, the scripts or `stop` end the run. Returns the frames run.
    // `watch`, when given, learns when each frame begins and ends.
    long long Run(const RunOptions& options, const std::atomic<bool>* stop, const FrameHooks& hooks = {},
                  FrameWatch* watch = nullptr);

private:
    engine::Runtime& runtime_;
};

}  // namespace vandra::app
