#pragma once

#include <functional>

#include "timing/TimerBaseInfo.h"

namespace vandra::timing {

// A timer that calls a shell callback.
class NativeTimerInfo final : public TimerBaseInfo {
public:
    NativeTimerInfo() : TimerBaseInfo(Kind::Native) {}

    void TimerUpdate() override {
        if (func) func();
    }
    void Clear() override { func = nullptr; }

    std::function<void()> func;
};

}  // namespace vandra::timing
