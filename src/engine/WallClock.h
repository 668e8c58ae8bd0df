#pragma once
// The device's wall clock in ticks of 100 ns since 0001-01-01 (local time), the unit game
// scripts and stored time stamps use. Tests inject a ManualWallClock and move it by hand.
#include <cstdint>

namespace vandra::engine {

constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
// Ticks of 1970-01-01T00:00:00.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

// The local time's offset from UTC for a UTC instant, read from the time-zone data once per
// quarter hour of UTC instead of on every clock read: time-zone offsets are whole quarter
// hours, so their changes (daylight saving, say) fall on quarter-hour boundaries.
class LocalOffsetCache {
public:
    static constexpr int64_t kQuarterHour = 15 * 60 * kTicksPerSecond;
    // `offsetAt` gives the offset in force at a UTC instant (both in ticks).
    int64_t Offset(int64_t utcTicks, int64_t (*offsetAt)(int64_t));

private:
    int64_t validFrom_ = 0, validUntil_ = 0, offset_ = 0;
};

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual int64_t NowTicks() const = 0;  // local time
    virtual int64_t UtcNowTicks() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    int64_t NowTicks() const override;
    int64_t UtcNowTicks() const override;
};

class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(int64_t ticks = 0) : ticks_(ticks) {}
    int64_t NowTicks() const override { return ticks_; }
    int64_t UtcNowTicks() const override { return ticks_; }
    void Set(int64_t ticks) { ticks_ = ticks; }
    void Advance(int64_t ticks) { ticks_ += ticks; }
    void AdvanceSeconds(double s) { ticks_ += static_cast<int64_t>(s * kTicksPerSecond); }

private:
    int64_t ticks_;
};

// A clock that starts at the real time and then follows the runtime's own time: runs that go
// frame after frame on simulated time see the device clock move at the same pace.
class SimulatedWallClock final : public WallClock {
public:
    SimulatedWallClock(const double& realtimeSinceStartup, int64_t startLocal, int64_t startUtc)
        : elapsed_(realtimeSinceStartup), base_(realtimeSinceStartup), local_(startLocal), utc_(startUtc) {}
    int64_t NowTicks() const override { return local_ + Elapsed(); }
    int64_t UtcNowTicks() const override { return utc_ + Elapsed(); }

private:
    int64_t Elapsed() const { return static_cast<int64_t>((elapsed_ - base_) * kTicksPerSecond); }
    const double& elapsed_;
    double base_;
    int64_t local_, utc_;
};

}  // namespace vandra::engine
