// Script-visible timing services: the framework's timer manager and the interval events.
#include "timing/bindings.h"

#include "script/Bind.h"
#include "timing/TimeManager.h"
#include "timing/TimerManager.h"

namespace vandra::timing {

void registerTimingBindings(script::Host& host) {
  host.Class<TimerManager>("Vandra.TimerManager", "Timers on the fixed step; the one instance is mInst.")
      .Method("DoOnce", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoOnce(delay, std::move(f)); })
      .Doc("runs f once after `delay` milliseconds (at once, returning -1, when delay <= 0); returns the timer key")
      .Method("DoLoop", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoLoop(delay, std::move(f)); })
      .Doc("runs f every `delay` milliseconds until cleared; returns the timer key")
      .Method("DoFrameOnce", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoFrameOnce(delay, std::move(f)); })
      .Doc("runs f once after `delay` fixed steps (0.02 s each by default); returns the timer key")
      .Method("DoFrameLoop", [](TimerManager& t, int64_t delay, script::Function f) { return t.DoFrameLoop(delay, std::move(f)); })
      .Doc("runs f every `delay` fixed steps until cleared; returns the timer key")
      .Method("ClearTimer", &TimerManager::ClearTimer)
      .Doc("stops the timer of that key; an unknown or finished key does nothing")
      .StaticProperty("mInst", [] { return TimerManager::mInst.get(); });

  host.Class<TimeManager>("TimeManager")
      .Method("AddTimeEvent", &TimeManager::AddTimeEvent)
      .Doc("AddTimeEvent(name, delay, f, callImmediately): calls f at most once a frame, every `delay` "
           "milliseconds; a name already in use keeps its event")
      .Method("RemoveTimeEvent", &TimeManager::RemoveTimeEvent)
      .Doc("removes the event of that name")
      .Method("IsExistEventName", &TimeManager::IsExistEventName)
      .Doc("whether an event of that name exists")
      .StaticProperty("mInst", [] { return TimeManager::mInst.get(); },
                      [](TimeManager* inst) { TimeManager::mInst = inst; });
}

}  // namespace vandra::timing
