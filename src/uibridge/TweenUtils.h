#pragma once

#include <memory>

#include "engine/Math.h"
#include "script/Function.h"
#include "tween/Tween.h"

namespace vandra::uibridge {

// Value tweens whose every step is handed to a script function, and the usual options
// of a tween. The update function is released when the tween completes, unless a later
// OnComplete replaced that completion.
class TweenUtils {
public:
    // Linear easing.
    static std::shared_ptr<tween::Tween> TweenFloat(float start, float end, float duration, script::Function OnUpdate);
    // The layer's default easing.
    static std::shared_ptr<tween::Tween> TweenVector2(engine::Vector2 start, engine::Vector2 end, float duration,
                                                      script::Function OnUpdate);
    static std::shared_ptr<tween::Tween> TweenVector3(engine::Vector3 start, engine::Vector3 end, float duration,
                                                      script::Function OnUpdate);

    static void SetEase(tween::Tween& tweener, tween::Ease ease);
    // Completion: call `func`, then release it (and `self` when it is a script value).
    // An error raised by `func` is logged; the handles are released all the same.
    static void OnComplete(tween::Tween& tweener, script::Function func);
    static void OnComplete(tween::Tween& tweener, script::Function func, script::Value self);
    static void SetDelay(tween::Tween& tweener, float delay);
    static void SetLoops(tween::Tween& tweener, int loops);
    static void SetLoops(tween::Tween& tweener, int loops, bool yoyo);
    static void SetTarget(tween::Tween& tweener, const script::Value& target);

    // The tag a script value stands for when tweens are tagged or stopped by it.
    static tween::TweenTag TagOf(const script::Value& value);
};

}  // namespace vandra::uibridge
