// The idle headless shell at 60 frames a second, with a game that has started and then does
// nothing, against a bare loop that only sleeps to 60 Hz deadlines the same way.
//
// The figure is the steady state: the whole `vandra` process is run for a long and for a short
// time, and the CPU time (user + system, as the kernel accounts it for the finished process) of
// the short run is taken from the long one's, so start-up and shutdown cancel out. The bare loop
// (support/BareSleepLoop.cpp) is a small process of its own, measured the same way. Each repetition runs the four
// processes in turn; min, median and max of the ratio are printed at the end. Every shell run's log must hold the
// game's own first line, or the run does not count.
//
// Then the frame alone, back to back in this process (the same started game): what one idle
// frame costs without the wake-ups.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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
constexpr double kLongSeconds = 12, kShortSeconds = 2;
constexpr int kRepetitions = 7;
// The game's own first line, which it logs when the shell has started it.
constexpr const char* kGameLine = "idle game: started";

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A game folder whose scripts only start and say so, an update server that says hot update is
// off, and settings that answer the loading screen's consent dialog.
struct GameFolder {
    fs::path root = fs::temp_directory_path() / ("vandra-bench-idle-" + std::to_string(::getpid()));
    std::unique_ptr<devserver::DevServer> server;
    fs::path settings;

    GameFolder() {
        fs::remove_all(root);
        Write(root / "data/lua/logic/game.lua",
              std::string("Game = {}\nfunction Game.OnInitOK() print(\"") + kGameLine + "\") end\n");
        Write(root / "package/PackageNumber.txt", "1");
        Write(root / "package/PlatformNumber.txt", "1");
        Write(root / "package/VersionTypeTxt.txt", "LoadingType:2");
        devserver::Settings ds;
        ds.root = root;
        ds.updateSwitch = "0";
        server = std::make_unique<devserver::DevServer>(ds);
        const std::string port = std::to_string(server->Start());
        settings = root / "shell.toml";
        Write(settings,
              "[device]\ndata_folder = \"data\"\npersistent_folder = \"persistent\"\n"
              "streaming_assets_folder = \"package\"\n[build]\nupdate_server = \"http://127.0.0.1:" +
                  port + "/\"\nweb_server = \"http://127.0.0.1:" + port +
                  "\"\n[loading]\naccept_consent = true\nconfirm_update = true\n");
    }
    ~GameFolder() {
        server->Stop();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

GameFolder& Folder() {
    static GameFolder folder;
    return folder;
}

// Runs a program to its end with its output in `log`; the CPU seconds the kernel accounted to
// it (user + system), or a negative number when it could not run or failed.
double ChildCpuSeconds(const std::vector<std::string>& argv, const fs::path& log) {
    std::fflush(nullptr);  // the child must not write out what this process has buffered
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stdout);
        if (!out || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// The steady-state pairs; false when a shell run failed or its game did not start.
bool MeasureProcesses() {
    GameFolder& game = Folder();
    const std::string shell = VANDRA_EXECUTABLE, bare = VANDRA_BARE_LOOP;
    const fs::path log = game.root / "run.log";
    auto shellRun = [&](double seconds, std::string& why) {
        const double cpu =
            ChildCpuSeconds({shell, "run", "--settings", game.settings.string(), "--seconds", Seconds(seconds)}, log);
        const std::string text = ReadFile(log);
        if (cpu < 0)
            why = "the shell run failed";
        else if (text.find(kGameLine) == std::string::npos)
            why = "the game did not start (its first line is not in the log)";
        return why.empty() ? cpu : -1;
    };
    auto bareRun = [&](double seconds) { return ChildCpuSeconds({bare, Seconds(seconds)}, log); };
    std::vector<double> ratios, shellPerSecond, barePerSecond;
    for (int i = 0; i < kRepetitions; ++i) {
        std::string why;
        const double shellLong = shellRun(kLongSeconds, why), shellShort = shellRun(kShortSeconds, why);
        const double bareLong = bareRun(kLongSeconds), bareShort = bareRun(kShortSeconds);
        if (!why.empty() || bareLong < 0 || bareShort < 0) {
            std::fprintf(stderr, "idle_frame: %s\n%s\n", why.empty() ? "the bare loop failed" : why.c_str(),
                         ReadFile(log).c_str());
            return false;
        }
        const double span = kLongSeconds - kShortSeconds;
        const double s = (shellLong - shellShort) / span, b = (bareLong - bareShort) / span;
        shellPerSecond.push_back(s);
        barePerSecond.push_back(b);
        ratios.push_back(b > 0 ? s / b : 0);
        std::printf("run %d: shell %.2f ms CPU per second, bare 60 Hz sleep loop %.2f ms, ratio %.2f\n", i + 1, s * 1e3,
                    b * 1e3, ratios.back());
    }
    std::printf(
        "\nidle started game, steady state (%g s run less %g s run), CPU per second: shell %.2f ms "
        "(median), bare 60 Hz sleep loop %.2f ms (median)\n",
        kLongSeconds, kShortSeconds, Median(shellPerSecond) * 1e3, Median(barePerSecond) * 1e3);
    std::printf("ratio idle started game / bare 60 Hz sleep loop: min %.2f, median %.2f, max %.2f (%zu runs)\n\n",
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), ratios.size());
    std::fflush(stdout);
    return true;
}

// A shell in this process that has gone through its start-up to the game's scripts.
struct IdleShell {
    vandra::engine::Runtime runtime;
    std::unique_ptr<vandra::app::Shell> shell;
    bool started = false;

    IdleShell() {
        vandra::engine::LogCapture log;
        vandra::engine::Log::SetConsoleEnabled(false);
        vandra::app::InstallSubsystems();
        vandra::app::ShellSettings::Load({Folder().settings.string()}, runtime);
        shell = std::make_unique<vandra::app::Shell>(runtime);
        shell->BuildStartScene();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!vandra::core::GameManager::initialize && std::chrono::steady_clock::now() < deadline) {
            runtime.Tick(1.0 / kFps);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        started = vandra::core::GameManager::initialize && log.Contains(vandra::engine::LogLevel::Info, kGameLine);
    }
    ~IdleShell() { runtime.Shutdown(); }
};

void BM_IdleTickBackToBack(benchmark::State& state) {
    static IdleShell idle;
    if (!idle.started) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) idle.runtime.Tick(1.0 / kFps);
}
BENCHMARK(BM_IdleTickBackToBack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const bool measured = MeasureProcesses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return measured ? 0 : 1;
}
