// vandra: the native shell of the game client.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Shell.h"
#include "app/ShellSettings.h"
#include "app/Subsystems.h"
#include "engine/Log.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

const char kUsage[] =
    "usage: vandra run [--settings FILE]... [--frames N] [--seconds S] [--fast]\n"
    "  --settings FILE  TOML settings (repeatable; later files override earlier keys)\n"
    "  --frames N       stop after N frames\n"
    "  --seconds S      stop after S seconds of game time\n"
    "  --fast           run frames back to back on simulated time\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *text && end && *end == '\0' && out >= 0 && out <= 1e15;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "run") != 0) {
        if (argc >= 2) std::fprintf(stderr, "vandra: unknown command %s\n", argv[1]);
        return Usage();
    }
    app::RunOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--fast") {
            options.fast = true;
            continue;
        }
        if (arg != "--settings" && arg != "--frames" && arg != "--seconds") {
            std::fprintf(stderr, "vandra: unknown option %s\n", arg.c_str());
            return Usage();
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vandra: %s needs a value\n", arg.c_str());
            return Usage();
        }
        const char* value = argv[++i];
        if (arg == "--settings") {
            options.settingsFiles.push_back(value);
            continue;
        }
        double n = 0;
        if (!ParseNumber(value, n) || (arg == "--frames" && n != static_cast<double>(static_cast<long long>(n)))) {
            std::fprintf(stderr, "vandra: %s wants %s, got \"%s\"\n", arg.c_str(),
                         arg == "--frames" ? "a whole number of frames" : "a number of seconds", value);
            return Usage();
        }
        if (arg == "--frames")
            options.frames = static_cast<long long>(n);
        else
            options.seconds = n;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    app::InstallSubsystems();
    engine::Runtime runtime;
    try {
        app::ShellSettings::Load(options.settingsFiles, runtime);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandra: %s\n", e.what());
        return 1;
    }
    // What this run uses, secrets only as "(set)".
    std::string used;
    for (auto& [key, value] : runtime.GetSettings().All()) {
        bool secret = app::ShellSettings::IsSecret(key);
        used += (used.empty() ? "" : ", ") + key + "=" + (secret ? (value.empty() ? "(empty)" : "(set)") : value);
    }
    engine::Log::Info("vandra: settings " + used);
    app::Shell shell(runtime);
    shell.BuildStartScene();
    long long frames = shell.Run(options, &g_stop);
    engine::Log::Info("vandra: stopping after " + std::to_string(frames) + " frames" +
                      (g_stop ? " (signal)" : ""));
    runtime.Shutdown();  // application-quit notifications, then the scene goes
    return 0;
}
