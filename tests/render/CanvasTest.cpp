/*
 * Draws into small images through Canvas and reads single pixels back, covering transforms,
 * clipping, layers, image fills, the placeholder for a missing image and triangles. In each test
 * the canvas lives in an inner block and is destroyed before the first pixel is read, while the
 * image outlives it. Coordinates start at the top left, with y growing downwards.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "render/Canvas.h"

using vandra::engine::Color;
using vandra::engine::Rect;
using vandra::render::Canvas;
using vandra::render::FillMethod;
using vandra::render::Image;
using vandra::render::ImagePaint;
using vandra::render::Rgba8;

namespace {

const Color kRed{1, 0, 0, 1};
const Rgba8 kRed8{255, 0, 0, 255};
const Rgba8 kNone{0, 0, 0, 0};

// A 2x2 picture with one colour per quadrant.
std::shared_ptr<Image> Quadrants() {
    auto image = Image::Create(2, 2);
    image->SetPixel(0, 0, {255, 0, 0, 255});
    image->SetPixel(1, 0, {0, 255, 0, 255});
    image->SetPixel(0, 1, {0, 0, 255, 255});
    image->SetPixel(1, 1, {255, 255, 255, 255});
    return image;
}

}  // namespace

TEST(Canvas, ShapesLandWhereTheTransformPutsThem) {
    auto image = Image::Create(40, 40);
    {
        Canvas c(*image);
        Canvas::Scope s(c);
        c.Translate(10, 0);
        c.FillRect({0, 0, 10, 10}, kRed);
        // A bar 20 wide rotated a quarter turn about its left end points down.
        c.RotateAbout(90, {10, 20});
        // The pivot is in translated coordinates: (10, 20) is image point (20, 20). The bar
        // therefore covers x 18 to 22 and y 20 to 40 in the image, instead of x 20 to 40 and y 18
        // to 22.
        c.FillRect({10, 18, 20, 4}, {0, 0, 1, 1});
    }
    EXPECT_EQ(image->GetPixel(15, 5), kRed8);
    EXPECT_EQ(image->GetPixel(5, 5), kNone);
    EXPECT_EQ(image->GetPixel(30, 20), kNone);  // would be there without the rotation
    EXPECT_EQ(image->GetPixel(20, 35), (Rgba8{0, 0, 255, 255}));
}

TEST(Canvas, ClipAndOpacityLastUntilRestore) {
    auto image = Image::Create(20, 10);
    {
        Canvas c(*image);
        c.Save();
        c.ClipRect({0, 0, 10, 10});
        c.SetAlpha(0.5f);
        c.FillRect({0, 0, 20, 5}, kRed);
        c.Restore();
        c.FillRect({0, 5, 20, 5}, kRed);
    }
    Rgba8 half = image->GetPixel(2, 2);
    // Half of 255 is 127.5, so either rounding passes. Red stays 255 because pixels are read back
    // with colour not multiplied by alpha; a premultiplied value would be near 128.
    EXPECT_NEAR(half.a, 128, 1);
    EXPECT_EQ(half.r, 255);
    EXPECT_EQ(image->GetPixel(15, 2), kNone);  // clipped away
    EXPECT_EQ(image->GetPixel(15, 7), kRed8);  // after Restore: full and unclipped
}

TEST(Canvas, GreyLayerDrainsColourAndLayerAlphaAppliesOnce) {
    auto image = Image::Create(10, 10);
    {
        Canvas c(*image);
        c.BeginLayer(0.5f, true);
        // Two overlapping opaque rects inside a half-opaque layer: the overlap is no darker.
        c.FillRect({0, 0, 6, 10}, kRed);
        // Covers x 4 to 10, so x 4 to 6 is painted twice. With opacity applied to each rect the
        // overlap would reach 0.5 + 0.5 * 0.5 = 0.75, an alpha near 191; applied to the finished
        // layer it stays near 128.
        c.FillRect({4, 0, 6, 10}, kRed);
        c.EndLayer();
    }
    Rgba8 single = image->GetPixel(1, 5), overlap = image->GetPixel(5, 5);
    EXPECT_EQ(single, overlap);
    EXPECT_NEAR(single.a, 128, 1);
    EXPECT_EQ(single.r, single.g);
    EXPECT_EQ(single.g, single.b);
    // The usual luma weights for red, about 0.21 to 0.30, give a grey of roughly 54 to 76. The
    // range accepts these but neither black nor an unchanged 255.
    EXPECT_GT(single.r, 40);
    EXPECT_LT(single.r, 120);
}

TEST(Canvas, ImagesDrawTheirSourceRectangleTintedAndFaded) {
    auto quads = Quadrants();
    auto image = Image::Create(20, 10);
    {
        Canvas c(*image);
        // The bottom-right quadrant (white) stretched into the left half, tinted yellow.
        ImagePaint yellow;
        yellow.tint = {1, 1, 0, 1};
        yellow.smooth = false;
        c.DrawImage(quads.get(), {1, 1, 1, 1}, {0, 0, 10, 10}, yellow);
        ImagePaint faded;
        faded.alpha = 0.5f;
        faded.smooth = false;
        // The empty source rectangle stands for the whole picture, so each quadrant becomes 5 by 5
        // pixels: (12, 2) falls in red and (12, 8) in blue.
        c.DrawImage(quads.get(), {}, {10, 0, 10, 10}, faded);
    }
    EXPECT_EQ(image->GetPixel(5, 5), (Rgba8{255, 255, 0, 255}));
    Rgba8 topLeft = image->GetPixel(12, 2), bottomLeft = image->GetPixel(12, 8);
    EXPECT_EQ(topLeft.r, 255);
    EXPECT_NEAR(topLeft.a, 128, 1);
    EXPECT_EQ(bottomLeft.b, 255);
    EXPECT_EQ(bottomLeft.r, 0);
}

struct FillCase {
    FillMethod method;
    int origin;
    float amount;
    bool clockwise;
    // Which quadrants of a 20x20 image show: top-left, top-right, bottom-left, bottom-right.
    bool shows[4];
};

class FillAmount : public testing::TestWithParam<FillCase> {};

TEST_P(FillAmount, ShowsThePartTheMethodAndOriginSay) {
    const FillCase& k = GetParam();
    auto white = Image::Create(1, 1);
    white->Fill({255, 255, 255, 255});
    auto image = Image::Create(20, 20);
    {
        Canvas c(*image);
        ImagePaint p;
        p.fill = k.method;
        p.fillOrigin = k.origin;
        p.fillAmount = k.amount;
        p.fillClockwise = k.clockwise;
        c.DrawImage(white.get(), {}, {0, 0, 20, 20}, p);
    }
    // Sample well inside each quadrant, away from the pie's edges.
    const int at[4][2] = {{4, 7}, {15, 7}, {4, 13}, {15, 13}};
    for (int q = 0; q < 4; ++q) EXPECT_EQ(image->GetPixel(at[q][0], at[q][1]).a != 0, k.shows[q]) << "quadrant " << q;
}

// None ignores its amount of 0.1 and shows everything. For the straight fills, origin 0 starts at
// the left or top and origin 1 at the opposite side. Three quarters clockwise from the top leaves
// out the top-left quadrant, the last one reached.
INSTANTIATE_TEST_SUITE_P(Methods, FillAmount,
                         testing::Values(FillCase{FillMethod::None, 0, 0.1f, true, {1, 1, 1, 1}},
                                         FillCase{FillMethod::Horizontal, 0, 0.5f, true, {1, 0, 1, 0}},
                                         FillCase{FillMethod::Horizontal, 1, 0.5f, true, {0, 1, 0, 1}},
                                         FillCase{FillMethod::Vertical, 0, 0.5f, true, {1, 1, 0, 0}},
                                         FillCase{FillMethod::Vertical, 1, 0.5f, true, {0, 0, 1, 1}},
                                         FillCase{FillMethod::Horizontal, 0, 0.f, true, {0, 0, 0, 0}},
                                         FillCase{FillMethod::Horizontal, 0, 1.f, true, {1, 1, 1, 1}},
                                         // From the top, a quarter turn clockwise is the top-right quadrant.
                                         FillCase{FillMethod::Radial360, 0, 0.25f, true, {0, 1, 0, 0}},
                                         FillCase{FillMethod::Radial360, 0, 0.25f, false, {1, 0, 0, 0}},
                                         FillCase{FillMethod::Radial360, 0, 0.75f, true, {0, 1, 1, 1}},
                                         FillCase{FillMethod::Radial180, 0, 0.5f, true, {0, 1, 0, 1}},
                                         FillCase{FillMethod::Radial90, 0, 0.5f, true, {0, 1, 0, 1}}));

TEST(Canvas, AMissingImageDrawsAPlaceholderAndLogsOncePerName) {
    vandra::engine::LogCapture log;
    auto image = Image::Create(40, 40);
    {
        Canvas c(*image);
        c.DrawImage(nullptr, {}, {0, 0, 40, 40}, {}, "icons/sword");
        c.DrawImage(nullptr, {}, {0, 0, 40, 40}, {}, "icons/sword");
    }
    // Two draws with the same name leave one message. The capture is created before the first draw
    // so that it can count it.
    EXPECT_EQ(log.Count("icons/sword"), 1u);
    EXPECT_EQ(image->GetPixel(20, 6), (Rgba8{255, 0, 255, 255}));
}

TEST(Canvas, TrianglesFillTheirUnionWhateverTheirWinding) {
    auto image = Image::Create(20, 20);
    const vandra::engine::Vector2 v[] = {{10, 10}, {0, 0}, {20, 0}, {20, 20}, {0, 20}};
    // Index 0 is the centre and 1 to 4 are the corners, clockwise from the top left. The winding
    // of the four valid triangles alternates. Index 9 has no vertex among the five, and the other
    // triangles must still be drawn.
    const int fan[] = {0, 1, 2, 0, 3, 2, 0, 3, 4, 0, 1, 4, 0, 9, 1};  // last one has a bad index
    {
        Canvas c(*image);
        c.FillTriangles(v, fan, kRed);
    }
    for (auto [x, y] : {std::pair{10, 3}, {17, 10}, {10, 17}, {3, 10}}) EXPECT_EQ(image->GetPixel(x, y), kRed8);
}
