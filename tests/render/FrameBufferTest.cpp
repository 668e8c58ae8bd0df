/*
 * Ticks a Runtime and checks when its FrameBuffer draws, what it repaints and in what order. Layer
 * callbacks paint through a Canvas, components supply GUI labels, and the tests then read the
 * pixels, the frame counters and the repaint record. A first frame, MarkDirty, damage on the
 * screen, a new screen size or a changed GUI list leads to drawing; a tick without any of these is
 * skipped. Many callbacks hold references to test locals, which must live through every tick that
 * runs them.
 */
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "render/FrameBuffer.h"

using vandra::render::FrameBuffer;

namespace {

// Records what the frame buffer had drawn when the end of each frame came.
class EndOfFrameProbe : public vandra::engine::Component {
public:
    std::vector<uint64_t> seen;
    void Start() override { StartCoroutine(Watch()); }
    vandra::engine::Task Watch() {
        // Never returns: each pass records one entry per frame and waits again, so the coroutine
        // is still suspended when the test ends.
        for (;;) {
            co_await vandra::engine::EndOfFrame{};
            seen.push_back(FrameBuffer::Of(runtime()).framesDrawn);
        }
    }
};

}  // namespace

TEST(FrameBuffer, AnUnchangedFrameDrawsNothing) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen().width = 64;
    runtime.GetScreen().height = 32;
    auto& fb = FrameBuffer::Of(runtime);
    int calls = 0;
    std::vector<int> order;
    fb.AddLayer(5, [&](vandra::render::Canvas& c) {
        ++calls;
        order.push_back(5);
        c.FillRect({0, 0, 8, 8}, {1, 0, 0, 1});
    });
    // Added second but drawn first: layers run in ascending order of their number, not in the
    // order they were added.
    fb.AddLayer(1, [&](vandra::render::Canvas&) { order.push_back(1); });

    for (int i = 0; i < 5; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fb.framesDrawn, 1u);
    EXPECT_EQ(fb.framesSkipped, 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 5}));
    EXPECT_EQ(fb.image().GetPixel(2, 2), (vandra::render::Rgba8{255, 0, 0, 255}));

    fb.MarkDirty();
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(calls, 2);

    // The screen changing size is a change too.
    runtime.GetScreen().width = 100;
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(fb.image().width(), 100);
    EXPECT_EQ(&FrameBuffer::Of(runtime), &fb);
}

TEST(FrameBuffer, IsDrawnBeforeEndOfFrameTasksResume) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {16, 16};
    auto& fb = FrameBuffer::Of(runtime);
    auto& probe = runtime.CreateObject("probe").AddComponent<EndOfFrameProbe>();
    runtime.Tick(1.0 / 60);
    fb.MarkDirty();
    runtime.Tick(1.0 / 60);
    ASSERT_EQ(probe.seen.size(), 2u);
    // If the frame were drawn after these tasks resumed, the values would be 0 and 1. The second
    // tick needs the MarkDirty above, or the count would stay at 1.
    EXPECT_EQ(probe.seen[0], 1u);
    EXPECT_EQ(probe.seen[1], 2u);
}

namespace {

class Overlay : public vandra::engine::Component {
public:
    std::string text = "42%";
    void OnGUI() override { runtime().GetGui().Label({0, 0, 60, 20}, text, 16, {1, 1, 1, 1}); }
};

}  // namespace

TEST(FrameBuffer, DrawsTheGuiListAndRedrawsOnlyWhenItChanges) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {60, 20};
    auto& fb = FrameBuffer::Of(runtime);
    auto& overlay = runtime.CreateObject("overlay").AddComponent<Overlay>();
    for (int i = 0; i < 3; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(fb.framesDrawn, 1u);
    int lit = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 20; ++y) lit += fb.image().GetPixel(x, y).r > 128;
    EXPECT_GT(lit, 10);
    overlay.text = "43%";
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(fb.framesDrawn, 2u);
}

TEST(FrameBuffer, DamageRepaintsOnlyItsRectanglesUntilItCoversMostOfTheScreen) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {100, 100};
    auto& fb = FrameBuffer::Of(runtime);
    // The layer reads this by reference, so switching to blue after the first frame tells
    // repainted pixels apart from old red ones.
    vandra::engine::Color color{1, 0, 0, 1};
    int draws = 0;
    fb.AddLayer(0, [&](vandra::render::Canvas& c) {
        ++draws;
        c.FillRect({0, 0, 100, 100}, color);
    });
    runtime.Tick(1.0 / 60);
    color = {0, 0, 1, 1};
    // Two rectangles apart, one of them partly off the screen: each is drawn on its own.
    fb.AddDamage({10, 10, 5, 5});
    fb.AddDamage({90, 90, 20, 20});
    draws = 0;
    runtime.Tick(1.0 / 60);
    // The layer runs once for each rectangle, and although it fills the whole screen each time,
    // only that rectangle changes. The second one is cut to 10 by 10 at the screen's edge.
    EXPECT_EQ(draws, 2);
    EXPECT_FALSE(fb.repaint().full);
    EXPECT_EQ(fb.repaint().rects, (std::vector<vandra::render::PixelRect>{{10, 10, 5, 5}, {90, 90, 10, 10}}));
    EXPECT_EQ(fb.image().GetPixel(12, 12), (vandra::render::Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(fb.image().GetPixel(95, 95), (vandra::render::Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(fb.image().GetPixel(50, 50), (vandra::render::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(fb.image().GetPixel(15, 15), (vandra::render::Rgba8{255, 0, 0, 255}));
    // Overlapping ones are merged into one pass.
    fb.AddDamage({0, 0, 10, 10});
    fb.AddDamage({5, 5, 10, 10});
    draws = 0;
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(fb.repaint().rects, (std::vector<vandra::render::PixelRect>{{0, 0, 15, 15}}));
    // Off the screen: nothing to draw.
    fb.AddDamage({-50, 0, 20, 20});
    uint64_t drawn = fb.framesDrawn;
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(fb.framesDrawn, drawn);
    // More than half the screen: one full repaint.
    fb.AddDamage({0, 0, 100, 60});
    // 100 * 60 is 6000 of 10000 pixels, so (50, 80) turns blue although it lies outside the
    // rectangle.
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(fb.repaint().full);
    EXPECT_EQ(fb.image().GetPixel(50, 80), (vandra::render::Rgba8{0, 0, 255, 255}));
}

namespace {

class Ticker : public vandra::engine::Component {
public:
    std::string text = "score 1";
    void OnGUI() override {
        runtime().GetGui().Label({10, 10, 30, 20}, text, 16, {1, 1, 1, 1}, false);  // runs past its box
    }
};

}  // namespace

TEST(FrameBuffer, AChangedGuiLabelRepaintsOnlyWhereItWasAndIs) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {200, 100};
    auto& fb = FrameBuffer::Of(runtime);
    fb.AddLayer(0, [](vandra::render::Canvas& c) { c.FillRect({0, 0, 200, 100}, {0.2f, 0.3f, 0.4f, 1}); });
    auto& ticker = runtime.CreateObject("ticker").AddComponent<Ticker>();
    runtime.Tick(1.0 / 60);
    // Long, then short, then longer again: the short text forces the repaint to clear what the
    // long one left behind, beyond the label's 30-pixel box.
    for (const char* text : {"score 12345", "s", "score 99"}) {
        ticker.text = text;
        runtime.Tick(1.0 / 60);
        EXPECT_FALSE(fb.repaint().full);
        EXPECT_LT(fb.repaint().extents.right(), 150);
        // The copy has to be taken before the full repaint overwrites the image. Zero tolerance
        // then shows any pixel the partial repaint got wrong.
        auto partial = fb.image().Copy(0, 0, 200, 100);
        fb.MarkDirty();
        runtime.Tick(1.0 / 60);
        EXPECT_EQ(vandra::render::Compare(*partial, fb.image(), 0).pixelsOver, 0) << text;
    }
}

// Work before each render runs where it is registered: a step may remove itself or others and
// add new ones while the steps run, each change taking effect from the next frame.
TEST(FrameBuffer, PreRenderStepsMayRemoveAndAddStepsWhileTheyRun) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen().width = 8;
    runtime.GetScreen().height = 8;
    auto& fb = FrameBuffer::Of(runtime);
    std::string trace;
    int once = 0, later = 0, keep = 0;
    once = fb.AddPreRender([&] {
        trace += "once ";
        // The step goes on using its captures after removing itself, so the running callback must
        // stay alive until it returns. The id is already set here because the step runs in Render,
        // not in AddPreRender.
        fb.RemovePreRender(once);
        later = fb.AddPreRender([&] { trace += "later "; });
        int gone = fb.AddPreRender([&] { trace += "never "; });
        fb.RemovePreRender(gone);
    });
    keep = fb.AddPreRender([&] { trace += "keep "; });
    for (int i = 0; i < 3; ++i) {
        // Nothing is marked dirty between these calls, yet the steps run on each one.
        fb.Render();
        trace += "| ";
    }
    EXPECT_EQ(trace, "once keep | keep later | keep later | ");
    fb.RemovePreRender(keep);
    fb.Render();
    EXPECT_EQ(trace, "once keep | keep later | keep later | later ");
}
