/*
 * Turns linear progress into eased progress with closed-form curves that keep no state. EaseValue
 * picks the curve. The power, elastic and bounce families share helpers, and most in-out variants
 * are built by InOut from the in-curve alone. Progress must already lie in [0, 1]: the circular
 * curves, for instance, take a square root that turns to NaN beyond it.
 */
#include "tween/Ease.h"

#include <cmath>
#include <numbers>

namespace vandra::tween {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBackOvershoot = 1.70158;

// Four parabolas of one steepness. As n is d squared, the first is (2.75t)^2 and hits 1 at t =
// 1/d; each later one is centred on its own low point and also meets 1 at both ends, e.g. at t =
// 2/d: 0.5^2 + 0.75 = 1.
double OutBounce(double t) {
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

double InElastic(double t, double period) {
    // The decaying power never reaches zero, so the ends are pinned to exact values.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = period / 4;
    return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - s) * 2 * kPi / period);
}

double OutElastic(double t, double period) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = period / 4;
    return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / period) + 1;
}

// In-out from an in-curve: the first half runs the in-curve, the second its mirror.
template <class In>
double InOut(double t, In in) {
    // With a quadratic in-curve, t = 0.75 gives 1 - 0.5^2 / 2 = 0.875.
    if (t < 0.5) return in(2 * t) / 2;
    return 1 - in(2 - 2 * t) / 2;
}

double InPow(double t, int n) { return std::pow(t, n); }
double OutPow(double t, int n) { return 1 - std::pow(1 - t, n); }

}  // namespace

double EaseValue(Ease ease, double t) {
    switch (ease) {
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return InPow(t, 2);
        case Ease::OutQuad: return OutPow(t, 2);
        case Ease::InOutQuad: return InOut(t, [](double x) { return InPow(x, 2); });
        case Ease::InCubic: return InPow(t, 3);
        case Ease::OutCubic: return OutPow(t, 3);
        case Ease::InOutCubic: return InOut(t, [](double x) { return InPow(x, 3); });
        case Ease::InQuart: return InPow(t, 4);
        case Ease::OutQuart: return OutPow(t, 4);
        case Ease::InOutQuart: return InOut(t, [](double x) { return InPow(x, 4); });
        case Ease::InQuint: return InPow(t, 5);
        case Ease::OutQuint: return OutPow(t, 5);
        case Ease::InOutQuint: return InOut(t, [](double x) { return InPow(x, 5); });
        case Ease::InExpo: return t <= 0 ? 0 : std::pow(2, 10 * (t - 1));
        case Ease::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo:
            // The lambda has no end checks of its own, and at 0 it would give 2^-10 instead of 0.
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return InOut(t, [](double x) { return std::pow(2, 10 * (x - 1)); });
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc: return InOut(t, [](double x) { return 1 - std::sqrt(1 - x * x); });
        case Ease::InElastic: return InElastic(t, 0.3);
        case Ease::OutElastic: return OutElastic(t, 0.3);
        case Ease::InOutElastic: return InOut(t, [](double x) { return InElastic(x, 0.45); });
        // Dips below 0 first: t = 0.5 gives about -0.088.
        case Ease::InBack: return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
        case Ease::OutBack: {
            const double u = t - 1;
            return u * u * ((kBackOvershoot + 1) * u + kBackOvershoot) + 1;
        }
        case Ease::InOutBack:
            return InOut(t, [](double x) {
                constexpr double s = kBackOvershoot * 1.525;
                return x * x * ((s + 1) * x - s);
            });
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return InOut(t, [](double x) { return 1 - OutBounce(1 - x); });
        case Ease::Unset:
        case Ease::Linear: break;
    }
    return t;
}

bool IsKnownEase(int value) {
    // Relies on the enumerators being contiguous, with Unset first and InOutBounce last; Unset
    // itself passes.
    return value >= static_cast<int>(Ease::Unset) && value <= static_cast<int>(Ease::InOutBounce);
}

}  // namespace vandra::tween
