#include "app/FrameOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/Log.h"
#include "render/FrameBuffer.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "ui/InputSimulator.h"
#include "ui/UIPainter.h"

namespace vandra::app {
namespace {

}  // namespace

FrameOutput::FrameOutput(engine::Runtime& runtime, OutputOptions options)
    : runtime_(runtime), options_(std::move(options)) {
    render::FrameBuffer::Of(runtime_);
    // Mouse and touch-as-mouse go to the UI root as touch 0 (motion without a button hovers);
    // keys and text go to the UI (keys reach the engine's key input too).
    input_.pointer = [](PointerPhase phase, float x, float y, bool pressed) {
        engine::Vector2 p{x, y};
        auto& root = ui::GRoot::inst();
        switch (phase) {
            case PointerPhase::Down: root.TouchBegin(p, 0); break;
            case PointerPhase::Move:
                if (pressed)
                    root.TouchMove(p, 0);
                else
                    root.Hover(p);
                break;
            case PointerPhase::Up: root.TouchEnd(p, 0); break;
        }
    };
    input_.key = [](const std::string& name) { ui::InputSimulator::Key(name); };
    input_.text = [](const std::string& text) { ui::InputSimulator::Text(text); };
    input_.editing = [](const std::string& text, int cursor) { ui::InputSimulator::Compose(text, cursor); };
    if (options_.window) {
        auto& screen = runtime_.GetScreen();
        window_ = std::make_unique<Window>(screen.width, screen.height, "Vandra", options_.windowScale);
        // Copy and paste in the UI go through the system's clipboard.
        Window* window = window_.get();
        ui::GRoot::inst().clipboard = {[window] { return window->ClipboardText(); },
                                       [window](const std::string& text) { window->SetClipboardText(text); }};
        engine::Log::Info("vandra: window " + std::to_string(window_->windowWidth()) + "x" +
                          std::to_string(window_->windowHeight()) + " for a screen of " + std::to_string(screen.width) +
                          "x" + std::to_string(screen.height));
    }
}

FrameOutput::~FrameOutput() {
    if (window_ && engine::Runtime::Current() == &runtime_) ui::GRoot::inst().clipboard = {};
}

void FrameOutput::FollowCaret() {
    // The input method's candidates go beside the caret of the focused input.
    auto* input = dynamic_cast<ui::GTextInput*>(ui::GRoot::inst().focus());
    if (!input || !input->onStage()) return;
    engine::Rect caret = ui::UIPainter::CaretRect(*input);
    auto& root = ui::GRoot::inst();
    engine::Vector2 a = root.RootToScreen(input->LocalToRoot({caret.x, caret.y}));
    engine::Vector2 b = root.RootToScreen(input->LocalToRoot({caret.x + 2, caret.y + caret.height}));
    window_->SetTextInputRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

bool FrameOutput::BeforeFrame() { return !window_ || window_->Poll(input_); }

void FrameOutput::AfterFrame(long long frame) {
    if (window_) {
        window_->Present(render::FrameBuffer::Of(runtime_));
        FollowCaret();
    }
    if (!options_.screenshot.empty() && options_.screenshotFrames.count(frame)) Shoot(frame);
}

bool FrameOutput::Finish(long long framesRun) {
    if (options_.screenshot.empty()) return true;
    if (options_.screenshotFrames.empty()) {
        if (framesRun > 0) Shoot(framesRun);
    } else {
        for (long long f : options_.screenshotFrames)
            if (f > framesRun) {
                engine::Log::Error("vandra: no screenshot of frame " + std::to_string(f) + ": the run ended after " +
                                   std::to_string(framesRun) + " frames");
                failed_ = true;
            }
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

}  // namespace vandra::app
