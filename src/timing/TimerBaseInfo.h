#pragma once

#include <cstdint>

namespace vandra::timing {

// One timer: its key, whether it repeats, whether it counts fixed steps or wall-clock
// ticks, when it is next due and its interval (both in that unit).
class TimerBaseInfo {
public:
    enum class Kind { Lua, Native };

    explicit TimerBaseInfo(Kind kind) : kind_(kind) {}
    virtual ~TimerBaseInfo() = default;
    TimerBaseInfo(const TimerBaseInfo&) = delete;
    TimerBaseInfo& operator=(const TimerBaseInfo&) = delete;

    // Runs the callback.
    virtual void TimerUpdate() = 0;
    // Drops the callback.
    virtual void Clear() {}

    Kind kind() const { return kind_; }

    int key = 0;
    bool repeat = false;
    bool useFrame = false;
    int64_t exeTime = 0;
    int64_t delay = 0;

private:
    Kind kind_;
};

}  // namespace vandra::timing
