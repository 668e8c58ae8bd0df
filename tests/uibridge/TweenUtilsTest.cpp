// Value tweens as scripts drive them, stepped by the runtime.
#include <gtest/gtest.h>

#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Host.h"
#include "tween/TweenManager.h"
#include "uibridge/bindings.h"

namespace {

// Keeps one runtime and one script state per test. Scripts start tweens that append to the Lua
// table `seen`, Frames advances them, and Num and Bool read the outcome back through the Lua
// global `__v`. Members are destroyed in reverse order of declaration, so the host goes before the
// runtime.
class TweenUtilsTest : public ::testing::Test {
protected:
    // `held` has weak values: storing a function there doesn't keep it alive, so an entry vanishes
    // once nothing else refers to it.
    void SetUp() override {
        vandra::uibridge::registerUibridgeBindings(host);
        host.DoString(R"(
      seen = {}
      function record(v) seen[#seen + 1] = v end
      held = setmetatable({}, { __mode = "v" })  -- sees whether native code let go
    )");
    }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; ++i) rt.Tick(dt);
    }
    // The expression runs exactly once as part of an assignment, so passing a call such as a kill
    // both performs it and returns its result.
    double Num(const std::string& expr) {
        host.DoString("__v = " + expr);
        return host.GetGlobal("__v").AsNumber();
    }
    bool Bool(const std::string& expr) {
        host.DoString("__v = " + expr);
        return host.GetGlobal("__v").AsBool();
    }
    // Two collections are needed because an object with a finalizer may release its references
    // only during the first, leaving what it held for the second.
    bool Held(const std::string& name) {
        host.DoString("collectgarbage() collectgarbage()");
        return !host.GetGlobal("held." + name).isNil();
    }

    vandra::engine::Runtime rt;
    vandra::script::Host host;
};

// `f` is local to the chunk, so once the chunk ends only native code can keep it alive. Quarter
// steps of a 0 to 10 tween give 2.5, 5, 7.5 and 10.
TEST_F(TweenUtilsTest, FloatRisesLinearlyToItsEndAndReleasesTheUpdateFunction) {
    host.DoString(R"(
    local f = function(v) record(v) end
    held.f = f
    t = TweenUtils.TweenFloat(0, 10, 1, f)
  )");
    Frames(4, 0.25);
    EXPECT_EQ(Num("#seen"), 4);
    EXPECT_DOUBLE_EQ(Num("seen[1]"), 2.5);
    EXPECT_DOUBLE_EQ(Num("seen[2]"), 5);
    EXPECT_DOUBLE_EQ(Num("seen[4]"), 10);
    EXPECT_TRUE(Bool("t.isComplete"));
    // The script still holds the tween handle, yet the update function is gone.
    EXPECT_FALSE(Held("f"));
}

TEST_F(TweenUtilsTest, OnCompleteRunsOnceAndTakesOverTheRelease) {
    host.DoString(R"(
    done = 0
    local f = function(v) record(v) end
    held.f = f
    local self = { name = "panel" }
    held.self = self
    t = TweenUtils.TweenFloat(0, 1, 0.5, f)
    TweenUtils.OnComplete(t, function(s) done = done + 1; who = s.name end, self)
  )");
    // The half-second tween ends on the second tick; the other two would expose a completion that
    // runs again.
    Frames(4, 0.25);
    EXPECT_EQ(Num("done"), 1);
    EXPECT_EQ(host.GetGlobal("who").AsString(), "panel");
    EXPECT_FALSE(Held("self"));
    // The replaced completion no longer releases the update function; it goes with the tween.
    EXPECT_TRUE(Held("f"));
    // The global `t` is the script's last reference to the handle, so the collections inside Held
    // can now take the tween and then `f`.
    host.DoString("t = nil");
    EXPECT_FALSE(Held("f"));
}

TEST_F(TweenUtilsTest, LoopsWithYoyoGoThereAndBack) {
    host.DoString(R"(
    t = TweenUtils.TweenFloat(0, 10, 1, record)
    TweenUtils.SetLoops(t, 2, true)
  )");
    Frames(4, 0.5);
    EXPECT_DOUBLE_EQ(Num("seen[1]"), 5);
    // The second step lands exactly on the turn and reports the end of the first pass, 10, before
    // the way back gives 5 and 0.
    EXPECT_DOUBLE_EQ(Num("seen[2]"), 10);
    EXPECT_DOUBLE_EQ(Num("seen[3]"), 5);
    EXPECT_DOUBLE_EQ(Num("seen[4]"), 0);
}

TEST_F(TweenUtilsTest, VectorsEaseDelayAndReachTheScriptAsVectors) {
    host.DoString(R"(
    t = TweenUtils.TweenVector2({ x = 0, y = 100 }, Vector2.New(10, 0), 1, record)
    TweenUtils.SetEase(t, Ease.InQuad)
    TweenUtils.SetDelay(t, 0.5)
    u = TweenUtils.TweenVector3({ x = 0, y = 0, z = 0 }, { x = 1, y = 2, z = 4 }, 1, function(v) last3 = v end)
  )");
    Frames(1, 0.5);  // the delay is just over: the start value
    // These values must be read before the next tick. A vector tween passes the same object at
    // every step, so `seen[1]` and `seen[2]` end up as one vector and `seen[1].x` would later read
    // 2.5.
    EXPECT_EQ(Num("#seen"), 1);
    EXPECT_DOUBLE_EQ(Num("seen[1].x"), 0);
    EXPECT_DOUBLE_EQ(Num("seen[1].y"), 100);
    Frames(1, 0.5);
    // One second minus the 0.5 delay is half of the duration, and InQuad squares it to 0.25: x is
    // 10 * 0.25, y is 100 - 100 * 0.25. The 3-D tween has no delay and is already at its end.
    EXPECT_DOUBLE_EQ(Num("seen[2].x"), 2.5);  // InQuad at half time
    EXPECT_DOUBLE_EQ(Num("seen[2].y"), 75);
    EXPECT_DOUBLE_EQ(Num("last3.z"), 4);
}

TEST_F(TweenUtilsTest, KillByTargetStopsTaggedTweensAndCountsThem) {
    host.DoString(R"(
    local owner = {}
    a = TweenUtils.TweenFloat(0, 10, 1, record)
    TweenUtils.SetTarget(a, owner)
    b = TweenUtils.TweenFloat(0, 10, 1, function(v) other = v end)
    TweenUtils.SetTarget(b, "hud")
    c = TweenUtils.TweenFloat(0, 10, 1, function() end)
    TweenUtils.OnComplete(c, function() cDone = true end)
    killOwner = function(complete) return DOTweenUtil.Kill(owner, complete) end
  )");
    Frames(1, 0.25);
    // `killOwner` closes over the local `owner`, which makes it the one way to pass that same
    // table again. The second call returns 0 because the first already removed `a`.
    EXPECT_EQ(Num("killOwner(false)"), 1);
    EXPECT_EQ(Num("killOwner(false)"), 0);
    EXPECT_EQ(Num("DOTweenUtil.Kill({}, false)"), 0);  // another table, not the target
    EXPECT_EQ(Num("DOTweenUtil.Kill('hud', true)"), 1);
    // Killing with `true` moves the tween to its end value first: `other` jumps from 2.5 to 10.
    EXPECT_DOUBLE_EQ(Num("other"), 10);
    Frames(1, 0.25);
    EXPECT_EQ(Num("#seen"), 1);  // `a` no longer updates
    // `a` and `b` are gone by now, so only `c` is counted, and completing it runs its completion
    // function.
    EXPECT_EQ(Num("DOTweenUtil.KillAll(true)"), 1);
    EXPECT_TRUE(host.GetGlobal("cDone").AsBool());
    EXPECT_EQ(vandra::tween::TweenManager::Of(rt).ActiveCount(), 0);
}

TEST_F(TweenUtilsTest, ScriptErrorsAreCaughtWhereTheHelpersCatchThem) {
    vandra::engine::LogCapture log;
    host.DoString(R"(
    floats = 0
    f = TweenUtils.TweenFloat(0, 1, 1, function() floats = floats + 1; error("float update broke") end)
    TweenUtils.OnComplete(f, function() error("completion broke") end)
    vec3s = 0
    v = TweenUtils.TweenVector3({ x = 0, y = 0, z = 0 }, { x = 1, y = 1, z = 1 }, 1,
                                function() vec3s = vec3s + 1; error("vector3 update broke") end)
  )");
    // Four quarter steps reach the end of the float tween, so its completion function also gets to
    // run and raise.
    Frames(4, 0.25);
    EXPECT_EQ(Num("floats"), 4);  // logged each time, the tween went on
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "float update broke"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "completion broke"));
    EXPECT_TRUE(Bool("f.isComplete"));
    // The 3-D update's error reaches the tween layer, which stops that tween.
    EXPECT_EQ(Num("vec3s"), 1);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "vector3 update broke"));
    EXPECT_FALSE(Bool("v.isActive"));
}

TEST_F(TweenUtilsTest, BadArgumentsAreScriptErrors) {
    const char* bad[] = {
        "TweenUtils.SetEase(nil, Ease.Linear)",
        "TweenUtils.SetEase(TweenUtils.TweenFloat(0, 1, 1, nil), 99)",
        "TweenUtils.TweenVector2({ x = 1 }, { x = 0, y = 0 }, 1, nil)",
        "TweenUtils.TweenVector3(5, { x = 0, y = 0, z = 0 }, 1, nil)",
    };
    // The check looks at the exception type and not at its message, so a new row should contain
    // just one mistake; the streamed code tells which row failed.
    for (const char* code : bad) EXPECT_THROW(host.DoString(code), vandra::script::Error) << code;
}

}  // namespace
