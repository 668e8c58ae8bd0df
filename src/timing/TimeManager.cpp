/*
 * Turns the wall clock into milliseconds since a stored origin and drives the event library with
 * them once per frame.
 */
#include "timing/TimeManager.h"

#include "engine/Runtime.h"
#include "engine/WallClock.h"

namespace vandra::timing {

TimeManager::~TimeManager() = default;

void TimeManager::Awake() {
    mInst = this;
    // Events added before the first frame count from here; Start takes the clock again.
    time = runtime().GetWallClock().NowTicks();
}

void TimeManager::Start() {
    mInst = this;
    time = runtime().GetWallClock().NowTicks();
}

int64_t TimeManager::NowMilliseconds() const {
    return (runtime().GetWallClock().NowTicks() - time) / engine::kTicksPerMillisecond;
}

void TimeManager::AddTimeEvent(const std::string& eventName, int delay, script::Function luaFun, bool callImmediately) {
    const int64_t now = NowMilliseconds();
    // A start point of 0 makes the whole uptime count as waiting: at 5000 ms with a delay of 1000
    // the event is due at the next update, otherwise at 6000.
    timeLib.AddTimeEvent(eventName, delay, std::move(luaFun), callImmediately ? 0 : now);
}

void TimeManager::RemoveTimeEvent(const std::string& eventName) { timeLib.RemoveTimeEvent(eventName); }

bool TimeManager::IsExistEventName(const std::string& eventName) const { return timeLib.IsExistEventName(eventName); }

void TimeManager::Update() { timeLib.UpdateTimeEvent(NowMilliseconds()); }

}  // namespace vandra::timing
