#pragma once

#include <functional>

#include "media/TimerBaseInfo.h"

namespace Vandra {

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

}  // namespace Vandra
