/*
 * Checks the exporter that turns an effect into PNG frames with transparency. Each frame is
 * pictured over black and over white, and the difference between the two gives the alpha. The
 * static helpers for folder, file name and alpha are tested on their own. The remaining tests tick
 * a Runtime with a half-transparent quad, through off-screen targets, through a split screen, and
 * with a file that cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "fx/FxKinds.h"
#include "fx/ParticleExporter.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "render/SceneRenderer.h"
#include "support/TempDir.h"

using vandra::fx::ParticleExporter;
using vandra::render::Image;
using vandra::render::Rgba8;
namespace fs = std::filesystem;

TEST(ParticleExporter, TheFolderIsNumberedPastTheOnesThatExist) {
    testsupport::TempDir dir;
    std::string base = dir / "ParticlePng";
    EXPECT_EQ(ParticleExporter::ChooseFolder(base), base);
    fs::create_directory(base);
    fs::create_directory(base + "1");
    // The plain name and the one with 1 are both taken, so the next free number is 2.
    EXPECT_EQ(ParticleExporter::ChooseFolder(base), base + "2");
}

TEST(ParticleExporter, FileNamesHaveAtLeastFourDigits) {
    EXPECT_EQ(ParticleExporter::FileName("ParticlePng2", "fx_", 7), "ParticlePng2/fx_0007.png");
    EXPECT_EQ(ParticleExporter::FileName("out", "", 12345), "out/12345.png");
    // Braces in the animation name are copied as they stand and not read as a format pattern.
    EXPECT_EQ(ParticleExporter::FileName("out", "{0}{1:D04}", 1), "out/{0}{1:D04}0001.png");
}

TEST(ParticleExporter, AlphaComesFromTheDifferenceAndStaysInRange) {
    struct Case {
        Rgba8 black, white, expected;
    };
    // Alpha is 255 minus how much brighter the white picture is, and the colour is the black
    // picture's divided by that alpha. In the third case 191 - 64 = 127 gives alpha 128, and red
    // becomes 64 * 255 / 128, about 128. In the last, 255 - 200 = 55 gives alpha 200, and green
    // becomes 10 * 255 / 200, about 13.
    const Case cases[] = {
        {{200, 100, 50, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},   // equal: opaque, black's colour
        {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}},              // black on black, white on white
        {{64, 32, 0, 255}, {191, 159, 127, 255}, {128, 64, 0, 128}},       // half transparent: colour / 0.5
        {{200, 250, 10, 255}, {100, 100, 100, 255}, {200, 250, 10, 255}},  // white darker: alpha kept at 1
        {{200, 10, 10, 255}, {255, 65, 65, 255}, {255, 13, 13, 200}},      // colour / alpha capped at 255
    };
    // Each case once in a row of eight (the bulk of a row) and once alone (a row's tail).
    for (int width : {8, 1}) {
        for (int i = 0; i < 5; ++i) {
            auto black = Image::Create(width, 1), white = Image::Create(width, 1), out = Image::Create(width, 1);
            black->Fill(cases[i].black);
            white->Fill(cases[i].white);
            ParticleExporter::ComposeAlpha(*black, *white, 0, *out);
            // The last pixel of the row is read. The colours may be off by one for rounding, but
            // alpha must be exact.
            Rgba8 got = out->GetPixel(width - 1, 0), want = cases[i].expected;
            EXPECT_EQ(got.a, want.a) << i << " width " << width;
            EXPECT_NEAR(got.r, want.r, 1) << i << " width " << width;
            EXPECT_NEAR(got.g, want.g, 1) << i << " width " << width;
            EXPECT_NEAR(got.b, want.b, 1) << i << " width " << width;
        }
    }
    // Split screen: the white picture is the right half of one image.
    auto screen = Image::Create(4, 1), half = Image::Create(2, 1);
    screen->SetPixel(0, 0, {0, 0, 0, 255});
    screen->SetPixel(2, 0, {255, 255, 255, 255});
    // Both inputs are the same image, and the 2 is the column where the white half begins. Output
    // pixel 0 therefore compares columns 0 and 2, black against white, and comes out fully
    // transparent.
    ParticleExporter::ComposeAlpha(*screen, *screen, 2, *half);
    EXPECT_EQ(half->GetPixel(0, 0).a, 0);
}

namespace {

// An effect (a half-transparent red quad) and the exporter capturing it.
struct Capture : testing::Test {
    vandra::engine::Runtime runtime;
    testsupport::TempDir dir;
    Capture() {
        vandra::fx::RegisterFxKinds();
        runtime.GetScreen() = {64, 32};
        auto& quad = runtime.CreateObject("effect");
        quad.localScale = {4, 4, 1};
        quad.AddComponent<vandra::render::MeshFilter>().mesh =
            std::make_shared<vandra::render::Mesh>(vandra::render::Mesh::Quad());
        // Over black this red gives about (128, 0, 0) and over white about (255, 128, 128). The
        // difference of 127 restores alpha 128 and full red, which is what the captured centre is
        // checked for.
        quad.AddComponent<vandra::render::MeshRenderer>().material()->color = {1, 0, 0, 0.5f};
    }
    // The fields are set before the next tick, since the exporter makes its folder and writes its
    // first frame in that tick.
    ParticleExporter& Exporter(int frames) {
        auto& e = runtime.CreateObject("exporter").AddComponent<ParticleExporter>();
        e.folder = dir / "ParticlePng";
        e.animationName = "fx_";
        e.framesToCapture = frames;
        e.cameraSize = 4;
        return e;
    }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) runtime.Tick(0.5);  // any real time: the step is fixed
    }
};

}  // namespace

TEST_F(Capture, WritesEachFrameWithItsAlphaThroughOffScreenTargets) {
    vandra::engine::LogCapture log;
    auto& e = Exporter(3);
    // Six ticks for three frames leave room for the exporter to finish and release what it holds.
    RunFrames(6);
    EXPECT_TRUE(e.useRenderTexture);
    EXPECT_EQ(runtime.GetTime().captureFramerate, 25);
    EXPECT_EQ(e.videoframe, 3);
    EXPECT_TRUE(e.done);
    EXPECT_TRUE(log.Contains("Complete! 3 videoframes rendered (0 indexed)"));
    EXPECT_EQ(e.blackCam->gameObject().name(), "Black Camera");
    EXPECT_EQ(e.blackCam->gameObject().tag, "MainCamera");
    EXPECT_EQ(vandra::render::Camera::main(runtime), e.blackCam);
    EXPECT_EQ(e.whiteCam->gameObject().name(), "White Camera");
    // The first frame ran before the step was fixed; each later one advanced 1/25 s.
    EXPECT_NEAR(runtime.GetTime().time, 0.5 + 5.0 / 25, 1e-9);
    // Frames 1, 2 and 3 ran a capture step each; everything was released after "Complete!".
    for (int frame : {1, 2, 3}) {
        auto image = Image::Load(ParticleExporter::FileName(e.realFolder, "fx_", frame));
        ASSERT_TRUE(image) << frame;
        EXPECT_EQ(image->width(), 64);
        Rgba8 centre = image->GetPixel(32, 16), corner = image->GetPixel(1, 1);
        EXPECT_NEAR(centre.a, 128, 2);
        EXPECT_NEAR(centre.r, 255, 2);
        EXPECT_EQ(corner.a, 0);
    }
    // After completion neither the exporter, its camera nor the scene renderer may still hold a
    // target, and the time scale must be back at 1 so that the game goes on.
    EXPECT_FALSE(e.texb);
    EXPECT_FALSE(e.blackCamRenderTexture);
    EXPECT_FALSE(e.blackCam->targetTexture);
    EXPECT_FALSE(vandra::render::SceneRenderer::Of(runtime).activeTarget);
    EXPECT_EQ(runtime.GetTime().timeScale, 1);
}

TEST_F(Capture, WithoutTargetsTheScreenIsSplitInTwo) {
    // The setting must be in place before the exporter starts, which is when it picks its way of
    // capturing.
    runtime.GetSettings().Set("render.offscreen_targets", "false");
    auto& e = Exporter(2);
    RunFrames(4);
    EXPECT_FALSE(e.useRenderTexture);
    EXPECT_EQ(e.blackCam->rect, (vandra::engine::Rect{0, 0, 0.5f, 1}));
    EXPECT_EQ(e.whiteCam->rect, (vandra::engine::Rect{0.5f, 0, 0.5f, 1}));
    auto image = Image::Load(ParticleExporter::FileName(e.realFolder, "fx_", 1));
    ASSERT_TRUE(image);
    // Each camera gets half of the 64 pixel screen, so the written picture is 32 wide and its
    // centre is at x = 16.
    EXPECT_EQ(image->width(), 32);
    EXPECT_NEAR(image->GetPixel(16, 16).a, 128, 2);
    EXPECT_EQ(image->GetPixel(1, 1).a, 0);
}

TEST_F(Capture, AFailedWriteIsReportedAndNeverCountedAsComplete) {
    vandra::engine::LogCapture log;
    auto& e = Exporter(3);
    runtime.Tick(0.5);  // Start: the folder is made; frame 1 is written
    // Frame 2's file cannot be made: a folder stands in its place.
    std::string blocked = ParticleExporter::FileName(e.realFolder, "fx_", 2);
    fs::create_directory(blocked);
    RunFrames(5);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "cannot write " + blocked + ": "));
    EXPECT_FALSE(log.Contains("Complete!"));
    // Only frame 1 was written, so the count stays at 1. The failure still ends the capture: done
    // is set, frame 3 is not attempted and the time scale returns to 1.
    EXPECT_EQ(e.videoframe, 1);
    EXPECT_TRUE(e.done);
    EXPECT_FALSE(fs::exists(ParticleExporter::FileName(e.realFolder, "fx_", 3)));
    EXPECT_EQ(runtime.GetTime().timeScale, 1);
}
