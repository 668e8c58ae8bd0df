/*
 * Stores named callbacks, finds them by a linear name search, and offers each the caller's time in
 * turn, leaving the due check to the event itself.
 */
#include "timing/TimeLibrary.h"

#include <algorithm>

namespace vandra::timing {

int TimeLibrary::IndexOf(const std::string& name) const {
    auto it = std::find(eventNameList.begin(), eventNameList.end(), name);
    return it == eventNameList.end() ? -1 : static_cast<int>(it - eventNameList.begin());
}

void TimeLibrary::AddTimeEvent(const std::string& eventName, int delay, script::Function luaFun, int64_t initTime) {
    if (IndexOf(eventName) >= 0) return;
    eventNameList.push_back(eventName);
    timeInfoList.push_back(std::make_shared<TimeInfo>(delay, initTime, std::move(luaFun)));
}

void TimeLibrary::RemoveTimeEvent(const std::string& eventName) {
    const int i = IndexOf(eventName);
    if (i < 0) return;
    eventNameList.erase(eventNameList.begin() + i);
    timeInfoList.erase(timeInfoList.begin() + i);
}

bool TimeLibrary::IsExistEventName(const std::string& eventName) const { return IndexOf(eventName) >= 0; }

void TimeLibrary::UpdateTimeEvent(int64_t time) {
    // With events A, B and C, if A removes itself at index 0, B moves there and the loop goes on
    // to C, so B waits for the next pass.
    for (size_t i = 0; i < timeInfoList.size(); ++i) {
        std::shared_ptr<TimeInfo> info = timeInfoList[i];
        info->UpdateTime(time);
    }
}

}  // namespace vandra::timing
