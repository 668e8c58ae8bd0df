/*
 * Checks pictures in memory and on disk: pixels set by hand are encoded to PNG and decoded back,
 * saved and loaded, copied in part and compared. The tests share no state, so they can run in any
 * order. Failures are expected to come back as false or an empty result, with the reason in the
 * error string.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"
#include "render/Image.h"

using vandra::render::Image;
using vandra::render::Rgba8;

TEST(Image, PngRoundTripKeepsStraightColoursIncludingHalfTransparentOnes) {
    auto image = Image::Create(3, 2);
    const Rgba8 pixels[] = {{255, 0, 0, 255},   {0, 255, 0, 128},     {10, 20, 30, 0},
                            {200, 100, 50, 64}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    // Index i runs row by row: i = 4 goes to column 1, row 1.
    for (int i = 0; i < 6; ++i) image->SetPixel(i % 3, i / 3, pixels[i]);

    auto png = image->EncodePng();
    std::string error;
    auto back = Image::Decode(png, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width(), 3);
    ASSERT_EQ(back->height(), 2);
    for (int i = 0; i < 6; ++i) {
        Rgba8 got = back->GetPixel(i % 3, i / 3), want = pixels[i];
        if (want.a == 0) want = {0, 0, 0, 0};  // a transparent pixel keeps no colour
        // Premultiplied storage rounds low-alpha colours a little.
        int tol = want.a == 255 || want.a == 0 ? 0 : 255 / want.a + 1;
        EXPECT_NEAR(got.r, want.r, tol) << i;
        EXPECT_NEAR(got.g, want.g, tol) << i;
        EXPECT_NEAR(got.b, want.b, tol) << i;
        EXPECT_EQ(got.a, want.a) << i;
    }
}

TEST(Image, DecodeRefusesWhatIsNoPicture) {
    std::string error;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(Image::Decode(junk, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Image::Decode({}, &error));
    EXPECT_FALSE(Image::Load("/nonexistent/pic.png", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Image, SaveIntoAMissingFolderFailsWithAReasonAndLeavesNothing) {
    testsupport::TempDir dir;
    auto image = Image::Create(4, 4);
    std::string error;
    std::string path = dir / "no/such/folder/out.png";
    EXPECT_FALSE(image->SavePng(path, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));

    std::string good = dir / "out.png";
    ASSERT_TRUE(image->SavePng(good, &error)) << error;
    EXPECT_TRUE(Image::Load(good));
    // A finished save must leave no temporary file beside the picture.
    EXPECT_FALSE(std::filesystem::exists(good + ".tmp"));
}

TEST(Image, CopyTakesTheRectangleClampedToTheBounds) {
    auto image = Image::Create(4, 4);
    image->SetPixel(3, 3, {9, 8, 7, 255});
    // Only 2 of the 10 requested columns and rows exist from (2, 2) on, so the result is 2x2 and
    // source pixel (3, 3) lands at (1, 1).
    auto part = image->Copy(2, 2, 10, 10);
    ASSERT_EQ(part->width(), 2);
    ASSERT_EQ(part->height(), 2);
    EXPECT_EQ(part->GetPixel(1, 1), (Rgba8{9, 8, 7, 255}));
    EXPECT_EQ(part->GetPixel(0, 0), (Rgba8{}));
}

TEST(Image, CompareReportsTheLargestChannelDifference) {
    auto a = Image::Create(2, 2), b = Image::Create(2, 2);
    a->Fill({100, 100, 100, 255});
    b->Fill({100, 100, 100, 255});
    b->SetPixel(1, 0, {110, 100, 100, 255});
    // With a threshold of 5, the one pixel that differs by 10 in red counts as over; the other
    // three are equal.
    auto d = vandra::render::Compare(*a, *b, 5);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.maxChannel, 10);
    EXPECT_EQ(d.pixelsOver, 1);
    EXPECT_FALSE(vandra::render::Compare(*a, *Image::Create(3, 2)).sameSize);
}
