#pragma once
// What a run shows and records of its frames: the window (`--window`) and the screenshots
// (`--screenshot FILE.png`, `--screenshot-frame N`). Both read the runtime's frame buffer.
//
// Screenshots: each listed frame N is written once N frames have run; with no frame listed,
// the last frame of the run. With more than one frame, the file name gets the frame number
// before its extension ("shot.png" -> "shot-0010.png"). In a window run the picture is read
// back from the window itself (at the window's size); headless, it is the frame buffer.
//
// Expectations (`--expect FRAME=REFERENCE.png[:TOLERANCE]`): after frame FRAME the picture is
// compared with the reference, channel by channel in straight RGBA; a pixel differs when any
// channel is more than TOLERANCE (0 to 255, default 0) apart. When any pixel differs (or the
// sizes do), an error line says how much, and the difference picture is written beside the
// reference as "<name>.diff.png" (the frame dimmed to grey, the differing pixels red); a
// match removes an old difference picture.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Window.h"
#include "render/Image.h"
#include "engine/Runtime.h"

namespace vandra::app {

struct Expectation {
    long long frame = 0;
    std::string reference;
    int tolerance = 0;
    // "30=ref.png", "30=ref.png:8"; false when the text is not one.
    static bool Parse(const std::string& text, Expectation& out);
    // "ref.png" -> "ref.diff.png"
    static std::string DiffPath(const std::string& reference);
};

struct OutputOptions {
    bool window = false;
    std::vector<Expectation> expectations;
    float windowScale = 0;  // <= 0: fit the desktop
    std::string screenshot;
    std::set<long long> screenshotFrames;
};

class FrameOutput {
public:
    // Opens the window when asked (throws std::runtime_error when it cannot).
    FrameOutput(engine::Runtime& runtime, OutputOptions options);
    ~FrameOutput();

    // Before each frame: window events go to the input. False once the window was closed.
    bool BeforeFrame();
    // After frame `frame` (1 for the first): shows it and writes a screenshot that is due.
    void AfterFrame(long long frame);
    // At the end of the run: the last frame's screenshot when no frame was listed, and an
    // error line for listed frames the run never reached. False if a screenshot failed or
    // a listed frame was never reached.
    bool Finish(long long framesRun);
    // What went wrong with the outputs and expectations, one short text each.
    const std::vector<std::string>& failures() const { return failures_; }

    // The window of a `--window` run, else null.
    Window* window() { return window_.get(); }
    // What the window feeds: the UI root (pointer) and the input simulator (keys, text).
    WindowInput& input() { return input_; }
    // The file name of frame `frame`'s screenshot.
    static std::string ShotPath(const std::string& file, long long frame, bool numbered);

private:
    bool Shoot(long long frame);
    void FollowCaret();
    void Check(const Expectation& e, long long frame);
    // The picture of the frame just run: the window's, else the frame buffer.
    std::shared_ptr<render::Image> Picture(const render::Image*& picture);

    engine::Runtime& runtime_;
    OutputOptions options_;
    std::unique_ptr<Window> window_;
    WindowInput input_;
    long long lastShot_ = -1;
    bool failed_ = false;
    std::vector<std::string> failures_;
};

}  // namespace vandra::app
