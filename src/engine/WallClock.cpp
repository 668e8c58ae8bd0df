#include "engine/WallClock.h"

#include <chrono>
#include <ctime>

namespace engine {

int64_t SystemWallClock::UtcNowTicks() const {
    using namespace std::chrono;
    auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochTicks + since / 100;
}

int64_t SystemWallClock::NowTicks() const {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return UtcNowTicks() + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

}  // namespace engine
