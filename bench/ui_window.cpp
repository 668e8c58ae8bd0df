// The game screen's moving sprite (see support/GameScreen.h) shown in a real window under Xvfb
// against the same frames headless, side by side: each repetition runs a few hundred frames of
// both (the window ones also present) and keeps their ratio of process CPU time; min, median
// and max are printed at the end. Target: <= 1.2x.
//
// Beside it, the floor of any present: a bare SDL program that copies the sprite's two
// rectangles into a window surface of the same size and sends them to the display
// (SDL_UpdateWindowSurfaceRects), with nothing drawn.
//
// Without DISPLAY the program starts an Xvfb of its own (1280x1024, 24 bits) and also reports
// the X server's CPU time; under `xvfb-run -s "-screen 0 1280x1024x24"` it uses that one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/Window.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "support/GameScreen.h"
#include "ui/GRoot.h"

// Starts or borrows an X server, then times the same moving sprite with and without a window
// present, and a bare SDL copy beside it. The first benchmark leaves its scene and window alive in
// gRun, and the second takes its window size from there, so their registration order matters. Each
// repetition appends its per-frame figures to global vectors, which main reduces to medians once
// the benchmarks have run. The X server is created first and must outlive each window, so main
// drops gRun before the server object goes out of scope.
extern char** environ;

namespace {

using benchsupport::GameScreen;

// Counts CPU time of all threads in this process, so sleeping and the X server's own work do not
// show up here.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes a copy because it sorts. An even count averages the middle pair, so {4, 1, 3, 2} gives
// 2.5; an empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// An X server of our own, when none is given.
struct OwnXvfb {
    // Stays -1 unless a server was started here; the destructor and the CPU reading both depend on
    // that.
    pid_t pid = -1;
    std::string display;
    OwnXvfb() {
        if (std::getenv("DISPLAY")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        // With -displayfd the server picks a free display number itself and writes it with a
        // newline to this descriptor once it is ready, so reading it also waits for start-up.
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x1024x24",  "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end before reading; otherwise a server that exits
        // without writing would leave the read blocked instead of at end of file.
        close(fds[1]);
        std::string number;
        char ch;
        while (rc == 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        // A failed spawn leaves the pid unspecified, and the destructor must not signal an
        // arbitrary process.
        if (rc != 0) pid = -1;
        if (!number.empty()) {
            display = ":" + number;
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ~OwnXvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the child, so the server has really ended when the destructor returns.
            waitpid(pid, nullptr, 0);
        }
    }
    // The server's CPU time so far (user and system), in seconds.
    double CpuSeconds() const {
        if (pid <= 0) return 0;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(in, line);
        // The process name sits in parentheses and may itself hold spaces or brackets, so fields
        // are counted from the last closing one. Skipping two characters lands on field 3.
        auto close = line.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(line.substr(close + 2));
        std::string f;
        double ticks = 0;
        // Fields 14 and 15 are user and system time in clock ticks: 250 and 50 at 100 Hz make 3
        // seconds.
        for (int i = 3; i <= 15 && fields >> f; ++i)
            if (i == 14 || i == 15) ticks += std::stod(f);
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
};

// Also spreads the coarse server clock: at 100 Hz one 10 ms tick over 300 frames is about 33 us
// per frame.
constexpr int kFrames = 300;

// Members are destroyed in reverse order, so the window closes before the screen and the runtime
// go.
struct Run {
    vandra::engine::Runtime runtime;
    GameScreen screen;
    vandra::ui::GObject* sprite = nullptr;
    std::unique_ptr<vandra::app::Window> window;
    long long frame = 0;
    Run() {
        runtime.GetScreen().width = GameScreen::kWidth;
        runtime.GetScreen().height = GameScreen::kHeight;
        vandra::render::FrameBuffer::Of(runtime);
        vandra::ui::GRoot::inst().AddChild(screen.BuildView(&sprite));
        window = std::make_unique<vandra::app::Window>(GameScreen::kWidth, GameScreen::kHeight, "bench");
        // Presents a few frames up front, so first-time drawing and window costs fall before the
        // timed loops.
        for (int i = 0; i < 3; ++i) Frame(true);
    }
    // Both modes take the same path up to the present. The time step is fixed and nothing sleeps,
    // so frames run back to back.
    void Frame(bool present) {
        vandra::engine::Vector2 at = GameScreen::SpriteAt(++frame);
        sprite->SetXY(at.x, at.y);
        runtime.Tick(1.0 / 60);
        if (present) window->Present(vandra::render::FrameBuffer::Of(runtime));
    }
};

OwnXvfb* gX = nullptr;
std::unique_ptr<Run> gRun;  // closed before the X server goes
std::vector<double> gRatio, gHeadless, gWindow, gServer;

void BM_SpriteInAWindowAgainstHeadless(benchmark::State& state) {
    vandra::engine::Log::SetConsoleEnabled(false);
    // The function is entered once per repetition, but the static initializer runs only the first
    // time, so all repetitions share one scene and window. The reference is dead once main resets
    // gRun.
    static Run& run = *(gRun = std::make_unique<Run>());
    state.counters["window_w"] = run.window->windowWidth();
    state.counters["window_h"] = run.window->windowHeight();
    for (auto _ : state) {
        double c0 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) run.Frame(false);
        // The window missed those frames: one whole upload, not counted.
        run.Frame(true);
        double c1 = CpuSeconds(), s1 = gX ? gX->CpuSeconds() : 0;
        for (int i = 0; i < kFrames; ++i) run.Frame(true);
        double c2 = CpuSeconds(), s2 = gX ? gX->CpuSeconds() : 0;
        double headless = (c1 - c0) / kFrames, window = (c2 - c1) / kFrames;
        gHeadless.push_back(headless);
        gWindow.push_back(window);
        gRatio.push_back(window / headless);
        gServer.push_back((s2 - s1) / kFrames);
        state.counters["ratio"] = window / headless;
    }
    auto& stats = run.window->stats();
    state.counters["uploaded_px_per_present"] = double(stats.pixelsUploaded) / double(stats.presents);
}
// One iteration already holds hundreds of frames; the nine repetitions supply the separate samples
// for min, median and max.
BENCHMARK(BM_SpriteInAWindowAgainstHeadless)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

std::vector<double> gBare;

void BM_BareSdlPresentOfTwoRectangles(benchmark::State& state) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The fallback size applies when the first benchmark was filtered out and no window exists to
    // match.
    int w = gRun ? gRun->window->windowWidth() : 518, h = gRun ? gRun->window->windowHeight() : 922;
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, w, h, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        state.SkipWithError("no window surface");
        return;
    }
    std::vector<uint32_t> source(size_t(w) * h, 0xff336699u);
    // Sends the whole surface once before timing starts.
    SDL_UpdateWindowSurface(window);
    long long frame = 0;
    double k = double(w) / GameScreen::kWidth;
    for (auto _ : state) {
        double c0 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) {
            SDL_Rect rects[2];
            int n = 0;
            // A moving sprite dirties its old place and its new one, hence two rectangles per
            // frame.
            for (vandra::engine::Vector2 p : {GameScreen::SpriteAt(frame), GameScreen::SpriteAt(frame + 1)}) {
                // The padding absorbs truncation to whole pixels. With k = 0.7, a 44-unit sprite
                // at x = 100 covers 70 to 100.8, and the rectangle covers 68 up to 103. The copy
                // below does not clip and assumes four bytes per pixel, so the padded rectangle
                // must lie inside the window.
                SDL_Rect r{int(p.x * k) - 2, int(p.y * k) - 2, int(GameScreen::kSprite * k) + 5,
                           int(GameScreen::kSprite * k) + 5};
                SDL_LockSurface(surface);
                for (int y = r.y; y < r.y + r.h; ++y)
                    std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch + size_t(r.x) * 4,
                                source.data() + size_t(y) * w + r.x, size_t(r.w) * 4);
                SDL_UnlockSurface(surface);
                rects[n++] = r;
            }
            SDL_UpdateWindowSurfaceRects(window, rects, n);
            ++frame;
        }
        gBare.push_back((CpuSeconds() - c0) / kFrames);
    }
    SDL_DestroyWindow(window);
    // SDL counts subsystem users, so this balances the init above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BareSdlPresentOfTwoRectangles)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    OwnXvfb x;
    // Checked after the constructor, which sets DISPLAY itself when its server comes up.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "ui_window: no DISPLAY and no Xvfb to start\n");
        return 1;
    }
    if (x.pid > 0) gX = &x;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!gRatio.empty()) {
        std::printf(
            "\none 44-unit sprite moving on a game screen: window %.1f us per frame (median), headless %.1f us\n",
            Median(gWindow) * 1e6, Median(gHeadless) * 1e6);
        std::printf("  ratio window / headless: min %.2f, median %.2f, max %.2f over %zu runs (target <= 1.2)\n",
                    *std::min_element(gRatio.begin(), gRatio.end()), Median(gRatio),
                    *std::max_element(gRatio.begin(), gRatio.end()), gRatio.size());
        if (!gBare.empty())
            std::printf(
                "  the present alone, a bare SDL program sending the same two rectangles: %.1f us per frame "
                "(median); window - headless: %.1f us\n",
                Median(gBare) * 1e6, (Median(gWindow) - Median(gHeadless)) * 1e6);
        if (gX)
            std::printf("  the X server meanwhile: %.1f us per window frame (median; clock ticks of %ld Hz)\n",
                        Median(gServer) * 1e6, sysconf(_SC_CLK_TCK));
    }
    // Left to static destruction, the window would close only after x had already stopped its
    // server.
    gRun.reset();
    benchmark::Shutdown();
    return 0;
}
