#pragma once
// The entry component: fixes the UI scale and adds the shell's managers in their fixed order,
// then forwards pause, focus and the Escape key. When the screen changes size it fits the scale
// again.
#include <functional>

#include "engine/Instance.h"
#include "engine/Component.h"

namespace vandra::core {

class Game : public engine::Component {
public:
    static inline engine::Instance<Game> mInst;
    static constexpr int kDesignWidth = 750;
    static constexpr int kDesignHeight = 1334;
    // The design's width over its height (750 / 1334), as the layouts were made for it.
    static constexpr float kDesignAspect = 0.5622189f;

    // The shell managers, in creation order.
    static const char* const kCreationOrder[];
    static const int kCreationOrderCount;

    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

    static void SetContentScaleFactor(int width, int height);

    // The channel SDK's exit operation, called when Escape goes down. Until an SDK bridge sets
    // it, the request is only logged.
    static void SetExitGameHandler(std::function<void()> handler);
    static int exitRequests;  // counted for diagnostics

private:
    static std::function<void()>& ExitHandler();
    // The screen size the content scale was last fitted to; a new one (a rotation, a resized
    // window) is fitted again in the next update.
    int fittedWidth_ = 0, fittedHeight_ = 0;
};

}  // namespace vandra::core
