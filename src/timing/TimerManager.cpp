#include "timing/TimerManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/WallClock.h"

namespace vandra::timing {

TimerManager::TimerManager() = default;

TimerManager::~TimerManager() = default;

void TimerManager::Awake() {
    mInst = this;
    // Timers made before the first frame are measured from here.
    _currentTick = Now();
    _currentFrame = 0;
}

// The runtime runs a frame's fixed steps before the Start pass, so a step may already
// have counted; only an untouched manager takes the clock again.
void TimerManager::Start() {
    if (_currentFrame == 0) _currentTick = Now();
}

int64_t TimerManager::Now() const { return runtime().GetWallClock().NowTicks(); }

int TimerManager::DoOnce(int64_t delay, script::Function f) { return Create(false, false, delay, std::move(f)); }
int TimerManager::DoLoop(int64_t delay, script::Function f) { return Create(false, true, delay, std::move(f)); }
int TimerManager::DoFrameOnce(int64_t delay, script::Function f) { return Create(true, false, delay, std::move(f)); }
int TimerManager::DoFrameLoop(int64_t delay, script::Function f) { return Create(true, true, delay, std::move(f)); }
int TimerManager::DoOnce(int64_t delay, std::function<void()> f) { return Create(false, false, delay, std::move(f)); }
int TimerManager::DoLoop(int64_t delay, std::function<void()> f) { return Create(false, true, delay, std::move(f)); }
int TimerManager::DoFrameOnce(int64_t delay, std::function<void()> f) {
    return Create(true, false, delay, std::move(f));
}
int TimerManager::DoFrameLoop(int64_t delay, std::function<void()> f) {
    return Create(true, true, delay, std::move(f));
}

int TimerManager::Create(bool useFrame, bool repeat, int64_t delay, script::Function f) {
    if (delay <= 0) {
        if (f) f.Run();
        return -1;
    }
    return Start(_luaTimerPool, useFrame, repeat, delay, std::move(f));
}

int TimerManager::Create(bool useFrame, bool repeat, int64_t delay, std::function<void()> f) {
    if (delay <= 0) {
        if (f) f();
        return -1;
    }
    return Start(_nativeTimerPool, useFrame, repeat, delay, std::move(f));
}

template <class Info>
Info* TimerManager::Take(std::vector<Info*>& pool) {
    if (!pool.empty()) {
        Info* info = pool.back();
        pool.pop_back();
        return info;
    }
    auto made = std::make_unique<Info>();
    Info* info = made.get();
    records_.push_back(std::move(made));
    return info;
}

namespace {
// Delays beyond these never come due in practice; capping them keeps the due times
// (clock + delay, step + delay) from overflowing.
constexpr int64_t kMaxDelayMilliseconds = int64_t{1} << 40;  // about 35 years
constexpr int64_t kMaxDelaySteps = int64_t{1} << 50;
}  // namespace

template <class Info, class Fn>
int TimerManager::Start(std::vector<Info*>& pool, bool useFrame, bool repeat, int64_t delay, Fn&& f) {
    Info* info = Take(pool);
    info->func = std::forward<Fn>(f);
    info->useFrame = useFrame;
    info->repeat = repeat;
    if (useFrame) {
        info->delay = std::min(delay, kMaxDelaySteps);
        info->exeTime = _currentFrame + delay;
    } else {
        info->delay = std::min(delay, kMaxDelayMilliseconds) * engine::kTicksPerMillisecond;
        info->exeTime = _currentTick + info->delay;
    }
    info->key = ++_key;
    _runTimers.Insert(info->key, info);
    ++_count;
    return info->key;
}

void TimerManager::ClearTimer(int key) {
    TimerBaseInfo* info = _runTimers.Remove(key);
    if (info == nullptr) return;
    --_count;
    if (info == running_) {
        runningCleared_ = true;
        return;
    }
    Release(info);
}

void TimerManager::Release(TimerBaseInfo* info) {
    info->Clear();
    if (info->kind() == TimerBaseInfo::Kind::Lua)
        _luaTimerPool.push_back(static_cast<LuaTimerInfo*>(info));
    else
        _nativeTimerPool.push_back(static_cast<NativeTimerInfo*>(info));
}

void TimerManager::FixedUpdate() {
    _currentTick = Now();
    ++_currentFrame;
    if (_count == 0) return;
    RunDue();
}

void TimerManager::RunDue() {
    // The timers that exist now, newest first; those made during the walk wait for the next step.
    script::CallBatch batch;  // one error handler for every script callback of the step
    _runTimers.BeginWalk();
    for (size_t slot = _runTimers.SlotCount(); slot-- > 0;) {
        TimerBaseInfo* info = _runTimers.InfoAt(slot);
        if (info == nullptr) continue;
        const int64_t now = info->useFrame ? _currentFrame : _currentTick;
        if (now < info->exeTime) continue;

        running_ = info;
        runningCleared_ = false;
        try {
            // A script timer is called straight under the step's handler.
            if (info->kind() == TimerBaseInfo::Kind::Lua)
                batch.Run(static_cast<LuaTimerInfo*>(info)->func);
            else
                info->TimerUpdate();
        } catch (const std::exception& e) {
            engine::Log::Error("timer " + std::to_string(info->key) + " failed: " + e.what());
        } catch (...) {
            engine::Log::Error("timer " + std::to_string(info->key) + " failed");
        }
        running_ = nullptr;

        if (runningCleared_) {
            Release(info);
        } else if (info->repeat) {
            info->exeTime += info->delay;
        } else {
            ClearTimer(info->key);
        }
    }
    _runTimers.EndWalk();
}

}  // namespace vandra::timing
