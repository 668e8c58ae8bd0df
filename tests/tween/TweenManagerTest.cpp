/*
 * Drives tweens by hand, with no runtime or clock: a test makes a manager, creates tweens on it
 * and passes frame times to Update. Animated supplies the getter and setter and records what the
 * setter receives, which lets the tests tell an unchanged value from a value written again. Steps
 * and ExpectValues turn a run into a list of values to compare. The later tests stop, complete,
 * create and break tweens, some of them from callbacks in the middle of an update.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/Log.h"
#include "tween/TweenManager.h"

namespace {

using vandra::tween::Ease;
using vandra::tween::LoopType;
using vandra::tween::TweenManager;
using vandra::tween::TweenTag;

// A float animated through getter and setter, with every value the setter received.
struct Animated {
    float value = 0;
    std::vector<float> seen;

    // Both lambdas hold this, so the object must stay where it is and outlive the last step of its
    // tween.
    std::shared_ptr<vandra::tween::Tweener<float>> To(TweenManager& m, float end, double duration) {
        auto t = m.To<float>([this] { return value; },
                             [this](const float& v) {
                                 value = v;
                                 seen.push_back(v);
                             },
                             end, duration);
        // Replaces the OutQuad default so that expected values are simple proportions. A caller
        // can still set another ease on the result.
        t->SetEase(Ease::Linear);
        return t;
    }
};

// Steps the manager `n` times by `dt` and returns the value after each step.
std::vector<float> Steps(TweenManager& m, Animated& a, int n, double dt) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
        // Game time and real time advance alike, so it makes no difference here which one a tween
        // follows.
        m.Update(dt, dt);
        out.push_back(a.value);
    }
    return out;
}

void ExpectValues(const std::vector<float>& got, const std::vector<float>& want) {
    // A fatal assertion leaves this helper, which keeps the loop below from reading past the end
    // of the shorter list. The calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "step " << i;
}

TEST(TweenManager, ValueRunsFromGetterStartToEndAndCompletesOnce) {
    TweenManager m;
    Animated a;
    a.value = 2;
    int completed = 0;
    auto t = a.To(m, 10, 1.0);
    t->OnComplete([&] { ++completed; });
    a.value = 4;  // read when the tween begins, not when it is made
    // From 4 to 10 is 6, so each quarter second adds 1.5. The fifth step falls after the end and
    // must change nothing.
    ExpectValues(Steps(m, a, 5, 0.25), {5.5f, 7, 8.5f, 10, 10});
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_EQ(m.ActiveCount(), 0);
    EXPECT_EQ(a.seen.size(), 4u);  // nothing more after completion
}

TEST(TweenManager, EaseShapesTheValueAtChosenTimes) {
    struct Case {
        Ease ease;
        std::vector<float> values;  // after 0.25, 0.5, 0.75, 1.0 s of a 0 -> 100 tween
    };
    // Each value is the curve at that time, times 100: InQuad at 0.25 is 0.0625, giving 6.25.
    const Case cases[] = {
        {Ease::Linear, {25, 50, 75, 100}},
        {Ease::InQuad, {6.25f, 25, 56.25f, 100}},
        {Ease::OutQuad, {43.75f, 75, 93.75f, 100}},
        {Ease::OutBounce, {47.265625f, 76.5625f, 97.265625f, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        TweenManager m;
        Animated a;
        a.To(m, 100, 1.0)->SetEase(c.ease);
        ExpectValues(Steps(m, a, 4, 0.25), c.values);
    }
}

TEST(TweenManager, DefaultEaseIsOutQuad) {
    TweenManager m;
    auto t = m.To<float>([] { return 0.f; }, [](const float&) {}, 1, 1);
    EXPECT_EQ(t->GetEase(), Ease::OutQuad);
}

TEST(TweenManager, DelayHoldsTheStartAndCarriesTheRemainder) {
    TweenManager m;
    Animated a;
    a.To(m, 10, 1.0)->SetDelay(0.6);
    // The time spent moving is the total less 0.6 s. After steps of 0.4 s that is nothing, then
    // 0.2, 0.6 and 1.0 s, so the 0.2 s left over when the delay ends is not lost.
    ExpectValues(Steps(m, a, 4, 0.4), {0, 2, 6, 10});
    EXPECT_EQ(a.seen.size(), 3u);  // the setter stays untouched during the delay
}

TEST(TweenManager, LoopsRestartOrGoBackAndForth) {
    struct Case {
        int loops;
        LoopType type;
        int steps;
        std::vector<float> values;  // 0 -> 10 over 1 s, steps of 0.5 s
        bool completes;
    };
    // A step that lands on the border of two loops shows the start of the next one: Restart reads
    // 0 at 1 s, while Yoyo reads 10, where its way back begins. The last loop keeps its end value,
    // so an even Yoyo count finishes at 0 and an odd one at 10. A count of -1 goes on without
    // completing.
    const Case cases[] = {
        {2, LoopType::Yoyo, 5, {5, 10, 5, 0, 0}, true},
        {3, LoopType::Yoyo, 7, {5, 10, 5, 0, 5, 10, 10}, true},
        {2, LoopType::Restart, 5, {5, 0, 5, 10, 10}, true},
        {-1, LoopType::Yoyo, 9, {5, 10, 5, 0, 5, 10, 5, 0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        TweenManager m;
        Animated a;
        int completed = 0;
        a.To(m, 10, 1.0)->SetLoops(c.loops, c.type).OnComplete([&] { ++completed; });
        ExpectValues(Steps(m, a, c.steps, 0.5), c.values);
        EXPECT_EQ(completed, c.completes ? 1 : 0);
    }
}

TEST(TweenManager, ScaledAndUnscaledTweensUseTheirOwnFrameTime) {
    TweenManager m;
    Animated scaled, real;
    scaled.To(m, 10, 1.0);
    real.To(m, 10, 1.0)->SetUpdate(true);
    // The first argument is scaled time and the second real time. SetUpdate(true) makes a tween
    // follow the second.
    m.Update(0.0, 0.5);  // paused game time
    EXPECT_FLOAT_EQ(scaled.value, 0);
    EXPECT_FLOAT_EQ(real.value, 5);
}

TEST(TweenManager, KillByTargetOrIdCountsAndOptionallyCompletes) {
    TweenManager m;
    Animated a, b, c, d;
    int completedA = 0, completedC = 0;
    int owner = 0;
    a.To(m, 10, 1.0)->SetTarget(TweenTag::Object(&owner)).OnComplete([&] { ++completedA; });
    b.To(m, 10, 1.0)->SetTarget(TweenTag::Object(&owner));
    c.To(m, 10, 1.0)->SetId(TweenTag::Text("fade")).OnComplete([&] { ++completedC; });
    d.To(m, 10, 1.0)->SetTarget(TweenTag::Number(7));
    m.Update(0.5, 0.5);

    // One call stops both tweens that share the target, and the result counts the tweens stopped.
    EXPECT_EQ(m.Kill(TweenTag::Object(&owner), false), 2);
    EXPECT_EQ(m.Kill(TweenTag::Object(&owner), false), 0);  // already stopped
    EXPECT_EQ(m.Kill(TweenTag::Text("fade"), true), 1);
    EXPECT_EQ(m.Kill(TweenTag::Number(8), true), 0);
    EXPECT_EQ(m.Kill(TweenTag(), true), 0);  // an empty tag matches nothing
    // Value tags match by value, not by the address of the copy.
    d.To(m, 1, 1.0)->SetTarget(TweenTag::Value(std::make_shared<const std::string>("ui")));
    // The two strings are separate allocations, so only a comparison of contents can match them.
    // This second tween on d is killed before any update and never touches d.value.
    EXPECT_EQ(m.Kill(TweenTag::Value(std::make_shared<const std::string>("ui")), false), 1);
    EXPECT_EQ(m.Kill(TweenTag::Text("ui"), false), 0);
    // Completing writes the end value and calls back within Kill itself, as no Update has run
    // since.
    EXPECT_FLOAT_EQ(c.value, 10);
    EXPECT_EQ(completedC, 1);

    m.Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(a.value, 5);  // stopped where it was, no completion
    EXPECT_FLOAT_EQ(b.value, 5);
    EXPECT_EQ(completedA, 0);
    EXPECT_FLOAT_EQ(d.value, 7.5f);
    // Only the numbered tween on d is left, because a, b and c were stopped above.
    EXPECT_EQ(m.KillAll(false), 1);
    EXPECT_EQ(m.ActiveCount(), 0);
}

TEST(TweenManager, CompletingAWaitingYoyoEndsAtItsStart) {
    TweenManager m;
    Animated a;
    a.value = 3;
    a.To(m, 10, 1.0)->SetDelay(5).SetLoops(2, LoopType::Yoyo);
    m.Update(1, 1);
    // Completing skips the remaining delay and both loops. The path is 3 to 10 and back to 3, so
    // the end value is the start.
    EXPECT_EQ(m.KillAll(true), 1);
    EXPECT_FLOAT_EQ(a.value, 3);
}

TEST(TweenManager, SettingCompletionReplacesThePreviousOne) {
    TweenManager m;
    Animated a;
    std::vector<int> calls;
    a.To(m, 1, 0.5)->OnComplete([&] { calls.push_back(1); }).OnComplete([&] { calls.push_back(2); });
    // The first step completes the tween, and the second shows that no further call follows.
    Steps(m, a, 2, 0.5);
    EXPECT_EQ(calls, std::vector<int>{2});
}

TEST(TweenManager, CallbacksMayKillAndCreateTweensDuringAStep) {
    TweenManager m;
    Animated a, b, later;
    int target = 0;
    b.To(m, 10, 1.0)->SetTarget(TweenTag::Object(&target));
    // `a` is older, so it moves first in each step and kills `b` before `b` moves.
    auto first = a.To(m, 10, 0.5);
    first->OnComplete([&] {
        EXPECT_EQ(m.Kill(TweenTag::Object(&target), false), 1);
        later.To(m, 1, 1.0);
    });
    m.Update(0.25, 0.25);
    m.Update(0.25, 0.25);             // `a` completes here
    EXPECT_FLOAT_EQ(later.value, 0);  // made during the step: first moves in the next one
    // Half of the 1 s duration passes, which takes later from 0 to 0.5. It is the one active
    // tween, since a has completed and b was killed.
    m.Update(0.5, 0.5);
    EXPECT_FLOAT_EQ(later.value, 0.5f);
    EXPECT_EQ(m.ActiveCount(), 1);
}

TEST(TweenManager, KillFromInsideItsOwnUpdateStopsTheTween) {
    TweenManager m;
    Animated a;
    auto t = a.To(m, 10, 1.0);
    // Captured by reference: a copy of t stored in its own callback would make the tween keep
    // itself alive.
    t->OnUpdate([&] {
        if (a.value >= 5) t->Kill();
    });
    // Each step adds 2.5, so 5 is reached in the second, and the last two must leave it there.
    Steps(m, a, 4, 0.25);
    EXPECT_FLOAT_EQ(a.value, 5);
    EXPECT_FALSE(t->IsActive());
}

TEST(TweenManager, AFailingCallbackStopsOnlyItsTweenAndIsLogged) {
    vandra::engine::LogCapture log;
    TweenManager m;
    Animated ok;
    int calls = 0;
    m.To<float>([] { return 0.f; },
                [&](const float&) {
                    ++calls;
                    throw std::runtime_error("setter broke");
                },
                1, 1);
    ok.To(m, 10, 1.0);
    Steps(m, ok, 2, 0.25);
    // Two steps ran but the setter was called once, so the tween was dropped at its first error
    // instead of failing in every frame.
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(ok.value, 5);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "setter broke"));
    EXPECT_EQ(m.ActiveCount(), 1);
}

TEST(TweenManager, ZeroDurationCompletesInTheFirstStep) {
    TweenManager m;
    Animated a;
    int completed = 0;
    a.To(m, 4, 0)->OnComplete([&] { ++completed; });
    // No time passes at all, yet the tween must reach its end. Progress cannot come from dividing
    // by the duration here.
    m.Update(0.0, 0.0);
    EXPECT_FLOAT_EQ(a.value, 4);
    EXPECT_EQ(completed, 1);
}

// Offers the arithmetic that interpolation needs: a sum, a difference and scaling by a float, as
// in start + (end - start) * share.
struct Vec {
    float x = 0, y = 0;
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y}; }
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y}; }
    Vec operator*(float s) const { return {x * s, y * s}; }
};

TEST(TweenManager, VectorsMoveEveryComponent) {
    TweenManager m;
    Vec v{10, 20};
    m.To<Vec>([&] { return v; }, [&](const Vec& n) { v = n; }, Vec{20, 0}, 1)->SetEase(Ease::Linear);
    // After a quarter of the way x has gone 2.5 up from 10 and y 5 down from 20, so each component
    // keeps its own direction.
    m.Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(v.x, 12.5f);
    EXPECT_FLOAT_EQ(v.y, 15);
}

}  // namespace
