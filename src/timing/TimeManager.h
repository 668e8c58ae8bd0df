#pragma once

#include <cstdint>
#include <string>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "timing/TimeLibrary.h"

namespace vandra::timing {

// Named interval events for scripts: each frame, every event whose interval has passed
// since its last call is called once. Time is wall-clock milliseconds since the manager
// started, so moving the device clock moves the events with it.
class TimeManager : public engine::Component {
public:
    static inline engine::Instance<TimeManager> mInst;

    ~TimeManager() override;

    void AddTimeEvent(const std::string& eventName, int delay, script::Function luaFun, bool callImmediately);
    void RemoveTimeEvent(const std::string& eventName);
    bool IsExistEventName(const std::string& eventName) const;

    // Milliseconds since the manager started, truncated toward zero.
    int64_t NowMilliseconds() const;

    void Awake() override;
    void Start() override;
    void Update() override;

    int64_t time = 0;
    TimeLibrary timeLib;
};

}  // namespace vandra::timing
