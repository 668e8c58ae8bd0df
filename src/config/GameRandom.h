#pragma once
// The game's random ranges (one generator per runtime). Seeded from the
// system's entropy; tests may seed it to repeat a run.
#include <cstdint>
#include <random>

namespace vandra::config {

class GameRandom {
public:
    GameRandom();
    void Seed(uint32_t seed) { engine_.seed(seed); }

    // Uniform from min inclusive to max exclusive; min when they are equal.
    // With min > max the range runs the other way: (max, min].
    int Range(int min, int max);
    // Uniform from min to max, both inclusive (in either order).
    float Range(float min, float max);

private:
    std::mt19937 engine_;
};

}  // namespace vandra::config
