/*
 * Checks the delay, lifetime, UV animation and scaling components by ticking a Runtime by hand and
 * reading their state between ticks. Components are added to objects directly or come from parsed
 * templates, and their start-up work happens in the ticks that follow. Expected times therefore
 * include the frame in which a component starts. The fixtures hold one Runtime per test, and the
 * UV fixture adds a ready-made quad with a renderer.
 */
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "engine/Template.h"
#include "fx/AidDelay.h"
#include "fx/AidParticleScaler.h"
#include "fx/Destroy.h"
#include "fx/FxKinds.h"
#include "fx/UVAnimation.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "render/TrailRenderer.h"

namespace {

struct Effects : testing::Test {
    vandra::engine::Runtime runtime;
    // The kinds must be registered before a template names them, as the Destroy and UVAnimation
    // templates below do.
    Effects() { vandra::fx::RegisterFxKinds(); }
    void Run(double seconds, double step) {
        // The small slack absorbs rounding in the summed steps, which could otherwise add a tick.
        // Run(0.375, 0.125) ticks three times.
        for (double t = 0; t < seconds - 1e-9; t += step) runtime.Tick(step);
    }
    // The game time at which `object` first becomes active, ticking in steps of `step`.
    // (Steps of 1/8 s add up exactly.)
    double ShownAt(vandra::engine::SceneObject& object, double limit, double step = 0.125) {
        // The object is looked at only after a tick, so one that hides itself in its first frame
        // is not taken for shown. A result of -1 means it stayed hidden up to the limit.
        for (double t = 0; t < limit; t += step) {
            runtime.Tick(step);
            if (object.activeSelf()) return runtime.GetTime().time;
        }
        return -1;
    }
};

}  // namespace

TEST_F(Effects, ADelayAddsTheDelaysOfActiveDelayedAncestors) {
    // Without a delayed ancestor: shown 0.5 s after it started (in the first frame, at 1/8 s).
    {
        auto& lone = runtime.CreateObject("lone");
        lone.AddComponent<vandra::fx::AidDelay>().delayTime = 0.5f;
        // The component starts in the first tick at 0.125 s and waits 0.5 s, so the object is back
        // at 0.625 s, in the fifth tick.
        EXPECT_DOUBLE_EQ(ShownAt(lone, 3), 0.125 + 0.5);
        runtime.DestroyImmediate(lone);
    }
    // With an ancestor that carries a 1 s delay and is active when the child starts.
    auto& parent = runtime.CreateObject("parent");
    auto& parentDelay = parent.AddComponent<vandra::fx::AidDelay>();
    parentDelay.delayTime = 1;
    parentDelay.SetEnabled(false);  // it stays active; its delay still counts
    auto& child = runtime.CreateObject("child", &parent);
    auto& delay = child.AddComponent<vandra::fx::AidDelay>();
    delay.delayTime = 0.5f;
    // The child starts in the next tick, one step after the current time, and its wait is measured
    // from there.
    double started = runtime.GetTime().time + 0.125;
    double shown = ShownAt(child, 5);
    // Own delay plus the ancestor's: 0.5 + 1 = 1.5 s.
    EXPECT_FLOAT_EQ(delay.totalDelay(), 1.5f);
    EXPECT_DOUBLE_EQ(shown - started, 1.5);
}

TEST_F(Effects, NestedDelaysShowOneAfterTheOther) {
    auto& parent = runtime.CreateObject("parent");
    parent.AddComponent<vandra::fx::AidDelay>().delayTime = 1;
    auto& child = runtime.CreateObject("child", &parent);
    child.AddComponent<vandra::fx::AidDelay>().delayTime = 0.5f;
    // The parent hides itself in the first frame (at 1/8 s) and is back 1 s later; the child
    // starts in the frame after and, the parent being active then, waits 1.5 s more.
    double shown = -1;
    for (int i = 0; i < 100 && shown < 0; ++i) {
        runtime.Tick(0.125);
        // The child can count as active for a moment when the parent returns at 1.125 s, before
        // its own start hides it at 1.25 s. Times up to 1.25 s are skipped so that this moment is
        // not taken for the end of its delay.
        if (child.activeInHierarchy() && runtime.GetTime().time > 1.25) shown = runtime.GetTime().time;
    }
    // The parent returns at 1.125 s, the child starts one step later at 1.25 s and waits 1 + 0.5
    // s, which gives 2.75 s.
    EXPECT_DOUBLE_EQ(shown, 1.125 + 0.125 + 1.5);
}

TEST_F(Effects, DestroyEndsItsObjectAfterItsLifetimeEvenWhileInactive) {
    auto t = vandra::engine::Template::Parse(
        R"({"name": "spark", "components": [{"kind": "Destroy", "fields": {"lifetime": 0.5}}]})", "test");
    auto& o = runtime.Instantiate(*t);
    o.SetActive(false);
    // Three ticks reach 0.375 s, short of the 0.5 s lifetime; the single tick further down reaches
    // it exactly.
    Run(0.375, 0.125);
    EXPECT_FALSE(o.destroyed());
    // Despite its name this is an owning pointer. It keeps the object's memory alive so that
    // destroyed() can still be read after the runtime has let go of it.
    auto weak = o.shared_from_this();
    Run(0.125, 0.125);
    EXPECT_TRUE(weak->destroyed());
}

namespace {

struct UvCase : Effects {
    // Builds a quad with its renderer before adding the animation, because a UVAnimation without a
    // renderer disables itself. The non-zero default offset lets a test tell an untouched offset
    // from a reset one.
    vandra::fx::UVAnimation& Make(vandra::engine::Vector2 speed, bool pauseTimer) {
        auto& o = runtime.CreateObject("uv");
        o.AddComponent<vandra::render::MeshFilter>().mesh =
            std::make_shared<vandra::render::Mesh>(vandra::render::Mesh::Quad());
        o.AddComponent<vandra::render::MeshRenderer>();
        auto& uv = o.AddComponent<vandra::fx::UVAnimation>();
        uv.uvOffsetSpeed = speed;
        uv.uvDefaultOffset = {0.25f, 0.75f};
        uv.pauseTimer = pauseTimer;
        return uv;
    }
};

}  // namespace

TEST_F(UvCase, TheOffsetWrapsPastOneAndAZeroSpeedNeverMovesIt) {
    auto& uv = Make({0.5f, 0}, false);
    uv.uvDefaultOffset = {0, 0};
    float highest = 0;
    // At 0.5 per second each frame adds 1/120, so 120 frames cover one full turn. The highest
    // value must come close to 1 without passing it by more than rounding.
    for (int i = 0; i < 120; ++i) {
        runtime.Tick(1.0 / 60);
        highest = std::max(highest, uv.m_offset.x);
    }
    EXPECT_GT(highest, 0.98f);
    EXPECT_LE(highest, 1.0001f);
    // Three more frames add 3/120 = 0.025, so a wrapped offset lies between 0 and 0.05, while one
    // that kept growing would be above 1.
    for (int i = 0; i < 3; ++i) runtime.Tick(1.0 / 60);
    EXPECT_GT(uv.m_offset.x, 0);
    EXPECT_LT(uv.m_offset.x, 0.05f);
    EXPECT_FLOAT_EQ(uv._mat->mainTextureOffset.x, uv.m_offset.x);

    auto& still = Make({0, 0}, false);
    for (int i = 0; i < 30; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(still._mat->mainTextureOffset, (vandra::engine::Vector2{0.25f, 0.75f}));
}

TEST_F(UvCase, PausedGameTimeStopsItOnlyWithPauseTimer) {
    auto& paused = Make({0.5f, 0}, true);
    auto& real = Make({0.5f, 0}, false);
    // One frame at normal speed gets both animations started before the game time stops.
    runtime.Tick(1.0 / 60);
    runtime.GetTime().timeScale = 0;
    float pausedAt = paused.m_offset.x, realAt = real.m_offset.x;
    for (int i = 0; i < 30; ++i) runtime.Tick(1.0 / 60);
    EXPECT_FLOAT_EQ(paused.m_offset.x, pausedAt);
    // Thirty frames of 1/60 s at 0.5 per second add 0.25 in real time. Starting near 0.25, the
    // offset stays below 1, so no wrap disturbs the difference.
    EXPECT_NEAR(real.m_offset.x - realAt, 0.25f, 1e-4);
}

TEST_F(UvCase, ItTintsAndAnimatesItsOwnMaterialAndDestroysItWithItself) {
    auto shared = std::make_shared<vandra::render::Material>();
    auto& uv = Make({0.5f, 0}, false);
    auto& other = runtime.CreateObject("other").AddComponent<vandra::render::MeshRenderer>();
    other.SetSharedMaterial(shared);
    uv.gameObject().GetComponent<vandra::render::MeshRenderer>()->SetSharedMaterial(shared);
    // A fresh component on a renderer that shares its material.
    auto& second = uv.gameObject().AddComponent<vandra::fx::UVAnimation>();
    second.matDefaultColor = {1, 0, 0, 1};
    runtime.Tick(1.0 / 60);
    ASSERT_TRUE(second._mat);
    EXPECT_NE(second._mat, shared);
    EXPECT_FALSE(shared->HasColor("_TintColor"));
    runtime.DestroyImmediate(second);
    // The renderer is left without a material once the component's own one is gone; it does not
    // return to the shared one.
    EXPECT_EQ(uv.gameObject().GetComponent<vandra::render::MeshRenderer>()->sharedMaterial(), nullptr);
    EXPECT_EQ(other.sharedMaterial(), shared);

    // Without a renderer it switches itself off.
    auto& bare = runtime.CreateObject("bare").AddComponent<vandra::fx::UVAnimation>();
    // No tick lies between adding and checking, so the component has already switched itself off
    // while being added.
    EXPECT_FALSE(bare.enabled());
}

TEST_F(Effects, ScalingSetsTheScaleButMultipliesTrailWidthsEvenOnInactiveParts) {
    auto& root = runtime.CreateObject("fx");
    auto& scaler = root.AddComponent<vandra::fx::AidParticleScaler>();
    auto& trail = root.AddComponent<vandra::render::TrailRenderer>();
    auto& hidden = runtime.CreateObject("hidden", &root);
    hidden.SetActive(false);
    auto& hiddenTrail = hidden.AddComponent<vandra::render::TrailRenderer>();
    trail.startWidth = hiddenTrail.startWidth = 1;
    trail.endWidth = hiddenTrail.endWidth = 0.5f;
    runtime.Tick(1.0 / 60);

    // Calling twice with 2 separates the two rules: the object's scale is set and stays 2, while
    // the trail width is multiplied each time, 1 to 2 to 4.
    scaler.ScaleParticleSize(2);
    scaler.ScaleParticleSize(2);
    EXPECT_EQ(root.localScale, (vandra::engine::Vector3{2, 2, 2}));
    EXPECT_FLOAT_EQ(trail.startWidth, 4);
    EXPECT_FLOAT_EQ(trail.endWidth, 2);
    EXPECT_FLOAT_EQ(hiddenTrail.startWidth, 4);
    // A factor of 1, zero or a negative one changes neither scale nor widths.
    for (float noop : {1.f, 0.f, -3.f}) {
        scaler.ScaleParticleSize(noop);
        EXPECT_EQ(root.localScale, (vandra::engine::Vector3{2, 2, 2})) << noop;
        EXPECT_FLOAT_EQ(trail.startWidth, 4) << noop;
    }
    scaler.alsoScaleGameobject = false;
    scaler.ScaleParticleSize(3);
    EXPECT_EQ(root.localScale, (vandra::engine::Vector3{2, 2, 2}));
    // Only the trails follow now: 4 * 3 = 12, with the object's scale still 2.
    EXPECT_FLOAT_EQ(trail.startWidth, 12);
}

TEST_F(Effects, AllFourComeFromTemplatesWithTheirFieldValues) {
    auto t = vandra::engine::Template::Parse(R"({"name": "fx", "components": [
        {"kind": "MeshFilter", "fields": {"mesh": "Quad"}},
        {"kind": "MeshRenderer"},
        {"kind": "UVAnimation", "fields": {"uvOffsetSpeed": [0.5, 0], "uvDefaultTiling": [2, 1],
                                           "matDefaultColor": [1, 0, 0, 1], "pauseTimer": true}},
        {"kind": "AidParticleScaler", "fields": {"particleScale": 3, "alsoScaleGameobject": false}},
        {"kind": "Destroy", "fields": {"lifetime": 5}}],
      "children": [{"name": "late", "components": [{"kind": "AidDelay", "fields": {"delayTime": 0.25}}]}]})",
                                             "test");
    auto& fx = runtime.Instantiate(*t);
    // The first tick starts the components: the animation gets its material, the scaler takes up
    // its scale, and the delayed child hides itself.
    runtime.Tick(1.0 / 60);
    auto* uv = fx.GetComponent<vandra::fx::UVAnimation>();
    ASSERT_TRUE(uv);
    EXPECT_TRUE(uv->pauseTimer);
    EXPECT_EQ(uv->_mat->mainTextureScale, (vandra::engine::Vector2{2, 1}));
    EXPECT_EQ(uv->_mat->GetColor("_TintColor"), (vandra::engine::Color{1, 0, 0, 1}));
    auto* scaler = fx.GetComponent<vandra::fx::AidParticleScaler>();
    // After the start prevScale holds the template's particleScale.
    EXPECT_FLOAT_EQ(scaler->prevScale, 3);
    EXPECT_FALSE(scaler->alsoScaleGameobject);
    EXPECT_FLOAT_EQ(fx.GetComponent<vandra::fx::Destroy>()->lifetime, 5);
    auto* late = fx.FindChild("late");
    EXPECT_FALSE(late->activeSelf());
    EXPECT_FLOAT_EQ(late->GetComponent<vandra::fx::AidDelay>()->delayTime, 0.25f);
}
