#include "config/GameRandom.h"

namespace vandra::config {

GameRandom::GameRandom() {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    engine_.seed(seq);
}

int GameRandom::Range(int min, int max) {
    if (min == max) return min;
    // 64-bit bounds keep the +1 and -1 from overflowing. Range(2, 5) draws from 2 to 4, Range(5,
    // 2) from 3 to 5.
    const int64_t lo = min < max ? int64_t(min) : int64_t(max) + 1;
    const int64_t hi = min < max ? int64_t(max) - 1 : int64_t(min);
    return static_cast<int>(std::uniform_int_distribution<int64_t>(lo, hi)(engine_));
}

float GameRandom::Range(float min, float max) {
    // 24 random bits over [0, 1] with both ends reachable.
    const float u = static_cast<float>(engine_() >> 8) / static_cast<float>((1u << 24) - 1);
    const float v = min + (max - min) * u;
    // Rounding may step past an end.
    const float lo = min < max ? min : max, hi = min < max ? max : min;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace vandra::config
