// vandra: the native shell of the game client.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/FrameOutput.h"
#include "app/RunReport.h"
#include "app/Shell.h"
#include "app/ShellSettings.h"
#include "app/StopGuard.h"
#include "app/Subsystems.h"
#include "engine/audio/AudioMixer.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "ui/InputScript.h"
#include "script/Host.h"

using namespace vandra;

namespace {

const char kUsage[] =
    "usage: vandra run [--settings FILE]... [--frames N] [--seconds S] [--fast] [--watch]\n"
    "                  [--window [--window-scale S]] [--screenshot FILE.png [--screenshot-frame N]...]\n"
    "                  [--input FILE] [--audio-out FILE.wav] [--expect FRAME=REFERENCE.png[:TOLERANCE]]...\n"
    "                  [--strict]\n"
    "       vandra api [FILE] [--annotations FILE] [--luacheck FILE]\n"
    "  run                  the shell\n"
    "    --settings FILE    TOML settings (repeatable; later files override earlier keys)\n"
    "    --frames N         stop after N frames\n"
    "    --seconds S        stop after S seconds of game time\n"
    "    --fast             run frames back to back on simulated time\n"
    "    --watch            reload a script module when its file changes\n"
    "    --window           show the screen in a window (mouse, touch and keys go to the UI)\n"
    "    --window-scale S   window size as a share of the screen size (default: fit the desktop)\n"
    "    --screenshot F     write the frame as PNG to F (the last frame unless frames are given)\n"
    "    --screenshot-frame N  the frame to write (repeatable; F gets -NNNN then)\n"
    "    --input FILE       play an input script: \"FRAME click PATH|X,Y\", touch, drag, key, text\n"
    "    --audio-out F      also write the audio mix of the run to the WAV file F\n"
    "    --expect N=REF.png[:T]  compare frame N with the picture REF.png, each channel within T\n"
    "                       (0-255, default 0); a difference is an error line and REF.diff.png\n"
    "    --strict           exit 3 when the game did not start, a script error was logged, the\n"
    "                       update never completed, an output failed or an expected frame differs\n"
    "  api [FILE]           the script API reference (Markdown), to standard output or FILE\n"
    "    --annotations F    also write the API as Lua language server annotations to F\n"
    "    --luacheck F       also write a luacheck configuration naming the shell's globals to F\n";

// Exit code 2 marks a wrong command line; failures after parsing return 1.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Accepts only a text that is a number from end to end. "12x" fails because strtod stops at the x,
// an empty text fails the first test, and "nan" and "inf" fail the range tests. The upper bound of
// 1e15 is below 2^53, so whole numbers stay exact and fit a long long.
bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *text && end && *end == '\0' && out >= 0 && out <= 1e15;
}

// Needs a value already range-checked by ParseNumber, since casting a double that does not fit is
// undefined. 3 passes; 2.5 becomes 2 and fails.
bool Whole(double n) { return n == static_cast<double>(static_cast<long long>(n)); }

// Writes `text` into `file` (left untouched when it already says the same).
int WriteOut(const std::string& file, const std::string& text) {
    if (auto old = engine::Files::ReadAll(file); old && *old == text) return 0;
    try {
        auto parent = std::filesystem::path(file).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent);
        engine::Files::WriteAtomic(file, text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandra api: cannot write %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    return 0;
}

// `vandra api [FILE] [--annotations FILE] [--luacheck FILE]`: the reference of every binding
// the shell registers, from the binding layer itself (to standard output, or into FILE),
// and, from the same registry, the language server's annotations and a luacheck
// configuration.
int Api(int argc, char** argv) {
    std::string reference, annotations, luacheck;
    bool referenceToFile = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--annotations" || arg == "--luacheck") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vandra: %s needs a value\n", arg.c_str());
                return Usage();
            }
            (arg == "--annotations" ? annotations : luacheck) = argv[++i];
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "vandra: unknown option %s\n", arg.c_str());
            return Usage();
        }
        if (referenceToFile) {
            std::fprintf(stderr, "vandra: api takes one reference file, got %s too\n", arg.c_str());
            return Usage();
        }
        reference = arg;
        referenceToFile = true;
    }
    app::InstallSubsystems();
    engine::Log::SetConsoleEnabled(false);
    std::string text, lsp, check;
    {
        vandra::engine::Runtime runtime;
        vandra::script::Host host;
        host.ApplyBinders();
        text = host.ApiReference();
        script::ApiModel model = host.Api();
        if (!annotations.empty()) lsp = script::LuaAnnotations(model);
        if (!luacheck.empty()) check = script::LuacheckConfig(model, host.OtherGlobals());
    }
    int rc = 0;
    if (referenceToFile)
        rc |= WriteOut(reference, text);
    else if (annotations.empty() && luacheck.empty()) {
        std::fputs(text.c_str(), stdout);
        rc |= std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!annotations.empty()) rc |= WriteOut(annotations, lsp);
    if (!luacheck.empty()) rc |= WriteOut(luacheck, check);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "api") == 0) return Api(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "run") != 0) {
        if (argc >= 2) std::fprintf(stderr, "vandra: unknown command %s\n", argv[1]);
        return Usage();
    }
    vandra::app::RunOptions options;
    vandra::app::OutputOptions output;
    std::string inputScript;
    bool strict = false;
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
        if (arg == "--window") {
            output.window = true;
            continue;
        }
        if (arg == "--watch") {
            options.watch = true;
            continue;
        }
        if (arg == "--strict") {
            strict = true;
            continue;
        }
        const bool takesText = arg == "--settings" || arg == "--screenshot" || arg == "--input" ||
                               arg == "--audio-out" || arg == "--expect";
        const bool takesNumber =
            arg == "--frames" || arg == "--seconds" || arg == "--window-scale" || arg == "--screenshot-frame";
        if (!takesText && !takesNumber) {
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
        if (arg == "--screenshot") {
            output.screenshot = value;
            continue;
        }
        if (arg == "--input") {
            inputScript = value;
            continue;
        }
        if (arg == "--audio-out") {
            options.audioOut = value;
            continue;
        }
        if (arg == "--expect") {
            app::Expectation e;
            if (!app::Expectation::Parse(value, e)) {
                std::fprintf(stderr,
                             "vandra: --expect wants FRAME=REFERENCE.png[:TOLERANCE] (a frame from 1, a "
                             "tolerance from 0 to 255), got \"%s\"\n",
                             value);
                return Usage();
            }
            output.expectations.push_back(e);
            continue;
        }
        double n = 0;
        const bool parsed = ParseNumber(value, n);
        const char* want = nullptr;
        if (arg == "--frames" && !(parsed && Whole(n))) want = "a whole number of frames";
        if (arg == "--seconds" && !parsed) want = "a number of seconds";
        if (arg == "--window-scale" && !(parsed && n > 0)) want = "a number above 0";
        if (arg == "--screenshot-frame" && !(parsed && n >= 1 && Whole(n))) want = "a frame number from 1";
        if (want) {
            std::fprintf(stderr, "vandra: %s wants %s, got \"%s\"\n", arg.c_str(), want, value);
            return Usage();
        }
        if (arg == "--frames")
            options.frames = static_cast<long long>(n);
        else if (arg == "--seconds")
            options.seconds = n;
        else if (arg == "--window-scale")
            output.windowScale = float(n);
        else
            output.screenshotFrames.insert(static_cast<long long>(n));
    }

    vandra::app::StopGuard guard(options.seconds);
    vandra::app::InstallSubsystems();
    vandra::engine::Runtime runtime;
    try {
        vandra::app::ShellSettings::Load(options.settingsFiles, runtime);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandra: %s\n", e.what());
        return 1;
    }
    if (!options.audioOut.empty()) runtime.GetSettings().Set("audio.out_file", options.audioOut);
    // A window run plays sound out loud unless the settings choose an output.
    if (output.window && !runtime.GetSettings().Has("audio.output")) runtime.GetSettings().Set("audio.output", "sdl");
    // What this run uses, secrets only as "(set)".
    std::string used;
    for (auto& [key, value] : runtime.GetSettings().All()) {
        bool secret = vandra::app::ShellSettings::IsSecret(key);
        used += (used.empty() ? "" : ", ") + key + "=" + (secret ? (value.empty() ? "(empty)" : "(set)") : value);
    }
    engine::Log::Info("vandra: settings " + used);
    app::RunReport report;
    app::Shell shell(runtime);
    if (!output.screenshotFrames.empty() && output.screenshot.empty()) {
        std::fprintf(stderr, "vandra: --screenshot-frame needs --screenshot FILE\n");
        return Usage();
    }
    // The audio mix's file is opened before the first frame: one that cannot be written
    // ends the start, as a bad screenshot path ends the run.
    if (runtime.GetSettings().Has("audio.out_file") && engine::audio::AudioMixer::Of(runtime).recordingFailed())
        return 1;
    std::unique_ptr<app::FrameOutput> frameOutput;
    try {
        frameOutput = std::make_unique<vandra::app::FrameOutput>(runtime, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandra: %s\n", e.what());
        return 1;
    }
    if (!inputScript.empty()) {
        try {
            vandra::ui::InputScript::Load(inputScript).Play(runtime);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vandra: input script %s: %s\n", inputScript.c_str(), e.what());
            return 1;
        }
    }
    shell.BuildStartScene();
    vandra::app::FrameHooks hooks{[&] { return frameOutput->BeforeFrame(); },
                                  [&](long long frame) { frameOutput->AfterFrame(frame); }};
    long long frames = shell.Run(options, &guard.stop(), hooks, &guard.watch());
    bool outputsOk = frameOutput->Finish(frames);
    report.NoteRun(frames);
    engine::Log::Info("vandra: stopping after " + std::to_string(frames) + " frames" +
                      (guard.signal() ? " (signal)"
                       : guard.stop() ? " (stop)"
                                      : ""));
    vandra::script::Host::ClearStop();  // the scripts' quit handlers run in full
    runtime.Shutdown();                 // application-quit notifications, then the scene goes
    if (runtime.GetSettings().Has("audio.out_file") && engine::audio::AudioMixer::Of(runtime).recordingFailed()) {
        report.NoteOutputFailure("the audio mix could not be written");
        outputsOk = false;
    }
    for (const std::string& f : frameOutput->failures()) report.NoteOutputFailure(f);
    frameOutput.reset();
    // The last lines of every run: what it did, and under --strict whether it failed.
    engine::Log::Info(report.Summary());
    if (strict && !report.Failures().empty()) {
        std::string line = report.FailureLine();
        engine::Log::Error(line);
        return app::RunReport::kStrictFailure;
    }
    return outputsOk ? 0 : 1;
}
