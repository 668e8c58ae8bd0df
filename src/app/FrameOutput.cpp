#include "app/FrameOutput.h"

#include <cstdio>
#include <filesystem>

#include "engine/Log.h"
#include "render/FrameBuffer.h"

namespace app {
namespace {

engine::KeyCode EngineKey(const std::string& name) {
    using engine::KeyCode;
    static const std::pair<const char*, KeyCode> keys[] = {
        {"Escape", KeyCode::Escape}, {"Return", KeyCode::Return},       {"Space", KeyCode::Space},
        {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},       {"UpArrow", KeyCode::UpArrow},
        {"DownArrow", KeyCode::DownArrow}, {"LeftArrow", KeyCode::LeftArrow}, {"RightArrow", KeyCode::RightArrow},
        {"F1", KeyCode::F1}};
    for (auto& [n, k] : keys)
        if (name == n) return k;
    return KeyCode::None;
}

}  // namespace

FrameOutput::FrameOutput(engine::Runtime& runtime, OutputOptions options)
    : runtime_(runtime), options_(std::move(options)) {
    render::FrameBuffer::Of(runtime_);
    input_.key = [this](const std::string& name) {
        if (auto k = EngineKey(name); k != engine::KeyCode::None) runtime_.GetInput().PressKey(k);
    };
    if (options_.window) {
        auto& screen = runtime_.GetScreen();
        window_ = std::make_unique<Window>(screen.width, screen.height, "Vandra", options_.windowScale);
        engine::Log::Info("vandra: window " + std::to_string(window_->windowWidth()) + "x" +
                          std::to_string(window_->windowHeight()) + " for a screen of " + std::to_string(screen.width) +
                          "x" + std::to_string(screen.height));
    }
}

FrameOutput::~FrameOutput() = default;

bool FrameOutput::BeforeFrame() { return !window_ || window_->Poll(input_); }

void FrameOutput::AfterFrame(long long frame) {
    if (window_) window_->Present(render::FrameBuffer::Of(runtime_).image());
    if (!options_.screenshot.empty() && options_.screenshotFrames.count(frame)) Shoot(frame);
}

bool FrameOutput::Finish(long long framesRun) {
    if (options_.screenshot.empty()) return true;
    if (options_.screenshotFrames.empty()) {
        if (framesRun > 0) Shoot(framesRun);
    } else {
        for (long long f : options_.screenshotFrames)
            if (f > framesRun)
                engine::Log::Error("vandra: no screenshot of frame " + std::to_string(f) + ": the run ended after " +
                                   std::to_string(framesRun) + " frames");
    }
    return !failed_;
}

std::string FrameOutput::ShotPath(const std::string& file, long long frame, bool numbered) {
    if (!numbered) return file;
    std::filesystem::path p(file);
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%04lld", frame);
    std::string ext = p.has_extension() ? p.extension().string() : ".png";
    return (p.parent_path() / (p.stem().string() + digits + ext)).string();
}

bool FrameOutput::Shoot(long long frame) {
    if (frame == lastShot_) return true;
    lastShot_ = frame;
    std::shared_ptr<render::Image> readBack;
    const render::Image* picture = &render::FrameBuffer::Of(runtime_).image();
    if (window_) {
        readBack = window_->ReadBack();
        if (readBack) picture = readBack.get();
    }
    std::string path = ShotPath(options_.screenshot, frame, options_.screenshotFrames.size() > 1);
    std::string error;
    if (!picture->SavePng(path, &error)) {
        engine::Log::Error("vandra: cannot write screenshot " + path + ": " + error);
        failed_ = true;
        return false;
    }
    engine::Log::Info("vandra: screenshot of frame " + std::to_string(frame) + " written to " + path);
    return true;
}

}  // namespace app
