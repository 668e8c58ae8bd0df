#pragma once
// The shell process: settings, the start scene, and the frame loop.
#include <atomic>
#include <string>
#include <vector>

#include "app/StopGuard.h"
#include "engine/Runtime.h"

namespace app {

struct RunOptions {
    std::vector<std::string> settingsFiles;
    long long frames = -1;   // stop after this many frames (headless runs)
    double seconds = -1;     // stop after this much game time
    bool fast = false;       // frames back to back on simulated time
    bool watch = false;      // reload script modules when their files change
    int framesPerSecond = 60;
};

class Shell {
public:
    explicit Shell(engine::Runtime& runtime) : runtime_(runtime) {}

    // The start scene: the object "GameManager" carrying the entry component.
    void BuildStartScene();
    // Runs frames until a bound, the scripts or `stop` end the run. Returns the frames run.
    // `watch`, when given, learns when each frame begins and ends.
    long long Run(const RunOptions& options, const std::atomic<bool>* stop, FrameWatch* watch = nullptr);

private:
    engine::Runtime& runtime_;
};

}  // namespace app
