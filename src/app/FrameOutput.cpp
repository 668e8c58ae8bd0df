/*
 * Shows, captures and checks the frames of a run. The constructor fills input_ with callbacks into
 * the UI and, for a window run, opens the window and ties the UI's clipboard to it. For each
 * frame, BeforeFrame polls the window's events into those callbacks, and AfterFrame presents the
 * result before screenshots and comparisons read it. Finish comes once, after the last frame, and
 * reports the frames that were asked for but not reached. Problems are logged and collected in
 * failures_, while failed_ follows screenshots alone and decides what Finish returns.
 */
#include "app/FrameOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/Log.h"
#include "render/FrameBuffer.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "ui/InputSimulator.h"
#include "ui/UIPainter.h"

namespace vandra::app {

// Splits at the first '=' and then at the last ':', so "30=a:b.png:8" gives frame 30, reference
// "a:b.png" and tolerance 8. The fields are filled in as they are read, so `out` may be half
// changed when the result is false.
bool Expectation::Parse(const std::string& text, Expectation& out) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string frame = text.substr(0, eq), rest = text.substr(eq + 1);
    // Twelve digits at most always fit a long long, so stoll cannot throw here; signs and spaces
    // are refused as non-digits.
    if (frame.find_first_not_of("0123456789") != std::string::npos || frame.size() > 12) return false;
    out.frame = std::stoll(frame);
    if (out.frame < 1) return false;
    // Reset explicitly, because `out` may carry a tolerance from earlier use and the text need not
    // name one.
    out.tolerance = 0;
    auto colon = rest.rfind(':');
    if (colon != std::string::npos) {
        std::string tol = rest.substr(colon + 1);
        // An empty tolerance ("30=ref.png:") is refused, not read as 0. Three digits keep stoi in
        // range, and the check below turns away 256 to 999.
        if (tol.empty() || tol.size() > 3 || tol.find_first_not_of("0123456789") != std::string::npos) return false;
        out.tolerance = std::stoi(tol);
        if (out.tolerance > 255) return false;
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) return false;
    out.reference = rest;
    return true;
}

// Only the last extension is replaced: "shots/ref.v2.png" gives "shots/ref.v2.diff.png".
std::string Expectation::DiffPath(const std::string& reference) {
    std::filesystem::path p(reference);
    return (p.parent_path() / (p.stem().string() + ".diff.png")).string();
}

// The screen size must be settled in the runtime before this runs, as the window is created from
// it. The callbacks keep references to the runtime and to this object, so both must outlive any
// use of input_.
FrameOutput::FrameOutput(engine::Runtime& runtime, OutputOptions options)
    : runtime_(runtime), options_(std::move(options)) {
    render::FrameBuffer::Of(runtime_);
    // Mouse and touch-as-mouse go to the UI root as touch 0 (motion without a button hovers);
    // the wheel, keys and text go to the UI the way an input script's do (keys reach the engine's
    // key input too).
    input_.pointer = [&runtime](PointerPhase phase, float x, float y, bool pressed, int button) {
        engine::Vector2 p{x, y};
        auto& root = ui::GRoot::Of(runtime);
        switch (phase) {
            case PointerPhase::Down: root.TouchBegin(p, 0, button); break;
            case PointerPhase::Move:
                // The same motion event is a drag while a button is held and a hover otherwise, so
                // a plain mouse move never reaches the UI as a touch.
                if (pressed)
                    root.TouchMove(p, 0);
                else
                    root.Hover(p);
                break;
            case PointerPhase::Up: root.TouchEnd(p, 0); break;
        }
    };
    input_.wheel = [](float x, float y, float dx, float dy) { ui::InputSimulator::Wheel({x, y}, dx, dy); };
    input_.key = [](const std::string& name) { ui::InputSimulator::Key(name); };
    input_.text = [](const std::string& text) { ui::InputSimulator::Text(text); };
    // Text still being composed in an input method goes in with its cursor, apart from the
    // finished text above.
    input_.editing = [](const std::string& text, int cursor) { ui::InputSimulator::Compose(text, cursor); };
    // A resized window is a new screen, as a rotated device's is: the frame buffer takes the
    // size at the next frame and the UI root follows it at once (the game's entry component
    // fits its content scale again in its next update).
    input_.resize = [this](int width, int height) {
        engine::Screen& screen = runtime_.GetScreen();
        // An event that repeats the current size ends here, so the UI root is not laid out again
        // and nothing is logged.
        if (screen.width == width && screen.height == height) return;
        screen.width = width, screen.height = height;
        ui::GRoot::Of(runtime_).FollowScreen();
        engine::Log::Info("vandra: the window is now " + std::to_string(width) + "x" + std::to_string(height) +
                          "; the screen follows it");
    };
    if (options_.window) {
        auto& screen = runtime_.GetScreen();
        window_ = std::make_unique<Window>(screen.width, screen.height, "Vandra", options_.windowScale);
        // Copy and paste in the UI go through the system's clipboard.
        Window* window = window_.get();
        // The clipboard callbacks hold a bare pointer to the window, so they must be gone before
        // window_ is; the destructor sees to that.
        ui::GRoot::inst().clipboard = {[window] { return window->ClipboardText(); },
                                       [window](const std::string& text) { window->SetClipboardText(text); }};
        engine::Log::Info("vandra: window " + std::to_string(window_->windowWidth()) + "x" +
                          std::to_string(window_->windowHeight()) + " for a screen of " + std::to_string(screen.width) +
                          "x" + std::to_string(screen.height));
    }
}

FrameOutput::~FrameOutput() {
    // This body runs before the members are destroyed, so the callbacks go while the window still
    // exists. GRoot::inst() takes no runtime argument, hence the check that this object's runtime
    // is still the current one.
    if (window_ && engine::Runtime::Current() == &runtime_) ui::GRoot::inst().clipboard = {};
}

// Needs a window: AfterFrame calls it only inside its window branch. It runs after each presented
// frame, so the candidates follow a caret that moves by typing, scrolling or layout.
void FrameOutput::FollowCaret() {
    // The input method's candidates go beside the caret of the focused input.
    auto* input = dynamic_cast<ui::GTextInput*>(ui::GRoot::inst().focus());
    // The cast gives null both when nothing has the focus and when the focused object is not a
    // text input; the last rectangle given to the window then stays.
    if (!input || !input->onStage()) return;
    engine::Rect caret = ui::UIPainter::CaretRect(*input);
    auto& root = ui::GRoot::inst();
    engine::Vector2 a = root.RootToScreen(input->LocalToRoot({caret.x, caret.y}));
    // The caret is taken as 2 units wide in the input's own space. Converting two opposite
    // corners, not a size, carries the scaling of the UI tree over to the screen.
    engine::Vector2 b = root.RootToScreen(input->LocalToRoot({caret.x + 2, caret.y + caret.height}));
    // The corners may change order in the conversion, so the smaller coordinates and absolute
    // distances form the rectangle.
    window_->SetTextInputRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

// A headless run has nothing to poll and always goes on; its end is left to the frame loop's other
// bounds.
bool FrameOutput::BeforeFrame() { return !window_ || window_->Poll(input_); }

// Presenting comes first because Shoot and Check read the picture back from the window, and would
// otherwise see the frame before.
void FrameOutput::AfterFrame(long long frame) {
    if (window_) {
        window_->Present(render::FrameBuffer::Of(runtime_));
        FollowCaret();
    }
    // With no frame listed the set is empty and nothing is taken here; Finish then takes the last
    // frame.
    if (!options_.screenshot.empty() && options_.screenshotFrames.count(frame)) Shoot(frame);
    // The loop does not stop at the first hit, so one frame can be compared with several
    // references, each with its own tolerance.
    for (const Expectation& e : options_.expectations)
        if (e.frame == frame) Check(e, frame);
}

// `picture` ends up pointing either at the frame buffer's image or into the returned image, so the
// caller must hold the returned pointer for as long as it uses `picture`. A null return is not an
// error: it means the frame buffer is the picture, headless or because the read back gave nothing.
std::shared_ptr<render::Image> FrameOutput::Picture(const render::Image*& picture) {
    std::shared_ptr<render::Image> readBack;
    picture = &render::FrameBuffer::Of(runtime_).image();
    if (window_) {
        readBack = window_->ReadBack();
        if (readBack) picture = readBack.get();
    }
    return readBack;
}

// Ends in one of three ways: an unreadable reference and a difference each add to failures_, a
// match adds nothing. None of them touches failed_, so comparisons do not change the result of
// Finish.
void FrameOutput::Check(const Expectation& e, long long frame) {
    const render::Image* picture = nullptr;
    // `keep` looks unused but owns the image read back from the window; dropping it would leave
    // `picture` dangling.
    auto keep = Picture(picture);
    std::string error;
    auto reference = render::Image::Load(e.reference, &error);
    const std::string diffPath = Expectation::DiffPath(e.reference);
    if (!reference) {
        engine::Log::Error("vandra: --expect: cannot read the reference " + e.reference + ": " + error);
        failures_.push_back("the reference " + e.reference + " cannot be read");
        return;
    }
    render::ImageDifference d = render::Compare(*picture, *reference, e.tolerance);
    if (d.sameSize && d.pixelsOver == 0) {
        // The error_code form does not throw, so a missing old difference picture, the usual case,
        // passes quietly.
        std::error_code ignored;
        std::filesystem::remove(diffPath, ignored);
        engine::Log::Info("vandra: frame " + std::to_string(frame) + " matches " + e.reference);
        return;
    }
    std::string how;
    if (!d.sameSize) {
        how = "is " + std::to_string(picture->width()) + "x" + std::to_string(picture->height()) + ", the reference " +
              std::to_string(reference->width()) + "x" + std::to_string(reference->height());
    } else {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", d.meanChannel);
        how = "differs from " + e.reference + " in " + std::to_string(d.pixelsOver) + " pixels (tolerance " +
              std::to_string(e.tolerance) + ", largest difference " + std::to_string(d.maxChannel) + ", mean " + mean +
              ")";
    }
    // The difference picture: the frame in dimmed grey, every pixel beyond the tolerance red.
    const int w = picture->width(), h = picture->height();
    render::Image diff(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            render::Rgba8 p = picture->GetPixel(x, y);
            render::Rgba8 q = reference->GetPixel(x, y);
            bool inside = x < reference->width() && y < reference->height();
            // The largest of the four channel distances decides, not their sum: with tolerance 8,
            // a pixel off by 8 in each channel still passes and one off by 9 in a single channel
            // does not.
            int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            // Where the frame is larger than the reference, the surplus pixels have nothing to
            // match and are painted red.
            if (!inside || m > e.tolerance) {
                diff.SetPixel(x, y, {255, 0, 0, 255});
            } else {
                // The weighted brightness is quartered and lifted by 64, so black becomes 64 and
                // white 64 + 255 / 4 = 127. The picture stays recognisable and the red stands out.
                auto grey = static_cast<uint8_t>(64 + (p.r * 3 + p.g * 6 + p.b) / 10 / 4);
                diff.SetPixel(x, y, {grey, grey, grey, 255});
            }
        }
    diff.MarkChanged();
    std::string wrote;
    if (diff.SavePng(diffPath, &error)) {
        wrote = "; the difference is in " + diffPath;
    } else {
        engine::Log::Error("vandra: cannot write the difference picture " + diffPath + ": " + error);
        // A difference picture that cannot be written is a failure of its own; the mismatch itself
        // is still reported below, only without a path.
        failures_.push_back("the difference picture " + diffPath + " cannot be written");
    }
    engine::Log::Error("vandra: frame " + std::to_string(frame) + " " + how + wrote);
    failures_.push_back("frame " + std::to_string(frame) + (d.sameSize ? " differs from " : " does not fit ") +
                        e.reference);
}

// `framesRun` is the number of the last frame that ran, so a larger listed number was never
// reached. Missed expectations go to failures_ alone; missed screenshots also set failed_.
bool FrameOutput::Finish(long long framesRun) {
    for (const Expectation& e : options_.expectations)
        if (e.frame > framesRun) {
            engine::Log::Error("vandra: --expect: the run ended after " + std::to_string(framesRun) +
                               " frames, before frame " + std::to_string(e.frame));
            failures_.push_back("frame " + std::to_string(e.frame) + " was never reached");
        }
    if (options_.screenshot.empty()) return true;
    if (options_.screenshotFrames.empty()) {
        // A run of no frames has no picture to save, and that does not count as a failure.
        if (framesRun > 0) Shoot(framesRun);
    } else {
        for (long long f : options_.screenshotFrames)
            if (f > framesRun) {
                engine::Log::Error("vandra: no screenshot of frame " + std::to_string(f) + ": the run ended after " +
                                   std::to_string(framesRun) + " frames");
                failures_.push_back("no screenshot of frame " + std::to_string(f));
                failed_ = true;
            }
    }
    // failed_ may also have been set by a Shoot during the run, so an early write error still
    // shows at the end.
    return !failed_;
}

// Four digits are a minimum, not a limit: frame 12345 gives "shot-12345.png". A numbered name
// without an extension gets ".png"; an unnumbered one is returned as given.
std::string FrameOutput::ShotPath(const std::string& file, long long frame, bool numbered) {
    if (!numbered) return file;
    std::filesystem::path p(file);
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%04lld", frame);
    std::string ext = p.has_extension() ? p.extension().string() : ".png";
    return (p.parent_path() / (p.stem().string() + digits + ext)).string();
}

bool FrameOutput::Shoot(long long frame) {
    // A frame is attempted once. lastShot_ is set before the write, so a failed write is not
    // repeated for the same frame, and failed_ keeps the memory of it. The starting value -1
    // matches no frame, as frames count from 1.
    if (frame == lastShot_) return true;
    lastShot_ = frame;
    std::shared_ptr<render::Image> readBack;
    const render::Image* picture = &render::FrameBuffer::Of(runtime_).image();
    if (window_) {
        readBack = window_->ReadBack();
        if (readBack) picture = readBack.get();
    }
    // Numbers are added when more than one frame is listed, even if the run ends before the
    // second.
    std::string path = ShotPath(options_.screenshot, frame, options_.screenshotFrames.size() > 1);
    std::string error;
    if (!picture->SavePng(path, &error)) {
        engine::Log::Error("vandra: cannot write screenshot " + path + ": " + error);
        failures_.push_back("the screenshot " + path + " cannot be written");
        failed_ = true;
        return false;
    }
    engine::Log::Info("vandra: screenshot of frame " + std::to_string(frame) + " written to " + path);
    return true;
}

}  // namespace vandra::app
