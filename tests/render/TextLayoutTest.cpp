/*
 * Checks how text is measured, wrapped, aligned and drawn. Measuring tests mostly compare sizes
 * with each other, while drawing tests put text on an empty picture and look at which columns
 * received ink. Limits are loose because glyph shapes depend on the font in use. The canvas is
 * closed in an inner scope before the pixels are read.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "render/Canvas.h"
#include "render/TextLayout.h"

using vandra::render::Canvas;
using vandra::render::HAlign;
using vandra::render::Image;
using vandra::render::TextLayout;
using vandra::render::TextStyle;

namespace {

// The horizontal extent of every pixel with some ink: {first, last} column, or {-1, -1}.
std::pair<int, int> InkColumns(const Image& image) {
    // The inner break stops at the first inked pixel of a column, so last moves at most once per
    // column; both stay -1 for an empty picture.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.GetPixel(x, y).a > 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

}  // namespace

TEST(TextLayout, MeasuresGrowWithTextAndSizeAndWrapIntoLines) {
    TextStyle style;
    style.size = 20;
    auto shortSize = vandra::render::MeasureText("abc", style);
    auto longSize = vandra::render::MeasureText("abcabcabc", style);
    EXPECT_GT(shortSize.x, 0);
    // Three times the text should be about three times as wide; 2.5 leaves room for spacing and
    // rounding.
    EXPECT_GT(longSize.x, 2.5f * shortSize.x);
    style.size = 40;
    EXPECT_GT(vandra::render::MeasureText("abc", style).y, 1.8f * shortSize.y);

    style.size = 20;
    TextLayout wrapped;
    wrapped.Set("the quick brown fox jumps over the lazy dog", style, 100);
    EXPECT_GE(wrapped.LineCount(), 3);
    EXPECT_LE(wrapped.Size().x, 100);
    // The same width limit is passed again, yet the single-line setting must win over it.
    style.singleLine = true;
    wrapped.Set("the quick brown fox jumps over the lazy dog", style, 100);
    EXPECT_EQ(wrapped.LineCount(), 1);
}

TEST(TextLayout, ChineseTextHasGlyphsFromTheInstalledFont) {
    TextStyle style;
    style.size = 24;
    auto image = Image::Create(200, 40);
    {
        Canvas c(*image);
        c.DrawText("开始游戏", {0, 0, 200, 40}, style);
    }
    auto [first, last] = InkColumns(*image);
    ASSERT_GE(first, 0);
    // Four CJK glyphs are about four ems wide; missing glyphs would be narrow boxes or nothing.
    EXPECT_GT(last - first, 80);
    // Four ems at size 24 come to 96, so 90 leaves a little slack; the ink above is allowed less
    // because glyphs have side margins.
    EXPECT_GT(vandra::render::MeasureText("开始游戏", style).x, 90);
}

TEST(TextLayout, AlignmentPlacesTheTextInsideTheBox) {
    struct Case {
        HAlign align;
        int minFirst, maxLast;
    };
    for (Case k : {Case{HAlign::Left, 0, 100}, Case{HAlign::Center, 60, 240}, Case{HAlign::Right, 200, 300}}) {
        TextStyle style;
        style.align = k.align;
        style.size = 20;
        auto image = Image::Create(300, 30);
        {
            Canvas c(*image);
            c.DrawText("Hello", {0, 0, 300, 30}, style);
        }
        auto [first, last] = InkColumns(*image);
        EXPECT_GE(first, k.minFirst) << int(k.align);
        EXPECT_LE(last, k.maxLast) << int(k.align);
        if (k.align == HAlign::Center) {
            EXPECT_NEAR((first + last) / 2.0, 150, 6);
        }
    }
}

TEST(TextLayout, AnUnknownFontFallsBackVisiblyAndIsReportedOnce) {
    vandra::engine::LogCapture log;
    TextStyle style;
    style.font = "No Such Font Family";
    auto image = Image::Create(100, 30);
    {
        Canvas c(*image);
        c.DrawText("abc", {0, 0, 100, 30}, style);
        c.DrawText("abc", {0, 0, 100, 30}, style);
    }
    EXPECT_EQ(log.Count("No Such Font Family"), 1u);
    EXPECT_GE(InkColumns(*image).first, 0);
}

TEST(TextLayout, BrokenMarkupShowsAsPlainText) {
    TextStyle style;
    style.markup = true;
    TextLayout good, broken;
    good.Set("<b>win</b>", style);
    // The bold tag is never closed, so this is not well-formed markup and must be laid out with
    // its tag as ordinary characters.
    broken.Set("<b>win", style);
    EXPECT_GT(good.Size().x, 0);
    // Shown literally, the tag makes it wider than the word alone.
    EXPECT_GT(broken.Size().x, good.Size().x);
}
