// Fonts a package ships: TrueType/OpenType files used by family, and bitmap fonts.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "UiFixture.h"
#include "engine/Log.h"
#include "render/BitmapFont.h"
#include "render/Canvas.h"
#include "render/FontRegistry.h"
#include "render/Image.h"
#include "ui/GTextField.h"
#include "ui/UIPainter.h"

using namespace vandra;

namespace {

using render::Rgba8;
using ui::UIPackage;

const std::string kFonts = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Fonts";

class FontTest : public UiTest {
protected:
    // Paints a single object straight onto an image of its own size, without a runtime or a Tick,
    // so each call shows the object's state at that moment. Fractions of the size are cut off.
    std::shared_ptr<render::Image> Draw(ui::GObject& view) {
        auto image = render::Image::Create(int(view.width()), int(view.height()));
        render::Canvas c(*image);
        ui::UIPainter::DrawObject(c, view);
        return image;
    }
};

// Pixels with any ink that differ between two bands of rows of the same picture.
int Differing(const render::Image& a, int rowA, int rowB, int rows) {
    // Compares alpha only, so colour plays no part. Both bands must lie within the picture, since
    // the rows are not checked against its height.
    int n = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.width(); ++x) n += a.GetPixel(x, rowA + y).a != a.GetPixel(x, rowB + y).a;
    return n;
}

}  // namespace

TEST_F(FontTest, APackageFontDrawsByItemAndFamilyAndABitmapFontFromItsAtlas) {
    // Has to exist before the package loads and the view draws, in order to catch a warning from
    // either.
    engine::LogCapture log;
    UIPackage* pkg = UIPackage::AddPackage(kFonts + "/Fonts");
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(pkg->GetItem("Clock")->fontFamily, "DSEG7 Classic");
    EXPECT_TRUE(render::FontRegistry::HasFamily("DSEG7 Classic"));
    auto view = UIPackage::CreateObject("Fonts", "Main");
    ASSERT_NE(view, nullptr);
    auto frame = Draw(*view);
    EXPECT_FALSE(log.Contains("is not installed"));

    // By item and by family alike, in the font's own glyphs (not the default font's).
    EXPECT_EQ(Differing(*frame, 0, 40, 40), 0);
    // The first two bands, rows 0 and 40, must match exactly; the band at row 80 is text in the
    // default font. The limit of 200 pixels demands a clearly different set of glyphs.
    EXPECT_GT(Differing(*frame, 0, 80, 40), 200);

    // "12.3" at the font's own size: 1 red, 2 kerned 2 back (green), "." offset, 3 blue.
    EXPECT_EQ(frame->GetPixel(3, 125), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(frame->GetPixel(9, 125), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(frame->GetPixel(20, 130), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(frame->GetPixel(26, 125), (Rgba8{0, 0, 255, 255}));
    // "31" at twice the size, right and bottom in its box (100..200, 120..160): 40 wide, 28 high.
    EXPECT_EQ(frame->GetPixel(165, 145), (Rgba8{0, 0, 255, 255}));
    // Right alignment puts the 40 pixel wide text at x = 160..200. This sample falls in the gap
    // between the two digits.
    EXPECT_EQ(frame->GetPixel(178, 145).a, 0);
    EXPECT_EQ(frame->GetPixel(185, 145), (Rgba8{255, 0, 0, 255}));
    // Bottom alignment starts the 28 pixel high text at 160 - 28 = 132, so row 131 must still be
    // empty.
    EXPECT_EQ(frame->GetPixel(185, 131).a, 0);
    if (HasFailure()) frame->SavePng(std::string(VANDRA_BINARY_DIR) + "/ui-fonts-actual.png");

    // Tinted bitmap fonts take the text's colour.
    pkg->GetItem("Digits")->bitmapFont->tint = true;
    auto* score = static_cast<ui::GTextField*>(static_cast<ui::GComponent*>(view.get())->GetChild("score"));
    score->SetColor({0, 0, 0, 1});
    // The same pixel was red above, when the atlas colours were used as they are.
    EXPECT_EQ(Draw(*view)->GetPixel(3, 125), (Rgba8{0, 0, 0, 255}));
}

TEST_F(FontTest, BadFontsAreRefusedNamingThePackageTheFontAndTheFile) {
    // One entry more than the 32 allowed, joined by commas with none before the first.
    std::string fonts33;
    for (int i = 0; i < 33; ++i)
        fonts33 += std::string(i ? ", " : "") + "{\"name\": \"F" + std::to_string(i) + "\", \"file\": \"a.ttf\"}";
    // A valid start for a description. The glyph case adds a character at x = 30 with width 8,
    // which would reach 38 on a page 32 wide.
    const std::string page = "common lineHeight=10\npage id=0 file=\"p.png\"\n";
    struct Case {
        std::string fonts;
        std::string fontFile;  // written as f.ttf, or f.fnt when it starts with "common"
        std::string error;
    } cases[] = {
        {R"({"name": "F", "file": "f.ttf"})", "", "font \"F\": missing font file \"f.ttf\""},
        {R"({"name": "F", "file": "f.ttf"})", "just some text",
         "font \"F\": file \"f.ttf\": not a TrueType or OpenType font, nor a bitmap font description"},
        {R"({"name": "F", "file": "f.fnt"})", "common lineHeight=10\npage id=0 file=\"q.png\"\n",
         "font \"F\": missing page file \"q.png\""},
        {R"({"name": "F", "file": "f.fnt"})", "common lineHeight=10\npage id=0 file=\"../p.png\"\n",
         "page file must be a path inside the package: \"../p.png\""},
        {R"({"name": "F", "file": "f.fnt"})", page + "char id=49 x=30 width=8 height=8\n",
         "font \"F\": glyph 49 lies outside its page \"p.png\" (32x16)"},
        {R"({"name": "F", "file": "f.fnt"})", "common lineHeight=10\npage id=0 file=\"bad.png\"\n",
         "page file \"bad.png\" is not a picture"},
        {R"({"name": "F", "file": "f.fnt"})", "common lineHeight=x\n", "file \"f.fnt\": line 1: lineHeight=x"},
        {fonts33, "", "more than 32 fonts"},
        {R"({"name": "F", "file": "../f.ttf"})", "", "\"file\" must be a path inside the package"},
    };
    // Exists but holds plain text, so the case that names it gets past the missing-file check and
    // fails on the content.
    dir.Write("P/bad.png", "not a picture");
    {
        // Copies a real picture as bytes, so that a case using this page can fail only on its
        // glyph.
        std::ifstream in(kFonts + "/digits.png", std::ios::binary);
        dir.Write("P/p.png", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Removes what the previous case wrote; otherwise the missing-file case could find a font
        // left behind.
        std::filesystem::remove(dir / "P/f.ttf");
        std::filesystem::remove(dir / "P/f.fnt");
        // rfind with position 0 can match only at the start, so this is a test for the prefix. An
        // empty fontFile writes nothing, leaving the file missing.
        if (!c.fontFile.empty()) dir.Write(c.fontFile.rfind("common", 0) == 0 ? "P/f.fnt" : "P/f.ttf", c.fontFile);
        try {
            AddPackage("P", R"({"name": "P", "fonts": [)" + c.fonts + "]}");
            ADD_FAILURE() << "accepted";
        } catch (const ui::PackageError& e) {
            // The message has to name the package as well as the particular problem, so both parts
            // are looked for separately.
            EXPECT_NE(std::string(e.what()).find("UI package \"P\": "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // A refused package must not stay registered, or the next case would meet a half-loaded
        // "P".
        EXPECT_EQ(UIPackage::GetByName("P"), nullptr);
    }

    // Too large for a font, whatever it holds; a text naming a font the package lacks.
    dir.Write("P/f.ttf", std::string(render::FontRegistry::kMaxFontBytes + 1, '\0'));
    // The file written above is one byte over the limit. The inner handler checks the message and
    // throws again, because EXPECT_THROW has to see the exception itself to check its type.
    EXPECT_THROW(
        try {
            AddPackage("P", R"({"name": "P", "fonts": [{"name": "F", "file": "f.ttf"}]})");
        } catch (const ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find("more than a font may have"), std::string::npos) << e.what();
            throw;
        },
        ui::PackageError);
    // This package declares no fonts at all, so the reference from the text cannot be resolved and
    // loading must fail, not fall back to the default font.
    EXPECT_THROW(AddPackage("P", R"({"name": "P", "components": [{"name": "V", "children": [
        {"name": "t", "kind": "text", "font": "ui://P/Nope"}]}]})"),
                 ui::PackageError);
}
