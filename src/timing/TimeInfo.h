#pragma once

#include <cstdint>

#include "script/Function.h"

namespace vandra::timing {

// One named interval event: its interval in milliseconds, the manager time of its last
// call (or its start point) and the script function it calls.
class TimeInfo {
public:
    TimeInfo(int delay, int64_t time, script::Function luaFun) : delay(delay), time(time), luaFun(std::move(luaFun)) {}

    // Calls the function when at least `delay` milliseconds have passed since `time`,
    // then takes `now` as the new last call.
    void UpdateTime(int64_t now);

    int delay;
    int64_t time;
    script::Function luaFun;
};

}  // namespace vandra::timing
