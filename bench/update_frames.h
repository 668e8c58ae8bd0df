#pragma once
// The shell's frame loop at 60 frames a second, for the update benchmarks: what a player
// waits, not how fast frames go back to back.
//
// Real: each frame starts on its 1/60 s tick and the loop sleeps in between, as
// `vandra run` does; the time is wall time. Simulated: for the default pacing, whose waits
// are game time and whose data is always there by the time it is read, each frame counts
// max(its work, 1/60 s) without sleeping; the same figure the real loop would reach, in a
// fraction of the time. Either way the longest frame's work is kept.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/Runtime.h"

namespace updatebench {

struct FrameStats {
    double seconds = 0;  // what the player waits
    double longest = 0;  // the longest frame's work, seconds
    long long frames = 0;
};

inline FrameStats RunAt60(vandra::engine::Runtime& rt, const std::function<bool()>& done, bool real,
                          const std::function<void()>& between = {}) {
    using Clock = std::chrono::steady_clock;
    constexpr double kFrame = 1.0 / 60;
    FrameStats s;
    auto start = Clock::now();
    auto next = start;
    while (!done()) {
        auto t0 = Clock::now();
        rt.Tick(kFrame);
        double work = std::chrono::duration<double>(Clock::now() - t0).count();
        s.longest = std::max(s.longest, work);
        ++s.frames;
        if (real) {
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
            if (Clock::now() < next)
                std::this_thread::sleep_until(next);
            else
                next = Clock::now();  // a long frame: the next starts now, as the shell does
        } else {
            s.seconds += std::max(work, kFrame);
        }
        if (between) between();
    }
    if (real) s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return s;
}

}  // namespace updatebench
