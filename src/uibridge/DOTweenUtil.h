#pragma once

#include "script/Value.h"

namespace vandra::uibridge {

// Stopping tweens from scripts: by the target or id they were tagged with, or all.
class DOTweenUtil {
public:
    // Stops every tween tagged with `targetOrId`, each first brought to its end when
    // `complete`; returns how many were stopped.
    static int Kill(const script::Value& targetOrId, bool complete);
    static int KillAll(bool complete);
};

}  // namespace vandra::uibridge
