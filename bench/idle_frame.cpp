// The idle headless frame at 60 frames a second: the process CPU time of the shell's own frame
// loop (Shell::Run) with a started game that does nothing, against a bare loop that only
// sleeps to 60 Hz the same way, side by side. Each repetition runs one second of each; the
// ratio of every repetition is kept and min, median and max are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "app/Shell.h"
#include "app/ShellSettings.h"
#include "app/Subsystems.h"
#include "core/GameManager.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 60;
constexpr int kFrames = 60;

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A game folder whose scripts only start, an update server that says hot update is off, and a
// shell that has gone through its start-up to the scripts. The server is stopped afterwards,
// so only the shell's own frames remain.
struct IdleShell {
    fs::path root = fs::temp_directory_path() / ("vandra-bench-idle-" + std::to_string(::getpid()));
    vandra::engine::Runtime runtime;
    std::unique_ptr<vandra::app::Shell> shell;

    IdleShell() {
        vandra::engine::Log::SetConsoleEnabled(false);
        fs::remove_all(root);
        Write(root / "data/lua/logic/game.lua", "Game = {}\nfunction Game.OnInitOK() end\n");
        Write(root / "package/PackageNumber.txt", "1");
        Write(root / "package/PlatformNumber.txt", "1");
        Write(root / "package/VersionTypeTxt.txt", "LoadingType:2");
        devserver::Settings ds;
        ds.root = root;
        ds.updateSwitch = "0";
        devserver::DevServer server(ds);
        int port = server.Start();
        Write(root / "shell.toml", "[device]\ndata_folder = \"data\"\npersistent_folder = \"persistent\"\n"
                                   "streaming_assets_folder = \"package\"\n[build]\nupdate_server = \"http://127.0.0.1:" +
                                       std::to_string(port) + "/\"\nweb_server = \"http://127.0.0.1:" +
                                       std::to_string(port) + "\"\n");
        vandra::app::InstallSubsystems();
        vandra::app::ShellSettings::Load({(root / "shell.toml").string()}, runtime);
        shell = std::make_unique<vandra::app::Shell>(runtime);
        shell->BuildStartScene();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!vandra::core::GameManager::initialize && std::chrono::steady_clock::now() < deadline) {
            runtime.Tick(1.0 / kFps);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!vandra::core::GameManager::initialize) std::fprintf(stderr, "idle_frame: the game did not start\n");
        server.Stop();
    }
    ~IdleShell() {
        runtime.Shutdown();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The same pacing as Shell::Run, without a frame.
void BareLoop(int frames) {
    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFps));
    auto next = Clock::now();
    for (int i = 0; i < frames; ++i) {
        next += step;
        std::this_thread::sleep_until(next);
        benchmark::DoNotOptimize(Clock::now());
    }
}

std::vector<double> gRatios, gBare, gShell;

IdleShell& Idle() {
    static IdleShell idle;
    return idle;
}

void BM_IdleFrameAgainstBareSleep(benchmark::State& state) {
    IdleShell& idle = Idle();
    vandra::app::RunOptions options;
    options.frames = kFrames;
    options.framesPerSecond = kFps;
    for (auto _ : state) {
        double c0 = ProcessCpuSeconds();
        BareLoop(kFrames);
        double c1 = ProcessCpuSeconds();
        idle.shell->Run(options, nullptr);
        double c2 = ProcessCpuSeconds();
        const double bare = (c1 - c0) / kFrames, frame = (c2 - c1) / kFrames;
        gBare.push_back(bare);
        gShell.push_back(frame);
        gRatios.push_back(frame / bare);
        state.counters["bare_us_per_frame"] = bare * 1e6;
        state.counters["shell_us_per_frame"] = frame * 1e6;
        state.counters["ratio"] = frame / bare;
    }
}
BENCHMARK(BM_IdleFrameAgainstBareSleep)->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame alone, back to back: what the idle shell itself costs a frame, without the wake-ups.
void BM_IdleTickBackToBack(benchmark::State& state) {
    static IdleShell& idle = Idle();
    for (auto _ : state) idle.runtime.Tick(1.0 / kFps);
}
BENCHMARK(BM_IdleTickBackToBack)->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!gRatios.empty()) {
        std::printf("\nidle frame at %d fps, CPU per frame: shell %.1f us (median), bare sleep loop %.1f us (median)\n",
                    kFps, Median(gShell) * 1e6, Median(gBare) * 1e6);
        std::printf("ratio idle frame / bare 60 Hz sleep loop: min %.2f, median %.2f, max %.2f (%zu runs)\n",
                    *std::min_element(gRatios.begin(), gRatios.end()), Median(gRatios),
                    *std::max_element(gRatios.begin(), gRatios.end()), gRatios.size());
    }
    benchmark::Shutdown();
    return 0;
}
