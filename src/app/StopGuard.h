#pragma once
// How the shell process stops: SIGINT or SIGTERM ends the run (the frame loop stops, and a
// script still running is cut short by the script host's stop hook); a second signal ends the
// process at once. A watchdog thread covers what no hook can reach: a frame that is still
// running when the run's --seconds bound has passed on the wall clock gets the same stop, and
// a stop that has not ended the process after a grace time (a loop LuaJIT compiled to machine
// code runs no hooks) ends it at once. The watchdog sleeps until there is something to look at:
// a stop request wakes it, and with a --seconds bound it looks about once a second (a frame
// can only overrun the bound by a second after it began); with neither it never wakes.
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace vandra::app {

// Written by the frame loop, read by the watchdog.
struct FrameWatch {
    std::atomic<bool> inFrame{false};
    std::atomic<double> gameTimeAtStart{0};  // unscaled game time when the frame began
    std::atomic<int64_t> wallAtStart{0};     // steady clock, nanoseconds
};

class StopGuard {
public:
    // Installs the signal handlers. `seconds` < 0: no bound.
    StopGuard(double seconds, double graceSeconds = 3);
    ~StopGuard();
    StopGuard(const StopGuard&) = delete;
    StopGuard& operator=(const StopGuard&) = delete;

    const std::atomic<bool>& stop() const;
    FrameWatch& watch() { return watch_; }
    int signal() const;  // the signal that stopped the run, 0 for none

private:
    void Watch();

    double seconds_;
    double grace_;
    FrameWatch watch_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace vandra::app
