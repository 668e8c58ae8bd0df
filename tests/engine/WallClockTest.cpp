#include <gtest/gtest.h>

#include <ctime>

#include "engine/WallClock.h"

using namespace vandra::engine;

namespace {

// A zone at +1 h that moves to +2 h at 2026-03-29T01:00:00Z, counting how often it is asked.
constexpr int64_t kChange = kUnixEpochTicks + 1774746000LL * kTicksPerSecond;
int gAsked = 0;
int64_t FakeZone(int64_t utc) {
    ++gAsked;
    return (utc < kChange ? 1 : 2) * 3600 * kTicksPerSecond;
}

}  // namespace

TEST(WallClockTest, TheLocalOffsetIsReadOncePerQuarterHourAndFollowsAChange) {
    LocalOffsetCache cache;
    gAsked = 0;
    const int64_t minute = 60 * kTicksPerSecond, hour = 60 * minute;
    // Frames a sixtieth of a second apart for the last minute before the change: one read.
    for (int64_t t = kChange - minute; t < kChange; t += kTicksPerSecond / 60)
        EXPECT_EQ(cache.Offset(t, &FakeZone), hour);
    EXPECT_EQ(gAsked, 1);
    EXPECT_EQ(cache.Offset(kChange, &FakeZone), 2 * hour);  // the change is seen at once
    EXPECT_EQ(cache.Offset(kChange + 14 * minute, &FakeZone), 2 * hour);
    EXPECT_EQ(gAsked, 2);
    // The device clock set back across the change.
    EXPECT_EQ(cache.Offset(kChange - 3 * hour, &FakeZone), hour);
    EXPECT_EQ(gAsked, 3);
}

TEST(WallClockTest, TheSystemClockIsLocalTime) {
    SystemWallClock clock;
    const int64_t utc = clock.UtcNowTicks(), local = clock.NowTicks();
    std::time_t t = static_cast<std::time_t>((utc - kUnixEpochTicks) / kTicksPerSecond);
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_NEAR(static_cast<double>(local - utc), static_cast<double>(tm.tm_gmtoff) * kTicksPerSecond,
                static_cast<double>(kTicksPerSecond));
}
