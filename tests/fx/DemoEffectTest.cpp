/*
 * Captures the demo effect to PNG files and checks both the pictures and the errors that come
 * back. The tests share one set of options, changed where a case needs it, and send each capture
 * to a folder inside a temporary directory. The picture tests load the sixth frame from the folder
 * named in the result and compare it with some tolerance. The error test breaks one input at a
 * time and looks for its name in the message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fx/EffectCapture.h"
#include "render/Image.h"
#include "support/TempDir.h"

namespace {

vandra::fx::EffectCaptureOptions DemoEffect(const std::string& folder) {
    std::string effects = std::string(VANDRA_SOURCE_DIR) + "/examples/demo/bundles/effects/";
    vandra::fx::EffectCaptureOptions o;
    o.templateFile = effects + "DemoEffect.json";
    o.textures["flame"] = effects + "flame.png";
    o.folder = folder;
    o.animationName = "demo_";
    o.frames = 6;
    o.width = o.height = 128;
    o.cameraSize = 3;
    return o;
}

}  // namespace

// A frame of the demo effect, captured with its transparency, matches the reference picture.
// (VANDRA_UPDATE_REFERENCE=1 writes the reference anew after a deliberate change.)
TEST(DemoEffect, ACapturedFrameMatchesTheReference) {
    testsupport::TempDir dir;
    auto result = vandra::fx::CaptureEffect(DemoEffect(dir / "ParticlePng"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.framesWritten, 6);
    // File numbers start at 1, so the last of the six frames is 0006.
    std::string frame = result.folder + "/demo_0006.png";
    std::string reference = std::string(VANDRA_SOURCE_DIR) + "/tests/fx/reference/demo-effect-0006.png";
    // This has to come after the capture and before the loads. In update mode the frame is then
    // compared with its own copy, so the comparison below cannot fail on content.
    if (std::getenv("VANDRA_UPDATE_REFERENCE"))
        std::filesystem::copy_file(frame, reference, std::filesystem::copy_options::overwrite_existing);
    auto got = vandra::render::Image::Load(frame), want = vandra::render::Image::Load(reference);
    ASSERT_TRUE(got);
    ASSERT_TRUE(want) << reference;
    auto diff = vandra::render::Compare(*got, *want, 12);
    ASSERT_TRUE(diff.sameSize);
    // Integer division: 16384 / 100 lets 163 pixels, about one percent, exceed the tolerance of
    // 12.
    EXPECT_LE(diff.pixelsOver, 128 * 128 / 100) << "max channel difference " << diff.maxChannel;
    EXPECT_LT(diff.meanChannel, 1.0);
    // Not an empty picture: the effect covers a good part of it, partly transparent.
    int seen = 0, partly = 0;
    for (int y = 0; y < got->height(); ++y)
        for (int x = 0; x < got->width(); ++x) {
            auto a = got->GetPixel(x, y).a;
            seen += a > 0;
            partly += a > 0 && a < 255;
        }
    // At least 1639 of the 16384 pixels must be visible; without this a blank frame would match a
    // blank reference.
    EXPECT_GT(seen, 128 * 128 / 10);
    EXPECT_GT(partly, 100);
}

TEST(DemoEffect, TheSplitScreenPathGivesTheSamePicture) {
    testsupport::TempDir dir;
    auto targets = vandra::fx::CaptureEffect(DemoEffect(dir / "a"));
    auto options = DemoEffect(dir / "b");
    options.width = 256;  // two halves of 128
    options.splitScreen = true;
    auto split = vandra::fx::CaptureEffect(options);
    ASSERT_TRUE(targets.ok) << targets.error;
    ASSERT_TRUE(split.ok) << split.error;
    auto a = vandra::render::Image::Load(targets.folder + "/demo_0006.png"),
         b = vandra::render::Image::Load(split.folder + "/demo_0006.png");
    ASSERT_TRUE(a && b);
    auto diff = vandra::render::Compare(*a, *b, 12);
    ASSERT_TRUE(diff.sameSize);
    EXPECT_LE(diff.pixelsOver, 128 * 128 / 100);
}

TEST(DemoEffect, ABadTemplateOrTextureIsAClearError) {
    testsupport::TempDir dir;
    auto o = DemoEffect(dir / "x");
    o.textures["flame"] = dir / "missing.png";
    auto r = vandra::fx::CaptureEffect(o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("missing.png"), std::string::npos) << r.error;
    dir.Write("bad.json", R"({"name": "x", "components": [{"kind": "NoSuchKind"}]})");
    // Starting again from the good options restores the flame texture, so the second error can
    // only come from the template.
    o = DemoEffect(dir / "x");
    o.templateFile = dir / "bad.json";
    r = vandra::fx::CaptureEffect(o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("NoSuchKind"), std::string::npos) << r.error;
}
