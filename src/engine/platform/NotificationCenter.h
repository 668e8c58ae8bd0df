#pragma once
// The device's local-notification service (iOS), a seam of the platform layer. A device
// build installs the real centre with Install; desktop runs and tests get a stand-in that
// records what was scheduled, so a test can read it back.
#include <memory>
#include <string>
#include <vector>

namespace vandra::engine {
class Runtime;
}

namespace vandra::engine::platform {

// A local date and time without time-zone marking.
struct LocalDateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
    // Throws std::invalid_argument for a combination that is no valid date or time.
    static LocalDateTime Make(int year, int month, int day, int hour, int minute, int second);
    // The local date and time of a wall-clock reading (ticks of 100 ns since 0001-01-01).
    static LocalDateTime FromTicks(int64_t ticks);
};

class NotificationCenter {
public:
    struct Scheduled {
        std::string message;
        LocalDateTime at;
        bool repeatDaily = false;
    };
    virtual ~NotificationCenter() = default;
    static NotificationCenter& Of(Runtime& runtime);
    static void Install(Runtime& runtime, std::unique_ptr<NotificationCenter> centre);

    virtual void Schedule(const std::string& message, const LocalDateTime& at, bool repeatDaily) = 0;
    virtual void Clear() = 0;
};

class StandInNotificationCenter : public NotificationCenter {
public:
    std::vector<Scheduled> scheduled;
    void Schedule(const std::string& message, const LocalDateTime& at, bool repeatDaily) override {
        scheduled.push_back({message, at, repeatDaily});
    }
    void Clear() override { scheduled.clear(); }
};

}  // namespace vandra::engine::platform
