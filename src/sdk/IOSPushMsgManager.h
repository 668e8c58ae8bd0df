#pragma once
// Local notifications (a reminder at a time of day), effective on iOS only: elsewhere the
// date handling runs and the operations that reach the system do nothing. Nothing in the
// shell creates it and scripts have no binding to it.
#include <string>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "engine/platform/NotificationCenter.h"

namespace vandra::sdk {

class IOSPushMsgManager : public engine::Component {
public:
    static inline engine::Instance<IOSPushMsgManager> mInst;
    bool isIphone = false;

    ~IOSPushMsgManager() override;
    void Awake() override;

    // A year, month or day of 0 is today's; throws std::invalid_argument for a date or time
    // that does not exist, and schedules nothing then.
    void NotificationMessageByTime(const std::string& message, int year = 0, int month = 0, int day = 0, int hour = 0,
                                   int minute = 0, bool isRepeatDay = false);
    void NotificationMessageByDateTime(const std::string& message, const engine::platform::LocalDateTime& newDate,
                                       bool isRepeatDay);
    void CleanNotification();
};

}  // namespace vandra::sdk
