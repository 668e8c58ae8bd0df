#include "sdk/IOSPushMsgManager.h"

#include "config/ConfigUtility.h"
#include "engine/Runtime.h"

namespace vandra::sdk {

IOSPushMsgManager::~IOSPushMsgManager() = default;

void IOSPushMsgManager::Awake() {
    mInst = this;
    isIphone = config::ConfigUtility::GetGamePlatform(runtime()) == "iPhone";
}

void IOSPushMsgManager::NotificationMessageByTime(const std::string& message, int year, int month, int day, int hour,
                                                  int minute, bool isRepeatDay) {
    const engine::platform::LocalDateTime today =
        engine::platform::LocalDateTime::FromTicks(runtime().GetWallClock().NowTicks());
    engine::platform::LocalDateTime at = engine::platform::LocalDateTime::Make(
        year == 0 ? today.year : year, month == 0 ? today.month : month, day == 0 ? today.day : day, hour, minute, 0);
    NotificationMessageByDateTime(message, at, isRepeatDay);
}

void IOSPushMsgManager::NotificationMessageByDateTime(const std::string& message,
                                                      const engine::platform::LocalDateTime& newDate,
                                                      bool isRepeatDay) {
    if (isIphone) engine::platform::NotificationCenter::Of(runtime()).Schedule(message, newDate, isRepeatDay);
}

void IOSPushMsgManager::CleanNotification() {
    if (isIphone) engine::platform::NotificationCenter::Of(runtime()).Clear();
}

}  // namespace vandra::sdk
