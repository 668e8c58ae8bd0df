#pragma once
// The runtime's clocks. Only the runtime advances them; everything else reads them.
#include <cstdint>

namespace vandra::engine {

struct Time {
    double time = 0;       // game time, scaled
    double deltaTime = 0;  // scaled frame time (fixedDeltaTime inside a fixed step)
    double unscaledTime = 0;
    double unscaledDeltaTime = 0;
    double realtimeSinceStartup = 0;  // advanced by the frame time the runtime is given
    double timeScale = 1;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;  // game time of the last fixed step
    int64_t frameCount = 0;
    int captureFramerate = 0;  // when > 0, each frame counts as 1/captureFramerate
    bool inFixedTimeStep = false;
    int maxFixedStepsPerFrame = 8;  // a long stall does not spiral into endless catch-up
};

}  // namespace vandra::engine
