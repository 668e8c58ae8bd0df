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

int Usage() {
    std::fprintf(stderr,
                 "usage: vandra run [--settings FILE]... [--frames N] [--seconds S] [--fast] [--audio-out FILE.wav]\n"
                 "  --settings FILE  TOML settings (repeatable; later files override earlier keys)\n"
                 "  --frames N       stop after N frames\n"
                 "  --seconds S      stop after S seconds of game time\n"
                 "  --fast           run frames back to back on simulated time\n"
                 "  --audio-out F    also write the audio mix of the run to the WAV file F\n");
    return 2;
}

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "run") != 0) return Usage();
    app::RunOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        double n = 0;
        if (arg == "--settings" && i + 1 < argc) {
            options.settingsFiles.push_back(argv[++i]);
        } else if (arg == "--frames" && i + 1 < argc && ParseNumber(argv[i + 1], n)) {
            options.frames = static_cast<long long>(n);
            ++i;
        } else if (arg == "--seconds" && i + 1 < argc && ParseNumber(argv[i + 1], n)) {
            options.seconds = n;
            ++i;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--audio-out" && i + 1 < argc) {
            options.audioOut = argv[++i];
        } else {
            std::fprintf(stderr, "vandra: unknown or incomplete option %s\n", arg.c_str());
            return Usage();
        }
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
    if (!options.audioOut.empty()) runtime.GetSettings().Set("audio.out_file", options.audioOut);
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
