// What per-frame script callbacks of tweens receive, and what they cost the Lua stack.
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "script/Bind.h"
#include "uibridge/bindings.h"

namespace {

// Lua compares table keys by identity, so the number of keys in `objects` is the number of
// distinct vector objects handed over. The table holds them strongly, which keeps a collected
// object from being replaced by a new one and miscounted. Four ticks of 0.25 cover the one-second
// tween, so `xs` becomes 2.5, 5, 7.5, 10.
TEST(TweenCallbackTest, AVectorTweenHandsItsFunctionOneVectorObjectWithTheCurrentValue) {
    vandra::engine::Runtime rt;
    vandra::script::Host host;
    vandra::uibridge::registerUibridgeBindings(host);
    host.DoString(R"(
    objects, xs = {}, {}
    TweenUtils.TweenVector2({ x = 0, y = 0 }, { x = 10, y = 0 }, 1, function(v)
      objects[v] = true
      xs[#xs + 1] = v.x
    end)
    numbers = {}
    TweenUtils.TweenFloat(0, 1, 1, function(v) numbers[#numbers + 1] = type(v) end)
  )");
    // The baseline is taken after the setup chunk and before the ticks, so a single value left
    // behind by an update call would show as a difference.
    const int top = lua_gettop(host.L());
    for (int i = 0; i < 4; ++i) rt.Tick(0.25);
    EXPECT_EQ(lua_gettop(host.L()), top);
    host.DoString("n = 0 for _ in pairs(objects) do n = n + 1 end last = xs[#xs] count = #xs kind = numbers[1]");
    EXPECT_EQ(host.GetGlobal("n").AsNumber(), 1);  // one object for every step
    EXPECT_EQ(host.GetGlobal("count").AsNumber(), 4);
    EXPECT_FLOAT_EQ(static_cast<float>(host.GetGlobal("last").AsNumber()), 10);
    EXPECT_EQ(host.GetGlobal("kind").AsString(), "number");
}

TEST(TweenCallbackTest, FailingUpdatesInOneStepLeaveTheStackAndTheOtherTweensAlone) {
    vandra::engine::Runtime rt;
    vandra::script::Host host;
    vandra::uibridge::registerUibridgeBindings(host);
    host.DoString(R"(
    ok = 0
    for i = 1, 10 do
      TweenUtils.TweenFloat(0, 1, 1, function(v) if i % 2 == 0 then error("bad " .. i) end ok = ok + 1 end)
    end
  )");
    const int top = lua_gettop(host.L());
    // One tick calls each of the ten updates once. Even `i` raises before reaching `ok = ok + 1`,
    // so only 1, 3, 5, 7 and 9 count, giving 5.
    rt.Tick(0.1);
    EXPECT_EQ(lua_gettop(host.L()), top);
    EXPECT_EQ(host.GetGlobal("ok").AsNumber(), 5);
}

// An update that completes tweens from inside the step runs their last updates from a deeper
// frame than the step's own: before and after it in the list, and itself.
TEST(TweenCallbackTest, UpdatesThatCompleteTweensFromInsideTheStepKeepEveryCallInItsPlace) {
    vandra::engine::Runtime rt;
    vandra::script::Host host;
    vandra::uibridge::registerUibridgeBindings(host);
    // `killer` records its name before it kills anything, so its entry precedes the ones its kills
    // cause.
    host.DoString(R"(
    seen = {}
    local function record(name) return function(v) seen[#seen + 1] = name .. "=" .. v end end
    before = TweenUtils.TweenFloat(0, 10, 1, record("before"))
    TweenUtils.SetTarget(before, "before")
    killer = TweenUtils.TweenFloat(0, 1, 1, function(v)
      seen[#seen + 1] = "killer"
      DOTweenUtil.Kill("before", true)
      DOTweenUtil.Kill("after", true)
      DOTweenUtil.Kill("killer", true)
    end)
    TweenUtils.SetTarget(killer, "killer")
    after = TweenUtils.TweenFloat(0, 10, 1, record("after"))
    TweenUtils.SetTarget(after, "after")
    TweenUtils.OnComplete(after, function() seen[#seen + 1] = "after done" end)
    last = TweenUtils.TweenFloat(0, 10, 1, record("last"))
  )");
    const int top = lua_gettop(host.L());
    rt.Tick(0.5);
    EXPECT_EQ(lua_gettop(host.L()), top);
    host.DoString("text = table.concat(seen, ' ')");
    // At half time `before` reports 5. The kills then complete `before` at 10, complete `after` at
    // 10 before its own turn and run its completion, and finally re-enter `killer` for its last
    // update, hence the second "killer". `last` still gets its ordinary 5.
    EXPECT_EQ(host.GetGlobal("text").AsString(), "before=5 killer before=10 after=10 after done killer last=5");
    rt.Tick(0.25);
    // The first tick left seven entries, so joining from index 8 shows only the second tick. Any
    // update from a completed tween would appear beside `last`, which is at 0.75 of 10.
    host.DoString("text = table.concat(seen, ' ', 8)");
    EXPECT_EQ(host.GetGlobal("text").AsString(), "last=7.5");
    EXPECT_EQ(lua_gettop(host.L()), top);
}

}  // namespace

namespace {

// A vector-like table whose __index raises used to unwind through the bound call unprotected.
TEST(TweenCallbackTest, AStrictVectorTableGivesItsOwnMessage) {
    vandra::engine::Runtime rt;
    vandra::script::Host host;
    vandra::uibridge::registerUibridgeBindings(host);
    const int top = lua_gettop(host.L());
    host.DoString(R"(
    strict = setmetatable({ x = 1 }, { __index = function(_, k) error("strict vector has no " .. k) end })
    ok, err = pcall(TweenUtils.TweenVector2, strict, { x = 1, y = 1 }, 1, function() end)
  )");
    EXPECT_FALSE(host.GetGlobal("ok").AsBool());
    // `error` puts the chunk position in front of a string message, so the test searches for the
    // text instead of comparing the whole string.
    EXPECT_NE(host.GetGlobal("err").AsString().find("strict vector has no y"), std::string::npos)
        << host.GetGlobal("err").AsString();
    EXPECT_EQ(lua_gettop(host.L()), top);
}

}  // namespace
