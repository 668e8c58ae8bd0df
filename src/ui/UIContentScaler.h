#pragma once
// How the UI maps its design resolution onto the screen.

namespace vandra::ui {

enum class ScreenMatchMode { MatchWidthOrHeight, MatchWidth, MatchHeight };

class UIContentScaler {
public:
    // Sets the design resolution; the content scale follows from the current screen.
    static void SetContentScaleFactor(int designWidth, int designHeight,
                                      ScreenMatchMode mode = ScreenMatchMode::MatchWidthOrHeight);
    static float scaleFactor();
    static int designWidth();
    static int designHeight();
};

}  // namespace vandra::ui
