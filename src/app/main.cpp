// vandra: the native shell of the game client.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/FrameOutput.h"
#include "app/Shell.h"
#include "app/ShellSettings.h"
#include "app/Subsystems.h"
#include "engine/Log.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

int Usage() {
    std::fprintf(stderr,
                 "usage: vandra run [--settings FILE]... [--frames N] [--seconds S] [--fast]\n"
                 "                  [--window [--window-scale S]] [--screenshot FILE.png [--screenshot-frame N]...]\n"
                 "  --settings FILE  TOML settings (repeatable; later files override earlier keys)\n"
                 "  --frames N       stop after N frames\n"
                 "  --seconds S      stop after S seconds of game time\n"
                 "  --fast           run frames back to back on simulated time\n"
                 "  --window         show the screen in a window (mouse, touch and keys go to the UI)\n"
                 "  --window-scale S window size as a share of the screen size (default: fit the desktop)\n"
                 "  --screenshot F   write the frame as PNG to F (the last frame unless frames are given)\n"
                 "  --screenshot-frame N  the frame to write (repeatable; F gets -NNNN then)\n");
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
    app::OutputOptions output;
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
        } else if (arg == "--window") {
            output.window = true;
        } else if (arg == "--window-scale" && i + 1 < argc && ParseNumber(argv[i + 1], n) && n > 0) {
            output.windowScale = float(n);
            ++i;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            output.screenshot = argv[++i];
        } else if (arg == "--screenshot-frame" && i + 1 < argc && ParseNumber(argv[i + 1], n) && n >= 1 &&
                   n == double(static_cast<long long>(n))) {
            output.screenshotFrames.insert(static_cast<long long>(n));
            ++i;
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
    // What this run uses, secrets only as "(set)".
    std::string used;
    for (auto& [key, value] : runtime.GetSettings().All()) {
        bool secret = app::ShellSettings::IsSecret(key);
        used += (used.empty() ? "" : ", ") + key + "=" + (secret ? (value.empty() ? "(empty)" : "(set)") : value);
    }
    engine::Log::Info("vandra: settings " + used);
    app::Shell shell(runtime);
    if (!output.screenshotFrames.empty() && output.screenshot.empty()) {
        std::fprintf(stderr, "vandra: --screenshot-frame needs --screenshot FILE\n");
        return Usage();
    }
    std::unique_ptr<app::FrameOutput> frameOutput;
    try {
        frameOutput = std::make_unique<app::FrameOutput>(runtime, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandra: %s\n", e.what());
        return 1;
    }
    shell.BuildStartScene();
    app::FrameHooks hooks{[&] { return frameOutput->BeforeFrame(); },
                          [&](long long frame) { frameOutput->AfterFrame(frame); }};
    long long frames = shell.Run(options, &g_stop, hooks);
    bool shotsOk = frameOutput->Finish(frames);
    engine::Log::Info("vandra: stopping after " + std::to_string(frames) + " frames" +
                      (g_stop ? " (signal)" : ""));
    runtime.Shutdown();  // application-quit notifications, then the scene goes
    frameOutput.reset();
    return shotsOk ? 0 : 1;
}
