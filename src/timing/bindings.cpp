// Script-visible timing services: the framework's timer manager and the interval events.
#include "timing/bindings.h"

#include "script/Bind.h"
#include "timing/TimeManager.h"
#include "timing/TimerManager.h"

namespace vandra::timing {

// Both managers are exposed through a getter that reads mInst on each access, so scripts see nil
// until Awake has set it. Only TimeManager also has a setter.
void registerTimingBindings(script::Host& host) {
    // The unit depends on the method chosen: at the default step, a delay of 50 means one second
    // of game time for DoFrameOnce but 50 ms of clock time for DoOnce.
    host.Section("Timers and time",
                 "Delays and repeats. TimerManager counts milliseconds of the device clock or the "
                 "engine's fixed steps (0.02 s of game time each by default) and names each timer by an integer key; "
                 "TimeManager runs named events on its own millisecond clock. Callbacks run on the main thread.");
    // The four Do methods are overloaded for script functions and native callbacks, so a bare
    // member pointer would be ambiguous; the lambdas pick the script overload. ClearTimer has no
    // overload and binds directly. Keys start at 1, so passing it the -1 of a call that ran at
    // once stops nothing.
    host.Class<TimerManager>("Vandra.TimerManager",
                             "One-shot and repeating timers, each named by an integer key; the one "
                             "instance is mInst.")
        .Method("DoOnce",
                [](TimerManager& t, int64_t delay, script::Function f) { return t.DoOnce(delay, std::move(f)); })
        .Params("delay, f")
        .Doc("runs f once after `delay` milliseconds (at once, returning -1, when delay <= 0); returns the timer key")
        .Method("DoLoop",
                [](TimerManager& t, int64_t delay, script::Function f) { return t.DoLoop(delay, std::move(f)); })
        .Params("delay, f")
        .Doc("runs f every `delay` milliseconds until cleared; returns the timer key")
        .Method("DoFrameOnce",
                [](TimerManager& t, int64_t delay, script::Function f) { return t.DoFrameOnce(delay, std::move(f)); })
        .Params("delay, f")
        .Doc("runs f once after `delay` fixed steps (0.02 s each by default); returns the timer key")
        .Method("DoFrameLoop",
                [](TimerManager& t, int64_t delay, script::Function f) { return t.DoFrameLoop(delay, std::move(f)); })
        .Params("delay, f")
        .Doc("runs f every `delay` fixed steps until cleared; returns the timer key")
        .Method("ClearTimer", &TimerManager::ClearTimer)
        .Params("key")
        .Doc("stops the timer of that key; an unknown or finished key does nothing")
        .StaticProperty("mInst", [] { return TimerManager::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)");

    // Late frames push the schedule back: with a delay of 100 and updates at 60 and 120 ms after
    // the start point, f runs at 120 and is next due at 220, not 200. AddTimeEvent returns
    // nothing, so a script that wants a new interval or function for a name in use must remove the
    // old event first.
    host.Class<TimeManager>("TimeManager",
                            "Named repeating events measured in milliseconds of the manager's clock, each "
                            "run at most once a frame; the one instance is mInst.")
        .Method("AddTimeEvent", &TimeManager::AddTimeEvent)
        .Params("eventName, delay, f, callImmediately")
        .Doc(
            "calls f every `delay` milliseconds, at most once a frame (an interval counts from the frame the call ran "
            "in); `callImmediately` true makes the first call come after `delay` from the manager's start, normally "
            "the next frame. A name already in use keeps its event")
        .Method("RemoveTimeEvent", &TimeManager::RemoveTimeEvent)
        .Params("eventName")
        .Doc("removes the event of that name; an unknown name does nothing")
        .Method("IsExistEventName", &TimeManager::IsExistEventName)
        .Params("eventName")
        .Doc("whether an event of that name exists")
        .StaticProperty(
            "mInst", [] { return TimeManager::mInst.get(); }, [](TimeManager* inst) { TimeManager::mInst = inst; })
        .Doc("the instance, made at start-up (nil before); scripts may set it");
}

}  // namespace vandra::timing
