#pragma once

#include "timing/TimerBaseInfo.h"
#include "script/Function.h"

namespace vandra::timing {

// A timer that calls a script function with no arguments.
class LuaTimerInfo final : public TimerBaseInfo {
public:
    LuaTimerInfo() : TimerBaseInfo(Kind::Lua) {}

    void TimerUpdate() override {
        if (func) func.Run();
    }
    void Clear() override { func = script::Function(); }

    script::Function func;
};

}  // namespace vandra::timing
