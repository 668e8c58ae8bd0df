/*
 * Derives one uniform scale from the design size and the current screen, and keeps both in the
 * shared GRoot, where the getters read them. Setting it needs a current runtime.
 */
#include "ui/UIContentScaler.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "ui/GRoot.h"

namespace vandra::ui {

void UIContentScaler::SetContentScaleFactor(int designWidth, int designHeight, ScreenMatchMode mode) {
    GRoot& root = GRoot::inst();
    const engine::Screen& screen = engine::Runtime::Current()->GetScreen();
    // A design size of zero or less gives this axis a scale of 1.
    float sx = designWidth > 0 ? static_cast<float>(screen.width) / designWidth : 1.f;
    float sy = designHeight > 0 ? static_cast<float>(screen.height) / designHeight : 1.f;
    float f = 1;
    switch (mode) {
        // The smaller scale fits both axes: factors 2 and 1.5 give 1.5.
        case ScreenMatchMode::MatchWidthOrHeight: f = std::min(sx, sy); break;
        case ScreenMatchMode::MatchWidth: f = sx; break;
        case ScreenMatchMode::MatchHeight: f = sy; break;
    }
    root.designWidth = designWidth;
    root.designHeight = designHeight;
    root.contentScaleFactor = f;
    root.scale = {f, f, 1};
    root.FollowScreen();
}

float UIContentScaler::scaleFactor() { return GRoot::inst().contentScaleFactor; }
int UIContentScaler::designWidth() { return GRoot::inst().designWidth; }
int UIContentScaler::designHeight() { return GRoot::inst().designHeight; }

}  // namespace vandra::ui
