#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "timing/LuaTimerInfo.h"
#include "timing/NativeTimerInfo.h"
#include "timing/RunningTimers.h"

namespace vandra::timing {

// One-shot and repeating timers for scripts and shell code, identified by integer keys.
// A timer counts milliseconds of the wall clock or fixed steps of the engine, and is run
// by the fixed step: at most once per step, newest timer first. Records are pooled, so
// starting and clearing timers allocates nothing once the pools hold enough records.
class TimerManager : public engine::Component {
public:
    static inline engine::Instance<TimerManager> mInst;

    TimerManager();
    ~TimerManager() override;

    // Each returns the timer's key, or -1 when `delay` <= 0 and `f` ran at once.
    int DoOnce(int64_t delay, script::Function f);
    int DoLoop(int64_t delay, script::Function f);
    int DoFrameOnce(int64_t delay, script::Function f);
    int DoFrameLoop(int64_t delay, script::Function f);
    int DoOnce(int64_t delay, std::function<void()> f);
    int DoLoop(int64_t delay, std::function<void()> f);
    int DoFrameOnce(int64_t delay, std::function<void()> f);
    int DoFrameLoop(int64_t delay, std::function<void()> f);

    // `delay` in milliseconds (time-based) or fixed steps (`useFrame`).
    int Create(bool useFrame, bool repeat, int64_t delay, script::Function f);
    int Create(bool useFrame, bool repeat, int64_t delay, std::function<void()> f);

    // Stops a timer; a key that is not running does nothing.
    void ClearTimer(int key);

    int Count() const { return _count; }
    bool IsRunning(int key) const { return _runTimers.Find(key) != nullptr; }
    int64_t CurrentFrame() const { return _currentFrame; }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    template <class Info, class Fn>
    int Start(std::vector<Info*>& pool, bool useFrame, bool repeat, int64_t delay, Fn&& f);
    template <class Info>
    Info* Take(std::vector<Info*>& pool);
    void Release(TimerBaseInfo* info);
    void RunDue();
    int64_t Now() const;

    std::vector<LuaTimerInfo*> _luaTimerPool;
    std::vector<NativeTimerInfo*> _nativeTimerPool;
    RunningTimers _runTimers;
    int64_t _currentTick = 0;
    int64_t _currentFrame = 0;
    int _count = 0;
    int _key = 0;

    // Every record ever made; the pools and the running table point into these.
    std::vector<std::unique_ptr<TimerBaseInfo>> records_;
    // The record whose callback is running: when it is cleared meanwhile it goes back
    // to its pool only after the callback returns, so it cannot be reused under itself.
    TimerBaseInfo* running_ = nullptr;
    bool runningCleared_ = false;
};

}  // namespace vandra::timing
