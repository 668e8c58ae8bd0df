// Fonts beyond the default one: the installed fallback set, fonts a game ships, bitmap fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "render/BitmapFont.h"
#include "render/Canvas.h"
#include "render/FontRegistry.h"
#include "render/TextLayout.h"

using namespace vandra;

using render::BitmapFont;
using render::Canvas;
using render::FontRegistry;
using render::Image;
using render::Rgba8;
using render::TextLayout;
using render::TextStyle;

namespace {

const std::string kFonts = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Fonts";

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// What global games show: every script here and emoji draw from installed fonts, not as boxes.
TEST(Fonts, TheScriptsGamesShipAndEmojiHaveGlyphs) {
    const char* texts[] = {
        "👍 🎉 ❤️",      // emoji
        "नमस्ते दुनिया",            // Devanagari
        "สวัสดีชาวโลก",            // Thai
        "مرحبا بالعالم",         // Arabic
        "שלום עולם",             // Hebrew
        "안녕하세요",            // Hangul
        "こんにちは、カタカナ",  // Japanese kana
        "Привет, Γειά σου",      // Cyrillic, Greek
        "বাংলা தமிழ் తెలుగు",      // Bengali, Tamil, Telugu
        "Xin chào, Türkçe",      // Latin with diacritics
        "开始游戏 👍 Start",      // mixed in one line
    };
    for (const char* text : texts) {
        TextLayout layout;
        TextStyle style;
        layout.Set(text, style);
        EXPECT_EQ(layout.UnknownGlyphs(), 0) << text;
    }
    // The count itself works: a code point no font has is a box.
    TextLayout none;
    none.Set("a\U0010FFFDb", TextStyle{});
    EXPECT_EQ(none.UnknownGlyphs(), 1);
}

TEST(Fonts, EmojiDrawInColour) {
    auto image = Image::Create(64, 64);
    {
        Canvas c(*image);
        TextStyle style;
        style.size = 40;
        c.DrawText("👍", {0, 0, 64, 64}, style);
    }
    // Black text would leave only greys; the colour font's yellow shows.
    int coloured = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgba8 p = image->GetPixel(x, y);
            if (p.a > 200 && p.r > 150 && p.b < 100) ++coloured;
        }
    EXPECT_GT(coloured, 50);
}

TEST(Fonts, AFontFileIsProbedAndAddedByItsFamily) {
    std::vector<uint8_t> bytes = ReadBytes(kFonts + "/DSEG7Classic-Regular.ttf");
    ASSERT_FALSE(bytes.empty());
    std::string error;
    EXPECT_EQ(FontRegistry::Probe(bytes, &error).value_or(error), "DSEG7 Classic");

    // Refused, each with its reason: not a font (a picture), too short, too large.
    std::vector<uint8_t> png = ReadBytes(kFonts + "/digits.png");
    std::vector<uint8_t> large(FontRegistry::kMaxFontBytes + 1, 0);
    large[1] = 1;  // a TrueType header first, so only the size refuses it
    struct Case {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {{png, "not a TrueType or OpenType font"},
                 {{0, 1, 0}, "not a TrueType or OpenType font"},
                 {large, "more than a font may have"}};
    for (auto& c : cases) {
        error.clear();
        EXPECT_FALSE(FontRegistry::Probe(c.bytes, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(FontRegistry::Add(c.bytes, &error));
    }

    // The family is not installed; once added it draws, in its own glyphs.
    auto draw = [](const std::string& family) {
        auto image = Image::Create(160, 40);
        Canvas c(*image);
        TextStyle style;
        style.font = family;
        style.size = 30;
        c.DrawText("88:88", {0, 0, 160, 40}, style);
        return image;
    };
    uint64_t before = FontRegistry::Generation();
    EXPECT_FALSE(FontRegistry::HasFamily("DSEG7 Classic"));
    auto fallback = draw("");
    EXPECT_EQ(FontRegistry::Add(bytes, &error).value_or(error), "DSEG7 Classic");
    EXPECT_EQ(FontRegistry::Add(bytes, &error).value_or(error), "DSEG7 Classic");  // once is enough
    EXPECT_EQ(FontRegistry::Generation(), before + 1);
    EXPECT_TRUE(FontRegistry::HasFamily("DSEG7 Classic"));
    auto added = draw("DSEG7 Classic");
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) differ += added->GetPixel(x, y).a != fallback->GetPixel(x, y).a;
    EXPECT_GT(differ, 200);
}

namespace {

const char* kDigits =
    "info face=\"Digits\" size=12\n"
    "common lineHeight=14 base=12 pages=1\n"
    "page id=0 file=\"digits.png\"\n"
    "char id=49 x=0 y=0 width=8 height=12 xadvance=10\n"
    "char id=50 x=8 y=0 width=8 height=12 xadvance=10\n"
    "char id=51 x=16 y=0 width=8 height=12 xadvance=10\n"
    "char id=46 x=24 y=8 width=4 height=4 xoffset=1 yoffset=8 xadvance=6\n"
    "kerning first=49 second=50 amount=-2\n";

// The atlas of kDigits: "1" red, "2" green, "3" blue, "." white.
std::shared_ptr<BitmapFont> Digits() {
    std::string error;
    auto font = BitmapFont::Parse(kDigits, &error);
    EXPECT_TRUE(font) << error;
    auto page = Image::Create(32, 16);
    auto rect = [&](int x0, int y0, int w, int h, Rgba8 c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) page->SetPixel(x, y, c);
    };
    rect(0, 0, 8, 12, {255, 0, 0, 255});
    rect(8, 0, 8, 12, {0, 255, 0, 255});
    rect(16, 0, 8, 12, {0, 0, 255, 255});
    rect(24, 8, 4, 4, {255, 255, 255, 255});
    font->pages[0] = page;
    return font;
}

}  // namespace

TEST(Fonts, BitmapTextPlacesGlyphsByAdvanceOffsetAndKerning) {
    TextStyle style;
    style.bitmapFont = Digits();
    style.size = 12;
    TextLayout layout;
    layout.Set("12.3", style);
    // 1 at 0, 2 kerned back to 8, "." at 18 (+1 offset, 8 down), 3 at 24.
    EXPECT_EQ(layout.Size(), (engine::Vector2{34, 14}));
    auto image = Image::Create(40, 20);
    {
        Canvas c(*image);
        layout.Draw(c, {0, 0, 40, 20});
    }
    EXPECT_EQ(image->GetPixel(3, 5), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(image->GetPixel(8, 5), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(image->GetPixel(15, 11), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(image->GetPixel(20, 10), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(image->GetPixel(20, 5).a, 0);
    EXPECT_EQ(image->GetPixel(26, 5), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(layout.InkBounds({0, 0, 40, 20}), (engine::Rect{0, 0, 32, 12}));
    EXPECT_EQ(layout.UnknownGlyphs(), 0);

    // Twice the size is twice as big; right-aligned it ends at the box's edge; a character
    // the font lacks is counted and draws nothing.
    style.size = 24;
    style.align = render::HAlign::Right;
    layout.Set("31x", style);
    EXPECT_EQ(layout.UnknownGlyphs(), 1);
    EXPECT_EQ(layout.InkBounds({0, 0, 100, 40}), (engine::Rect{60, 0, 36, 24}));

    // Newlines and wrapping at the box width (after the last space that fits).
    style.size = 12;
    style.align = render::HAlign::Left;
    layout.Set("11\n22 33", style, 45);
    EXPECT_EQ(layout.LineCount(), 2);
    layout.Set("11 22 33", style, 45);
    EXPECT_EQ(layout.LineCount(), 2);
    layout.Set("11 22 33", style, 0);
    EXPECT_EQ(layout.LineCount(), 1);
}

TEST(Fonts, BitmapFontDescriptionsAreCheckedWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"info size=12\n", "no \"common\" line"},
        {"common base=1\n", "line 1: \"common\" needs lineHeight"},
        {"common lineHeight=14\npage id=0 file=\"a.png\"\nchar id=49 x=-1\n", "line 3: x=-1 is not a whole number"},
        {"common lineHeight=14\npage id=0 file=\"a.png\"\nchar id=49 width=99999\n", "width=99999"},
        {"common lineHeight=14\npage id=0 file=\"a.png\"\nchar id=49 page=3\n", "on page 3, which is not listed"},
        {"common lineHeight=14 pages=2\npage id=0 file=\"a.png\"\n", "page 1 has no file"},
        {"common lineHeight=14\npage id=0 file=\"a.png\nchar\n", "line 2: not a line"},
        {"common lineHeight=14 pages=99\n", "pages=99"},
        {"common lineHeight=14\npage id=0\n", "\"page\" needs file"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BitmapFont::Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    EXPECT_FALSE(BitmapFont::Parse(std::string(BitmapFont::kMaxDescriptionBytes + 1, ' ')));
    EXPECT_TRUE(BitmapFont::LooksLike("\xEF\xBB\xBFinfo face=\"x\"\n"));
    EXPECT_FALSE(BitmapFont::LooksLike("\x00\x01\x00\x00"));
}
