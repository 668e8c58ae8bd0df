// Script-visible timing services: the framework's timer manager and the interval events.
#include "media/bindings.h"

#include "media/TimeManager.h"
#include "media/TimerManager.h"
#include "script/Bind.h"

namespace shell {

void registerMediaBindings(script::Host& host) {
  using Vandra::TimerManager;
  host.Class<TimerManager>("Vandra.TimerManager")
      .Method("DoOnce", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoOnce(delay, std::move(f)); })
      .Method("DoLoop", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoLoop(delay, std::move(f)); })
      .Method("DoFrameOnce", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoFrameOnce(delay, std::move(f)); })
      .Method("DoFrameLoop", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoFrameLoop(delay, std::move(f)); })
      .Method("ClearTimer", &TimerManager::ClearTimer)
      .StaticProperty("mInst", [] { return TimerManager::mInst; });

  host.Class<TimeManager>("TimeManager")
      .Method("AddTimeEvent", &TimeManager::AddTimeEvent)
      .Method("RemoveTimeEvent", &TimeManager::RemoveTimeEvent)
      .Method("IsExistEventName", &TimeManager::IsExistEventName)
      .StaticProperty("mInst", [] { return TimeManager::mInst; },
                      [](TimeManager* inst) { TimeManager::mInst = inst; });
}

}  // namespace shell
