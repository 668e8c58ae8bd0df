/*
 * Passes a script's request to stop tweens to the current runtime's tween manager, by tag or for
 * all of them; without a current runtime it stops nothing and returns 0.
 */
#include "uibridge/DOTweenUtil.h"

#include "engine/Runtime.h"
#include "tween/TweenManager.h"
#include "uibridge/TweenUtils.h"

namespace vandra::uibridge {

int DOTweenUtil::Kill(const script::Value& targetOrId, bool complete) {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) return 0;
    return tween::TweenManager::Of(*rt).Kill(TweenUtils::TagOf(targetOrId), complete);
}

int DOTweenUtil::KillAll(bool complete) {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) return 0;
    return tween::TweenManager::Of(*rt).KillAll(complete);
}

}  // namespace vandra::uibridge
