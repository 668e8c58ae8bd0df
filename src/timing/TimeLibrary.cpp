#include "timing/TimeLibrary.h"

#include <algorithm>

namespace vandra::timing {

int TimeLibrary::IndexOf(const std::string& name) const {
  auto it = std::find(eventNameList.begin(), eventNameList.end(), name);
  return it == eventNameList.end() ? -1 : static_cast<int>(it - eventNameList.begin());
}

void TimeLibrary::AddTimeEvent(const std::string& _eventName, int _delay,
                               script::Function _luaFun, int64_t _initTime) {
  if (IndexOf(_eventName) >= 0) return;
  eventNameList.push_back(_eventName);
  timeInfoList.push_back(std::make_shared<TimeInfo>(_delay, _initTime, std::move(_luaFun)));
}

void TimeLibrary::RemoveTimeEvent(const std::string& _eventName) {
  const int i = IndexOf(_eventName);
  if (i < 0) return;
  eventNameList.erase(eventNameList.begin() + i);
  timeInfoList.erase(timeInfoList.begin() + i);
}

bool TimeLibrary::IsExistEventName(const std::string& _eventName) const {
  return IndexOf(_eventName) >= 0;
}

void TimeLibrary::UpdateTimeEvent(int64_t _time) {
  for (size_t i = 0; i < timeInfoList.size(); ++i) {
    std::shared_ptr<TimeInfo> info = timeInfoList[i];
    info->UpdateTime(_time);
  }
}

}  // namespace vandra::timing
