// Timers and interval events as scripts use them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/WallClock.h"
#include "timing/TimeManager.h"
#include "timing/TimerManager.h"
#include "timing/bindings.h"
#include "script/Host.h"

namespace {

using vandra::engine::kTicksPerMillisecond;

// Scripts and native timing code meet here: each test installs Lua callbacks through the bindings,
// moves time with Frame and then reads counters back from Lua. The two pointers are borrowed from
// the runtime, which owns the components.
class ScriptTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock goes in before either manager is made, so neither starts from real
        // time.
        rt.SetWallClock(clock);
        vandra::timing::registerTimingBindings(host);
        auto& game = rt.CreateObject("Game");
        events = &game.AddComponent<vandra::timing::TimeManager>();
        timers = &rt.CreateObject("GameManager").AddComponent<vandra::timing::TimerManager>();
        // A missing name in hits reads as 0, so counter can add to a name it has never seen. The
        // values in held are weak: an entry vanishes once nothing else refers to its function.
        host.DoString(R"(
      hits = setmetatable({}, { __index = function() return 0 end })
      function counter(name) return function() hits[name] = hits[name] + 1 end end
      held = setmetatable({}, { __mode = "v" })  -- sees whether native code let go
    )");
        // A frame of no length lets the components start without using up time, so the tests count
        // from zero.
        Frame(0);  // Start
    }

    // One frame `ms` milliseconds of wall clock (and game time) after the last.
    void Frame(int ms) {
        // The clock moves first, so that code run by the tick already sees the new time.
        clock->Advance(ms * kTicksPerMillisecond);
        rt.Tick(ms / 1000.0);
    }
    int Hits(const std::string& name) { return static_cast<int>(host.GetGlobal("hits." + name).AsNumber()); }
    bool Held(const std::string& name) {
        // Weak entries go only when the collector runs. The second pass takes objects whose
        // finalizers ran in the first.
        host.DoString("collectgarbage() collectgarbage()");
        return !host.GetGlobal("held." + name).isNil();
    }

    vandra::engine::Runtime rt;
    std::shared_ptr<vandra::engine::ManualWallClock> clock =
        std::make_shared<vandra::engine::ManualWallClock>(638'000'000'000'000'000);
    vandra::script::Host host;
    vandra::timing::TimeManager* events = nullptr;
    vandra::timing::TimerManager* timers = nullptr;
};

TEST_F(ScriptTimingTest, ScriptTimersRunAndReleaseTheirFunctions) {
    // The local once dies with the chunk, so from then on only the timer can keep its function
    // alive. loopKey is global because the callback looks it up when it runs, after the
    // assignment.
    host.DoString(R"(
    local t = Vandra.TimerManager.mInst
    immediate = t:DoOnce(0, counter("now"))
    local once = counter("once")
    held.once = once
    onceKey = t:DoFrameOnce(2, once)
    local n = 0
    loopKey = t:DoFrameLoop(1, function()
      n = n + 1
      hits.loop = n
      if n == 3 then t:ClearTimer(loopKey) end
    end)
  )");
    // A delay of 0 calls the function inside DoOnce and returns -1 instead of a key, so the count
    // is 1 before any frame.
    EXPECT_EQ(host.GetGlobal("immediate").AsNumber(), -1);
    EXPECT_EQ(Hits("now"), 1);
    EXPECT_TRUE(Held("once"));
    // The loop runs in steps 1, 2 and 3 and clears itself in the third. Steps 4 and 5 would show a
    // call too many.
    for (int i = 0; i < 5; ++i) Frame(20);
    EXPECT_EQ(Hits("once"), 1);
    EXPECT_EQ(Hits("loop"), 3);
    EXPECT_FALSE(Held("once"));  // the one-shot's record let go of the function
    EXPECT_EQ(timers->Count(), 0);
}

TEST_F(ScriptTimingTest, AScriptErrorInATimerIsLoggedAndTheStepGoesOn) {
    vandra::engine::LogCapture log;
    // Due timers run newest first, so the failing one goes before "older", whose count then proves
    // that the step went on.
    host.DoString(R"(
    local t = Vandra.TimerManager.mInst
    t:DoFrameOnce(1, counter("older"))
    t:DoFrameOnce(1, function() error("timer script broke") end)
  )");
    Frame(20);
    Frame(20);
    EXPECT_EQ(Hits("older"), 1);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "timer script broke"));
    EXPECT_EQ(timers->Count(), 0);
}

TEST_F(ScriptTimingTest, AddingAnExistingEventChangesNothing) {
    // Had the second call replaced anything, its interval of 0 would have run "second" in the
    // first frame.
    host.DoString(R"(
    local m = TimeManager.mInst
    m:AddTimeEvent("tick", 100, counter("first"), false)
    m:AddTimeEvent("tick", 0, counter("second"), true)
  )");
    for (int i = 0; i < 5; ++i) Frame(20);  // 100 ms
    EXPECT_EQ(Hits("first"), 1);
    EXPECT_EQ(Hits("second"), 0);
    EXPECT_TRUE(events->IsExistEventName("tick"));
    EXPECT_EQ(events->timeLib.Count(), 1u);
}

TEST_F(ScriptTimingTest, FirstCallsWithAndWithoutImmediateCall) {
    Frame(500);  // the manager has run for a while
    host.DoString(R"(
    local m = TimeManager.mInst
    m:AddTimeEvent("every", 0, counter("every"), false)
    m:AddTimeEvent("later", 100, counter("later"), false)
    m:AddTimeEvent("now", 100, counter("now"), true)
  )");
    // Manager time is now 520 ms. "now" is measured from 0 and is due, while "later" is measured
    // from its adding at 500 ms and has only 20 ms behind it.
    Frame(20);
    EXPECT_EQ(Hits("every"), 1);
    EXPECT_EQ(Hits("now"), 1);  // manager time is past 100 ms already
    EXPECT_EQ(Hits("later"), 0);
    for (int i = 0; i < 3; ++i) Frame(20);  // 80 ms after adding
    EXPECT_EQ(Hits("later"), 0);
    Frame(30);  // 110 ms: the first frame past the interval
    EXPECT_EQ(Hits("later"), 1);
    EXPECT_EQ(Hits("every"), 5);
    // The next interval counts from the frame that ran (20 ms after adding), not from 0.
    EXPECT_EQ(Hits("now"), 1);
}

TEST_F(ScriptTimingTest, RemovingTheRunningEventPassesOverTheNextOneInThatFrame) {
    host.DoString(R"(
    local m = TimeManager.mInst
    m:AddTimeEvent("a", 0, function() hits.a = hits.a + 1; m:RemoveTimeEvent("a") end, false)
    m:AddTimeEvent("b", 0, counter("b"), false)
    m:AddTimeEvent("c", 0, counter("c"), false)
    m:RemoveTimeEvent("no such event")
  )");
    // The pass runs a at index 0, and the removal shifts b to 0 and c to 1. Index 1 comes next, so
    // c runs and b waits for the next frame.
    Frame(20);
    EXPECT_EQ(Hits("a"), 1);
    EXPECT_EQ(Hits("b"), 0);  // moved into a's place during the pass
    EXPECT_EQ(Hits("c"), 1);
    Frame(20);
    EXPECT_EQ(Hits("a"), 1);
    EXPECT_EQ(Hits("b"), 1);
    EXPECT_EQ(Hits("c"), 2);
    EXPECT_FALSE(events->IsExistEventName("a"));
}

TEST_F(ScriptTimingTest, MovingTheClockStallsOrHurriesEvents) {
    host.DoString(R"(
    local m = TimeManager.mInst
    m:AddTimeEvent("slow", 1000, counter("slow"), false)
    m:AddTimeEvent("fast", 100, counter("fast"), false)
  )");
    Frame(100);
    EXPECT_EQ(Hits("fast"), 1);
    // The clock goes from 100 to -400 ms, and "fast" last ran at 100. Five frames bring it back to
    // 100 with nothing elapsed, and the sixth makes the interval full.
    clock->Advance(-500 * kTicksPerMillisecond);
    for (int i = 0; i < 5; ++i) Frame(100);  // back where the clock was: 100 ms
    EXPECT_EQ(Hits("fast"), 1);
    Frame(100);
    EXPECT_EQ(Hits("fast"), 2);
    clock->Advance(10'000 * kTicksPerMillisecond);
    // Game time stands still here, so the wall clock alone makes the events due. A jump of a
    // hundred intervals still gives "fast" one call, not a hundred.
    Frame(0);
    EXPECT_EQ(Hits("fast"), 3);
    EXPECT_EQ(Hits("slow"), 1);
}

TEST_F(ScriptTimingTest, AFailingEventIsLoggedAndKeepsItsPlace) {
    vandra::engine::LogCapture log;
    host.DoString(R"(
    local m = TimeManager.mInst
    m:AddTimeEvent("bad", 0, function() hits.bad = hits.bad + 1; error("event broke") end, false)
    m:AddTimeEvent("good", 0, counter("good"), false)
  )");
    Frame(20);
    Frame(20);
    // The count goes up before the error is raised, so 2 means the event was called again after
    // failing once.
    EXPECT_EQ(Hits("bad"), 2);
    EXPECT_EQ(Hits("good"), 2);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "event broke"));
    EXPECT_TRUE(events->IsExistEventName("bad"));
}

TEST_F(ScriptTimingTest, ScriptsReadAndWriteTheInstance) {
    host.DoString(R"(
    saved = TimeManager.mInst
    TimeManager.mInst = nil
    wasNil = TimeManager.mInst == nil
    TimeManager.mInst = saved
  )");
    EXPECT_TRUE(host.GetGlobal("wasNil").AsBool());
    // The script's write reaches the native static, and the saved value comes back as the same
    // pointer, not a copy.
    EXPECT_EQ(vandra::timing::TimeManager::mInst, events);
    host.DoString("ok = TimeManager.mInst:IsExistEventName('x')");
    EXPECT_FALSE(host.GetGlobal("ok").AsBool());
}

}  // namespace
