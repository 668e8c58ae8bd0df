/*
 * Reads the system clock as UTC ticks and adds the local offset, which a per-thread
 * LocalOffsetCache fetches through SystemOffsetAt when the instant leaves the cached quarter hour.
 */
#include "engine/WallClock.h"

#include <chrono>
#include <ctime>

namespace vandra::engine {

namespace {

int64_t SystemOffsetAt(int64_t utcTicks) {
    std::time_t t = static_cast<std::time_t>((utcTicks - kUnixEpochTicks) / kTicksPerSecond);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

}  // namespace

int64_t LocalOffsetCache::Offset(int64_t utcTicks, int64_t (*offsetAt)(int64_t)) {
    // The range starts out empty (0 to 0), so the first call fetches the offset.
    if (utcTicks < validFrom_ || utcTicks >= validUntil_) {
        offset_ = offsetAt(utcTicks);
        // An instant before 1970 gives a negative remainder, hence the correction: 5 minutes
        // before the epoch gives -5, and -5 + 15 puts it 10 minutes into its quarter.
        const int64_t intoQuarter = (utcTicks - kUnixEpochTicks) % kQuarterHour;
        validFrom_ = utcTicks - (intoQuarter < 0 ? intoQuarter + kQuarterHour : intoQuarter);
        validUntil_ = validFrom_ + kQuarterHour;
    }
    return offset_;
}

int64_t SystemWallClock::UtcNowTicks() const {
    using namespace std::chrono;
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochTicks + since / 100;
}

int64_t SystemWallClock::NowTicks() const {
    // One cache per thread: clocks are read on the main thread and, rarely, elsewhere.
    thread_local LocalOffsetCache cache;
    const int64_t utc = UtcNowTicks();
    return utc + cache.Offset(utc, &SystemOffsetAt);
}

}  // namespace vandra::engine
