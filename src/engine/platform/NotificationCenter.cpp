/*
 * Validates and computes calendar dates, and connects the notification centre to its runtime
 * through PlatformSeam. Make checks fields given by a caller, while FromTicks derives them from a
 * tick count with integer arithmetic alone. Neither consults a time zone.
 */
#include "engine/platform/NotificationCenter.h"

#include <stdexcept>

#include "engine/platform/PlatformSeam.h"
#include "engine/WallClock.h"

namespace vandra::engine::platform {
namespace {

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : days[m - 1];
}

}  // namespace

LocalDateTime LocalDateTime::Make(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysIn is called, because DaysIn indexes its table with m - 1.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        throw std::invalid_argument("Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::invalid_argument("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    return {year, month, day, hour, minute, second};
}

LocalDateTime LocalDateTime::FromTicks(int64_t ticks) {
    // Fractions of a second are dropped. The divisions truncate toward zero, so the steps below
    // rely on ticks not being negative.
    int64_t seconds = ticks / kTicksPerSecond;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Days since 0001-01-01 to a civil date (proleptic Gregorian), shifted to start in March.
    int64_t z = days + 306;  // 0001-03-01 is day 59 of year 1; count from 0000-03-01
    // 146097 days make one 400-year cycle, which leaves doe between 0 and 146096.
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so the leap day falls at the end of the year. Ticks of 0 give
    // z = 306, doy 306, mp 10 and d 1, which becomes 1 January.
    int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the extra 1.
    int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60)};
}

NotificationCenter& NotificationCenter::Of(Runtime& runtime) {
    return *PlatformSeam<NotificationCenter>::Find(runtime,
                                                   [] { return std::make_unique<StandInNotificationCenter>(); });
}

void NotificationCenter::Install(Runtime& runtime, std::unique_ptr<NotificationCenter> centre) {
    PlatformSeam<NotificationCenter>::Install(runtime, std::move(centre));
}

}  // namespace vandra::engine::platform
