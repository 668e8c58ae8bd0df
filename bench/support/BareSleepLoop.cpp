// The idle benchmark's baseline: a bare loop that sleeps to 60 Hz deadlines the way the shell's
// frame loop paces itself, for the seconds given, in a process with nothing else in it.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const int frames = static_cast<int>(seconds * 60 + 0.5);
    auto next = Clock::now();
    volatile long long sink = 0;
    for (int i = 0; i < frames; ++i) {
        next += step;
        std::this_thread::sleep_until(next);
        sink = Clock::now().time_since_epoch().count();
    }
    return sink == 0;
}
