#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/WallClock.h"
#include "timing/TimerManager.h"

namespace {

using vandra::engine::kTicksPerMillisecond;
using vandra::timing::TimerManager;

constexpr int64_t kStartTicks = 638'000'000'000'000'000;  // some day in 2022

// A runtime whose fixed step is 20 ms and whose wall clock moves 20 ms per frame.
class TimerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt.SetWallClock(clock);
        timers = &rt.CreateObject("GameManager").AddComponent<TimerManager>();
    }

    // Runs `n` frames of one fixed step each; returns the step numbers of the last frame.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(20 * kTicksPerMillisecond);
            rt.Tick(0.02);
        }
    }
    int64_t Step() const { return timers->CurrentFrame(); }
    // A callback that records the step in which it ran under `name`.
    std::function<void()> Record(int name) {
        return [this, name] { runs.push_back({name, Step()}); };
    }
    std::vector<int64_t> StepsOf(int name) const {
        std::vector<int64_t> out;
        for (auto [n, s] : runs)
            if (n == name) out.push_back(s);
        return out;
    }

    vandra::engine::Runtime rt;
    std::shared_ptr<vandra::engine::ManualWallClock> clock =
        std::make_shared<vandra::engine::ManualWallClock>(kStartTicks);
    TimerManager* timers = nullptr;
    std::vector<std::pair<int, int64_t>> runs;
};

TEST_F(TimerManagerTest, NonPositiveDelaysRunAtOnceAndMakeNoTimer) {
    int calls = 0;
    EXPECT_EQ(timers->DoOnce(0, [&] { ++calls; }), -1);
    EXPECT_EQ(timers->DoLoop(-5, [&] { ++calls; }), -1);
    EXPECT_EQ(timers->DoFrameOnce(0, [&] { ++calls; }), -1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(timers->Count(), 0);
    timers->ClearTimer(-1);
    Steps(3);
    EXPECT_EQ(calls, 3);
    // Keys start at 1 and were not used up by the immediate calls.
    EXPECT_EQ(timers->DoOnce(10, [] {}), 1);
}

TEST_F(TimerManagerTest, HugeDelaysStayPendingWithoutOverflow) {
    int calls = 0;
    timers->DoOnce(INT64_MAX, [&] { ++calls; });
    timers->DoFrameLoop(INT64_MAX, [&] { ++calls; });
    clock->Advance(10LL * 365 * 24 * 3600 * vandra::engine::kTicksPerSecond);  // ten years later
    Steps(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timers->Count(), 2);
}

TEST_F(TimerManagerTest, StepCountedTimers) {
    timers->DoFrameOnce(1, Record(1));
    timers->DoFrameLoop(2, Record(2));
    Steps(7);
    EXPECT_EQ(StepsOf(1), (std::vector<int64_t>{1}));
    EXPECT_EQ(StepsOf(2), (std::vector<int64_t>{2, 4, 6}));
    EXPECT_EQ(timers->Count(), 1);
}

TEST_F(TimerManagerTest, RepeatingTimersKeepTheirScheduleAndRunAtMostOncePerStep) {
    timers->DoLoop(100, Record(1));  // every fifth 20 ms step
    timers->DoLoop(5, Record(2));    // shorter than a step: once per step, never more
    Steps(100);
    std::vector<int64_t> fifth;
    for (int64_t s = 5; s <= 100; s += 5) fifth.push_back(s);
    EXPECT_EQ(StepsOf(1), fifth);
    EXPECT_EQ(StepsOf(2).size(), 100u);
}

TEST_F(TimerManagerTest, DueTimersRunNewestFirst) {
    timers->DoOnce(40, Record(1));
    timers->DoOnce(40, Record(2));
    timers->DoFrameOnce(2, Record(3));
    Steps(2);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 3);
    EXPECT_EQ(runs[1].first, 2);
    EXPECT_EQ(runs[2].first, 1);
}

TEST_F(TimerManagerTest, ClearingInsideCallbacks) {
    int self = 0;
    int selfKey = timers->DoFrameLoop(1, [&] {
        ++self;
        timers->ClearTimer(selfKey);
    });
    // The older timer is due in the same step as the newer one that clears it.
    int victimKey = timers->DoFrameOnce(3, Record(1));
    timers->DoFrameOnce(3, [&] { timers->ClearTimer(victimKey); });
    Steps(5);
    EXPECT_EQ(self, 1);
    EXPECT_TRUE(StepsOf(1).empty());
    EXPECT_EQ(timers->Count(), 0);
}

TEST_F(TimerManagerTest, ClearingARunOutTimerLeavesTheOthersAlone) {
    int once = timers->DoFrameOnce(1, [] {});
    Steps(1);
    int next = timers->DoFrameLoop(1, Record(1));  // reuses the pooled record
    timers->ClearTimer(once);
    timers->ClearTimer(once);
    Steps(2);
    EXPECT_EQ(StepsOf(1).size(), 2u);
    EXPECT_TRUE(timers->IsRunning(next));
    EXPECT_GT(next, once);  // keys are never reused
}

TEST_F(TimerManagerTest, ACallbackThatClearsItselfAndStartsAnotherKeepsRunningIntact) {
    // The cleared record must not be handed to the new timer while its callback still runs.
    std::vector<int> seen;
    int key = 0;
    key = timers->DoFrameOnce(1, [&, marker = std::make_shared<int>(7)] {
        timers->ClearTimer(key);
        timers->DoFrameOnce(1, Record(2));
        seen.push_back(*marker);  // the lambda's captures are still alive here
    });
    Steps(2);
    EXPECT_EQ(seen, std::vector<int>{7});
    EXPECT_EQ(StepsOf(2), (std::vector<int64_t>{2}));
}

TEST_F(TimerManagerTest, TimeIsMeasuredFromTheLastFixedStep) {
    Steps(1);
    clock->Advance(15 * kTicksPerMillisecond);  // time passes between steps
    timers->DoOnce(20, Record(1));
    Steps(1);  // clock is 35 ms past the last step, but only 20 ms counted from it
    EXPECT_EQ(StepsOf(1), (std::vector<int64_t>{2}));
}

TEST_F(TimerManagerTest, MovingTheClockForwardMakesTimersDueAndRepeatsCatchUpOncePerStep) {
    timers->DoOnce(1000, Record(1));
    timers->DoLoop(100, Record(2));
    Steps(1);
    clock->Advance(1000 * kTicksPerMillisecond);  // the device clock jumps a second ahead
    Steps(1);
    EXPECT_EQ(StepsOf(1), (std::vector<int64_t>{2}));
    // The loop is ten intervals behind: it runs in every step until it catches up.
    Steps(12);
    const auto loop = StepsOf(2);
    // Due at 100, 200, ... ms of its schedule; the clock reads 1040 ms at step 2 and gains
    // 20 ms a step, so it runs in steps 2 to 13 and is back on schedule from there.
    std::vector<int64_t> expected;
    for (int64_t s = 2; s <= 13; ++s) expected.push_back(s);
    EXPECT_EQ(loop, expected);
}

TEST_F(TimerManagerTest, MovingTheClockBackDelaysTimersByTheSameAmount) {
    timers->DoOnce(100, Record(1));
    Steps(1);
    clock->Advance(-200 * kTicksPerMillisecond);
    Steps(13);
    EXPECT_TRUE(StepsOf(1).empty());
    Steps(1);  // due in step 5 before; ten steps (200 ms) later now
    EXPECT_EQ(StepsOf(1), (std::vector<int64_t>{15}));
}

TEST_F(TimerManagerTest, AFailingCallbackIsLoggedAndStillCountsAsRun) {
    vandra::engine::LogCapture log;
    int other = 0;
    timers->DoFrameOnce(1, [&] { ++other; });
    timers->DoFrameOnce(1, [] { throw std::runtime_error("boom"); });
    Steps(3);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "boom"));
    EXPECT_EQ(timers->Count(), 0);  // the one-shot did not stay behind to fail again
}

TEST_F(TimerManagerTest, ManyTimersStartAndClearInAnyOrder) {
    std::vector<int> keys;
    int fired = 0;
    for (int i = 0; i < 1000; ++i) keys.push_back(timers->DoFrameOnce(1 + i % 3, [&] { ++fired; }));
    for (size_t i = 0; i < keys.size(); i += 2) timers->ClearTimer(keys[i]);
    EXPECT_EQ(timers->Count(), 500);
    for (size_t i = 1; i < keys.size(); i += 2) EXPECT_TRUE(timers->IsRunning(keys[i]));
    Steps(3);
    EXPECT_EQ(fired, 500);
    EXPECT_EQ(timers->Count(), 0);
}

}  // namespace
