/*
 * Fills in missing date parts from today's local date and passes the reminder to the system's
 * notification center, with a platform flag read in Awake that gates both scheduling and clearing.
 */
#include "sdk/IOSPushMsgManager.h"

#include "config/ConfigUtility.h"
#include "engine/Runtime.h"

namespace shell {

IOSPushMsgManager* IOSPushMsgManager::mInst = nullptr;

IOSPushMsgManager::~IOSPushMsgManager() {
    if (mInst == this) mInst = nullptr;
}

void IOSPushMsgManager::Awake() {
    mInst = this;
    isIphone = ConfigUtility::GetGamePlatform(runtime()) == "iPhone";
}

void IOSPushMsgManager::NotificationMessageByTime(const std::string& message, int year, int month, int day, int hour,
                                                  int minute, bool isRepeatDay) {
    const engine::LocalDateTime today = engine::LocalDateTime::FromTicks(runtime().GetWallClock().NowTicks());
    // Each zero part is replaced on its own: if today is 14 May, day 20 with year and month 0
    // gives 20 May of this year. Hour and minute are taken as given, so 0 and 0 mean midnight.
    engine::LocalDateTime at = engine::LocalDateTime::Make(year == 0 ? today.year : year, month == 0 ? today.month : month,
                                                           day == 0 ? today.day : day, hour, minute, 0);
    NotificationMessageByDateTime(message, at, isRepeatDay);
}

void IOSPushMsgManager::NotificationMessageByDateTime(const std::string& message, const engine::LocalDateTime& newDate,
                                                      bool isRepeatDay) {
    if (isIphone) engine::NotificationCenter::Of(runtime()).Schedule(message, newDate, isRepeatDay);
}

void IOSPushMsgManager::CleanNotification() {
    if (isIphone) engine::NotificationCenter::Of(runtime()).Clear();
}

}  // namespace shell
