/*
 * Checks the easing curves as pure functions from a time share to a value share. General
 * properties come first: the end points, the symmetry of in-out curves and the mirroring between
 * in and out curves. Those would also hold for a wrongly shaped curve, so a table of worked values
 * then pins the shapes. The last test checks which integers count as an ease.
 */
#include <gtest/gtest.h>

#include "tween/Ease.h"

namespace {

using vandra::tween::Ease;
using vandra::tween::EaseValue;

// Kept by hand: a curve added to the enum has its end points tested only once it is listed here.
// Unset is absent and is checked in KnownValues, where it behaves as Linear.
constexpr Ease kAll[] = {
    Ease::Linear,       Ease::InSine,  Ease::OutSine,  Ease::InOutSine,  Ease::InQuad,    Ease::OutQuad,
    Ease::InOutQuad,    Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
    Ease::InOutQuart,   Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, Ease::InExpo,    Ease::OutExpo,
    Ease::InOutExpo,    Ease::InCirc,  Ease::OutCirc,  Ease::InOutCirc,  Ease::InElastic, Ease::OutElastic,
    Ease::InOutElastic, Ease::InBack,  Ease::OutBack,  Ease::InOutBack,  Ease::InBounce,  Ease::OutBounce,
    Ease::InOutBounce,
};

TEST(Ease, EveryCurveRunsFromZeroToOneAndInOutIsPointSymmetric) {
    for (Ease e : kAll) {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_NEAR(EaseValue(e, 0), 0, 1e-9);
        EXPECT_NEAR(EaseValue(e, 1), 1, 1e-9);
    }
    // Each in-out curve mirrors itself around the midpoint.
    for (Ease e : {Ease::InOutSine, Ease::InOutQuad, Ease::InOutCubic, Ease::InOutQuart, Ease::InOutQuint,
                   Ease::InOutExpo, Ease::InOutCirc, Ease::InOutElastic, Ease::InOutBack, Ease::InOutBounce}) {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_NEAR(EaseValue(e, 0.5), 0.5, 1e-9);
        for (double t : {0.1, 0.3, 0.45}) EXPECT_NEAR(EaseValue(e, t), 1 - EaseValue(e, 1 - t), 1e-9);
    }
}

// An out curve is its in curve turned by half a turn. InQuad at 0.25 is 0.0625, and OutQuad at
// 0.75 is 0.9375, which is 1 - 0.0625.
TEST(Ease, OutCurvesMirrorTheirInCurves) {
    const std::pair<Ease, Ease> pairs[] = {
        {Ease::InSine, Ease::OutSine},     {Ease::InQuad, Ease::OutQuad},       {Ease::InCubic, Ease::OutCubic},
        {Ease::InQuart, Ease::OutQuart},   {Ease::InQuint, Ease::OutQuint},     {Ease::InExpo, Ease::OutExpo},
        {Ease::InCirc, Ease::OutCirc},     {Ease::InElastic, Ease::OutElastic}, {Ease::InBack, Ease::OutBack},
        {Ease::InBounce, Ease::OutBounce},
    };
    for (auto [in, out] : pairs) {
        SCOPED_TRACE(static_cast<int>(in));
        for (double t : {0.1, 0.25, 0.5, 0.8, 0.95}) EXPECT_NEAR(EaseValue(in, t), 1 - EaseValue(out, 1 - t), 1e-9);
    }
}

TEST(Ease, KnownValues) {
    struct Case {
        Ease ease;
        double t;
        double expected;
    };
    // The values follow from the usual formulas. OutQuart at 0.5 is 1 - 0.5^4 = 0.9375, InExpo at
    // 0.5 is 2^-5 = 0.03125, and OutCirc at 0.5 is the root of 0.75. OutElastic at 0.075 is
    // exactly 1 because its sine term crosses zero there.
    const Case cases[] = {
        {Ease::Linear, 0.3, 0.3},
        {Ease::Unset, 0.3, 0.3},
        {Ease::InQuad, 0.5, 0.25},
        {Ease::OutQuad, 0.5, 0.75},
        {Ease::InOutQuad, 0.25, 0.125},
        {Ease::InCubic, 0.5, 0.125},
        {Ease::OutQuart, 0.5, 0.9375},
        {Ease::InQuint, 0.5, 0.03125},
        {Ease::InSine, 1.0 / 3, 1 - 0.8660254037844387},
        {Ease::InExpo, 0.5, 0.03125},
        {Ease::OutCirc, 0.5, 0.8660254037844386},
        {Ease::OutBounce, 0.5, 0.765625},
        {Ease::OutBounce, 0.9, 0.988125},
        {Ease::InBack, 0.5, -0.0876975},
        {Ease::OutElastic, 0.075, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-6);
    }
    // Back and elastic curves overshoot their end before settling.
    EXPECT_GT(EaseValue(Ease::OutBack, 0.7), 1.05);
    // The sine term peaks at 0.15, giving 1 + 2^-1.5, about 1.35.
    EXPECT_GT(EaseValue(Ease::OutElastic, 0.15), 1.2);
}

// Known numbers run from 0 to InOutBounce inclusive. The last check takes InOutBounce as the final
// enumerator, so it must move when a curve is appended.
TEST(Ease, KnownEaseNumbers) {
    EXPECT_TRUE(vandra::tween::IsKnownEase(0));
    EXPECT_TRUE(vandra::tween::IsKnownEase(static_cast<int>(Ease::InOutBounce)));
    EXPECT_FALSE(vandra::tween::IsKnownEase(-1));
    EXPECT_FALSE(vandra::tween::IsKnownEase(static_cast<int>(Ease::InOutBounce) + 1));
}

}  // namespace
