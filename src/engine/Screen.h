#pragma once
// Screen size and the application-wide switches that scripts and managers set.

namespace vandra::engine {

struct Screen {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    int width = 1080;
    int height = 1920;
    // The screen's edges that notches, rounded corners and system bars may cover, in pixels
    // (the settings' device.safe_area_*, or what the platform reports).
    int safeTop = 0, safeBottom = 0, safeLeft = 0, safeRight = 0;
    int sleepTimeout = SystemSetting;
};

struct Application {
    int targetFrameRate = -1;
    bool runInBackground = false;
    bool isFocused = true;
    bool isPaused = false;
};

}  // namespace vandra::engine
