#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timing/TimeInfo.h"

namespace vandra::timing {

// The named interval events, in the order they were added: two parallel lists, entry i
// of one belonging to entry i of the other.
class TimeLibrary {
public:
    // Adds an event starting at `initTime` (manager milliseconds); a name that exists
    // already changes nothing.
    void AddTimeEvent(const std::string& eventName, int delay, script::Function luaFun, int64_t initTime);
    void RemoveTimeEvent(const std::string& eventName);
    bool IsExistEventName(const std::string& eventName) const;
    // One pass over the events at manager time `_time`; the count is read again at every
    // step, so an event removed by its own function lets the next one slip into its place.
    void UpdateTimeEvent(int64_t time);

    size_t Count() const { return eventNameList.size(); }

    std::vector<std::string> eventNameList;
    // Shared so that an event removed during its own call outlives that call.
    std::vector<std::shared_ptr<TimeInfo>> timeInfoList;

private:
    int IndexOf(const std::string& name) const;
};

}  // namespace vandra::timing
