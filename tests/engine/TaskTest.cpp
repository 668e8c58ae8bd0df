#include <gtest/gtest.h>

#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"

using namespace vandra::engine;

namespace {

struct Host : Component {};

struct Flag {
    bool* destroyed;
    ~Flag() { *destroyed = true; }
};

class TaskTest : public ::testing::Test {
protected:
    Runtime rt;
    // rt must stay declared above this member: members are initialised in declaration order, and
    // this initialiser already uses it.
    Host& owner = rt.CreateObject("o").AddComponent<Host>();
    std::vector<int64_t> resumedAt;  // frame numbers

    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) rt.Tick(dt);
    }
};

}  // namespace

TEST_F(TaskTest, TimedWaitsUseGameOrRealTime) {
    auto game = [&]() -> Task {
        co_await WaitSeconds{0.25};
        resumedAt.push_back(rt.GetTime().frameCount);
    };
    auto real = [&]() -> Task {
        co_await WaitRealtime{0.25};
        resumedAt.push_back(100 + rt.GetTime().frameCount);
    };
    rt.GetTime().timeScale = 0.5;
    owner.StartCoroutine(game());
    owner.StartCoroutine(real());
    // At half speed each frame adds 0.125 s of real and 0.0625 s of game time. Both are exact in
    // binary, so rounding cannot shift a wake-up by a frame.
    Frames(6, 0.125);
    // Real time reaches 0.25 in frame 2; game time (half speed) in frame 4.
    EXPECT_EQ(resumedAt, (std::vector<int64_t>{102, 4}));
    EXPECT_EQ(rt.TaskCount(), 0u);
}

TEST_F(TaskTest, AwaitingATaskStartsItAndResumesInTheFrameItEnds) {
    auto child = [&]() -> Task {
        resumedAt.push_back(-rt.GetTime().frameCount);  // starts at once
        co_await NextFrame{};
        co_await NextFrame{};
    };
    auto parent = [&]() -> Task {
        co_await child();
        resumedAt.push_back(rt.GetTime().frameCount);
        co_await child();  // a second child, again started at once
        resumedAt.push_back(rt.GetTime().frameCount);
    };
    rt.Tick(0.1);  // frame 1
    owner.StartCoroutine(parent());
    Frames(6);
    // Child starts are negative, parent resumptions positive. The first child starts in frame 1
    // and waits through frames 2 and 3; the parent goes on in frame 3 and starts the second, which
    // ends in frame 5.
    EXPECT_EQ(resumedAt, (std::vector<int64_t>{-1, 3, -3, 5}));
}

TEST_F(TaskTest, ErrorsInAChildReachTheAwaitingTask) {
    bool caught = false;
    auto failing = []() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("child failed");
    };
    auto parent = [&]() -> Task {
        try {
            co_await failing();
        } catch (const std::exception& e) {
            caught = std::string(e.what()) == "child failed";
        }
    };
    owner.StartCoroutine(parent());
    Frames(2);
    EXPECT_TRUE(caught);
}

TEST_F(TaskTest, AnUncaughtErrorIsLoggedAndEndsOnlyThatTask) {
    LogCapture log;
    int other = 0;
    auto failing = []() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("task boom");
    };
    auto counting = [&]() -> Task {
        for (;;) {
            ++other;
            co_await NextFrame{};
        }
    };
    owner.StartCoroutine(failing());
    owner.StartCoroutine(counting());
    Frames(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "task boom"));
    // Once inside StartCoroutine and once in each of the 3 frames, the error in the other task
    // notwithstanding.
    EXPECT_EQ(other, 4);
    EXPECT_EQ(rt.TaskCount(), 1u);
}

TEST_F(TaskTest, TasksStopWithTheirOwnerAndCanStopThemselves) {
    bool destroyed = false, selfStopped = false;
    // Coroutine lambdas must outlive their tasks: their captures live in the lambda.
    auto forever = [&]() -> Task {
        Flag f{&destroyed};
        for (;;) co_await NextFrame{};
    };
    auto stopper = [&]() -> Task {
        Flag f{&selfStopped};
        co_await NextFrame{};
        // The body still runs on to its next co_await; it is from there that it must not come
        // back.
        owner.StopAllCoroutines();  // stops this very task too
        co_await NextFrame{};
        ADD_FAILURE() << "resumed after being stopped";
    };
    owner.StartCoroutine(forever());
    owner.StartCoroutine(stopper());
    Frames(3);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(selfStopped);
    EXPECT_EQ(rt.TaskCount(), 0u);

    destroyed = false;
    auto waiting = [&]() -> Task {
        Flag f{&destroyed};
        for (;;) co_await WaitUntil{[] { return false; }};
    };
    owner.StartCoroutine(waiting());
    rt.Destroy(owner);
    // The flag is read only after a tick, in which the destroyed owner's tasks are released.
    rt.Tick(0.1);
    EXPECT_TRUE(destroyed);
}
