#pragma once

// Easing curves of the value-animation layer. The numbering follows the usual
// ease enumeration that scripts pass as plain numbers (Linear = 1, InSine = 2, ...).
namespace vandra::tween {

enum class Ease : int {
    Unset = 0,
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased progress for a linear progress t in [0, 1]. Elastic and back curves
// overshoot, so the result may leave [0, 1]; every curve maps 0 to 0 and 1 to 1.
// Unset and unknown values ease linearly.
double EaseValue(Ease ease, double t);

// True when `value` names one of the curves above (scripts pass raw numbers).
bool IsKnownEase(int value);

}  // namespace vandra::tween
