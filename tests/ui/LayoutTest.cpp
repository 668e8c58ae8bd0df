// The package "Layout" (tests/fixtures/ui/Layout): one scene per feature of how objects fit
// their boxes and the screen, each drawn headless and compared with its reference picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "render/Image.h"
#include "ui/GComponent.h"
#include "ui/GImage.h"
#include "ui/GProgressBar.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/UIPackage.h"
#include "support/TempDir.h"

namespace {

const std::string kLayout = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Layout";

class LayoutTest : public ::testing::Test {
protected:
    // Shows the scene (a component of the package) on a screen of its size, or of `w` x `h`.
    std::shared_ptr<vandra::ui::GComponent> Show(const std::string& scene, int w = 0, int h = 0) {
        vandra::ui::UIPackage::AddPackage(kLayout + "/Layout");
        auto view =
            std::dynamic_pointer_cast<vandra::ui::GComponent>(vandra::ui::UIPackage::CreateObject("Layout", scene));
        EXPECT_TRUE(view);
        runtime.GetScreen().width = w > 0 ? w : int(view->width());
        runtime.GetScreen().height = h > 0 ? h : int(view->height());
        fb = &vandra::render::FrameBuffer::Of(runtime);
        vandra::ui::GRoot::inst().AddChild(view);
        return view;
    }
    // The frame against <scene>.png of the package folder (VANDRA_WRITE_REFERENCE=1 writes it).
    void ExpectReference(const std::string& name) {
        runtime.Tick(0.1);
        const vandra::render::Image& frame = fb->image();
        std::string path = kLayout + "/" + name + ".png";
        if (std::getenv("VANDRA_WRITE_REFERENCE")) {
            ASSERT_TRUE(frame.SavePng(path));
        }
        std::string error;
        auto expected = vandra::render::Image::Load(path, &error);
        ASSERT_TRUE(expected) << error;
        // Text antialiasing may move a little between font versions; shapes and pictures may not.
        vandra::render::ImageDifference d = vandra::render::Compare(frame, *expected, 48);
        EXPECT_TRUE(d.sameSize);
        EXPECT_LT(d.pixelsOver, frame.width() * frame.height() / 100) << name;
        if (HasFailure()) frame.SavePng(std::string(VANDRA_BINARY_DIR) + "/layout-" + name + "-actual.png");
    }
    vandra::render::Rgba8 At(int x, int y) { return fb->image().GetPixel(x, y); }

    vandra::engine::Runtime runtime;
    vandra::render::FrameBuffer* fb = nullptr;
};

const vandra::render::Rgba8 kCorner{0xd0, 0x30, 0x30, 255}, kEdge{0x30, 0x50, 0xc0, 255},
    kCentre{0xf0, 0xe0, 0xb0, 255}, kOutline{0x20, 0x20, 0x30, 255}, kBar{0xe0, 0x90, 0x20, 255},
    kBack{0x80, 0x88, 0x90, 255};

TEST_F(LayoutTest, NineSliceKeepsCornersTilesRepeatAndBarsRevealByFill) {
    auto view = Show("Slices");
    ExpectReference("slices");
    // A 160 x 80 frame from a 24 x 24 picture: corners and outline keep their 8 and 2 pixels.
    EXPECT_EQ(At(10, 10), kOutline);
    EXPECT_EQ(At(11, 50), kOutline);
    EXPECT_EQ(At(14, 14), kCorner);
    EXPECT_EQ(At(165, 85), kCorner);
    EXPECT_EQ(At(90, 14), kEdge);
    EXPECT_EQ(At(14, 50), kEdge);
    EXPECT_EQ(At(30, 30), kCentre);
    EXPECT_EQ(At(19, 19), kCentre);
    // The same picture without a grid stretches its corners (8 of 24 pixels: a third).
    EXPECT_EQ(At(200, 30), kCorner);
    // Smaller than its corners: they shrink in proportion and meet in the middle.
    EXPECT_EQ(At(200, 130), kOutline);
    EXPECT_EQ(At(204, 134), kCorner);
    // Tiles repeat at their own size: 8-pixel squares from the image's corner.
    EXPECT_EQ(At(12, 102), (vandra::render::Rgba8{0x40, 0xa0, 0x40, 255}));
    EXPECT_EQ(At(20, 102), (vandra::render::Rgba8{0xe0, 0xe0, 0xe0, 255}));
    EXPECT_EQ(At(108, 138), (vandra::render::Rgba8{0x40, 0xa0, 0x40, 255}));
    // The bar picture keeps its full width and shows a quarter of it, from the left.
    auto* hp = dynamic_cast<vandra::ui::GProgressBar*>(view->GetChild("hp"));
    auto* bar = dynamic_cast<vandra::ui::GImage*>(hp->GetChild("bar"));
    EXPECT_EQ(bar->width(), 160);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.25f);
    EXPECT_EQ(At(125, 106), kBar);
    EXPECT_EQ(At(165, 106), (vandra::render::Rgba8{0x30, 0x30, 0x30, 255}));
    // A vertical slider revealed from the bottom: at half, the grip sits in the middle.
    auto* level = dynamic_cast<vandra::ui::GSlider*>(view->GetChild("level"));
    EXPECT_EQ(level->GetChild("grip")->y(), 40 - 4);
    EXPECT_EQ(At(280, 180), kBar);
    EXPECT_EQ(At(280, 125), kBack);
    hp->SetValue(100);
    runtime.Tick(0.1);
    EXPECT_EQ(At(275, 106), kBar);
}

// A view designed at 200 x 300 on a taller screen with a notch and a home bar, then turned:
// header and footer keep to the safe area's edges, the panel stays in its middle, the label
// under it follows it, the stretched bar keeps its margins.
TEST_F(LayoutTest, RelationsPlaceAViewOnAnyScreenInsideTheSafeArea) {
    auto view = Show("Screen", 300, 450);
    runtime.GetScreen().safeTop = 20;
    runtime.GetScreen().safeBottom = 10;
    vandra::ui::GRoot& root = vandra::ui::GRoot::inst();
    root.FollowScreen();
    view->RemoveFromParent();
    root.ShowView(view);
    struct Place {
        const char* name;
        float x, y, w, h;
    };
    auto expectPlaces = [&](const std::vector<Place>& places) {
        for (const Place& p : places) {
            SCOPED_TRACE(p.name);
            vandra::ui::GObject* o = view->GetChild(p.name);
            EXPECT_FLOAT_EQ(o->x(), p.x);
            EXPECT_FLOAT_EQ(o->y(), p.y);
            EXPECT_FLOAT_EQ(o->width(), p.w);
            EXPECT_FLOAT_EQ(o->height(), p.h);
        }
    };
    EXPECT_FLOAT_EQ(view->y(), 20);
    EXPECT_FLOAT_EQ(view->height(), 420);
    expectPlaces({{"header", 0, 0, 300, 30},
                  {"panel", 100, 160, 100, 100},
                  {"under", 120, 265, 60, 10},
                  {"stretch", 10, 360, 280, 8},
                  {"footer", 0, 390, 300, 30},
                  {"ok", 250, 395, 40, 20}});
    ExpectReference("screen");
    EXPECT_EQ(At(150, 10), (vandra::render::Rgba8{0, 0, 0, 255}));  // the notch's band shows no view
    EXPECT_EQ(At(150, 21), kOutline);
    // Turned on its side (the root follows the screen each frame).
    runtime.GetScreen().width = 450;
    runtime.GetScreen().height = 300;
    runtime.Tick(0.1);
    EXPECT_FLOAT_EQ(view->height(), 270);
    expectPlaces({{"header", 0, 0, 450, 30},
                  {"panel", 175, 85, 100, 100},
                  {"under", 195, 190, 60, 10},
                  {"stretch", 10, 210, 430, 8},
                  {"footer", 0, 240, 450, 30},
                  {"ok", 400, 245, 40, 20}});
}

// Texts that do not fit: cut, ended in dots, shrunk; boxes that grow to their text (their
// followers move with them); a shadow beneath an outline.
TEST_F(LayoutTest, TextsFitTheirBoxesOrTheBoxesFitThem) {
    auto view = Show("Texts");
    ExpectReference("texts");
    const vandra::render::Rgba8 bg{0x50, 0x60, 0x70, 255};
    // No ink right of the boxes that keep their text inside (x 130 to 148), beside each one.
    auto inkIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += !(At(x, y) == bg);
        return n;
    };
    for (auto [name, y] : {std::pair{"clip", 10}, {"ellipsis", 40}, {"shrink", 75}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(inkIn(131, y, 148, y + 24), 0);
        EXPECT_GT(inkIn(10, y, 130, y + 24), 0);
    }
    EXPECT_EQ(inkIn(150, 56, 290, 66), 0);  // the third line of "lines" is not drawn
    // The grown box holds its line; its follower sits after it.
    vandra::ui::GObject* grown = view->GetChild("grown");
    EXPECT_GT(grown->width(), 60);
    EXPECT_GT(grown->height(), 20);
    EXPECT_FLOAT_EQ(view->GetChild("afterGrown")->x(), grown->x() + grown->width() + 5);
    vandra::ui::GObject* tall = view->GetChild("tall");
    EXPECT_EQ(tall->width(), 120);
    EXPECT_GT(tall->height(), 40);
    EXPECT_FLOAT_EQ(view->GetChild("underTall")->y(), tall->y() + tall->height() + 5);
    auto* grownText = dynamic_cast<vandra::ui::GTextField*>(grown);
    float wide = grown->width();
    grownText->SetText("grows");
    EXPECT_LT(grown->width(), wide);
    // The shadow is dark where neither the text nor its outline reach.
    int dark = 0;
    for (int y = 120; y < 165; ++y)
        for (int x = 150; x < 295; ++x) dark += At(x, y).r < 0x30 && At(x, y).b < 0x30;
    EXPECT_GT(dark, 20);
}

// Each side relation against a parent grown by 40 x 80, and against a sibling that moves.
TEST_F(LayoutTest, EachSideFollowsTheSideItNames) {
    struct Case {
        std::vector<vandra::ui::RelationType> types;
        float x, y, w, h;
    };
    using R = vandra::ui::RelationType;
    const std::vector<Case> cases = {
        {{R::LeftLeft}, 10, 10, 20, 20},
        {{R::LeftCenter}, 30, 10, 20, 20},
        {{R::LeftRight}, 50, 10, 20, 20},
        {{R::CenterCenter}, 30, 10, 20, 20},
        {{R::RightRight}, 50, 10, 20, 20},
        {{R::RightLeft}, 10, 10, 20, 20},
        {{R::TopTop}, 10, 10, 20, 20},
        {{R::TopMiddle}, 10, 50, 20, 20},
        {{R::MiddleMiddle}, 10, 50, 20, 20},
        {{R::BottomBottom}, 10, 90, 20, 20},
        {{R::Width, R::RightRight}, 10, 10, 60, 20},
        {{R::Width, R::CenterCenter}, 10, 10, 60, 20},
        {{R::Size, R::BottomBottom}, 10, 10, 60, 100},
        {{R::LeftLeft, R::RightRight}, 10, 10, 60, 20},
        {{R::TopMiddle, R::BottomBottom}, 10, 50, 20, 60},
    };
    for (const Case& c : cases) {
        auto parent = std::make_shared<vandra::ui::GComponent>();
        parent->SetSize(100, 100);
        auto f = std::make_shared<vandra::ui::GComponent>();
        f->SetXY(10, 10);
        f->SetSize(20, 20);
        parent->AddChild(f);
        for (R t : c.types) f->AddRelation(parent.get(), t);
        parent->SetSize(140, 180);
        SCOPED_TRACE(testing::PrintToString(int(c.types[0])) + " and " + std::to_string(c.types.size() - 1) + " more");
        EXPECT_FLOAT_EQ(f->x(), c.x);
        EXPECT_FLOAT_EQ(f->y(), c.y);
        EXPECT_FLOAT_EQ(f->width(), c.w);
        EXPECT_FLOAT_EQ(f->height(), c.h);
    }
    // Siblings: b keeps its left at a's right; a loop of relations (a mistake) still settles.
    auto parent = std::make_shared<vandra::ui::GComponent>();
    auto a = std::make_shared<vandra::ui::GComponent>(), b = std::make_shared<vandra::ui::GComponent>();
    parent->AddChild(a);
    parent->AddChild(b);
    a->SetSize(30, 10);
    b->SetXY(35, 0);
    b->AddRelation(a.get(), R::LeftRight);
    a->SetX(10);
    EXPECT_FLOAT_EQ(b->x(), 45);
    a->SetWidth(50);
    EXPECT_FLOAT_EQ(b->x(), 65);
    a->AddRelation(b.get(), R::RightLeft);
    b->SetX(100);
    EXPECT_FLOAT_EQ(a->x(), 45);
    a->SetX(0);
    EXPECT_LT(b->x(), 1000);
}

// Each property is checked with the package: a wrong one names the item and what it must be.
TEST_F(LayoutTest, BadLayoutPropertiesNameTheItem) {
    testsupport::TempDir dir;
    std::ifstream in(kLayout + "/frame.png", std::ios::binary);
    dir.Write("Bad/frame.png", std::string(std::istreambuf_iterator<char>(in), {}));
    struct Case {
        const char* description;
        const char* error;
    };
    const std::vector<Case> cases = {
        {R"({"name": "Bad", "images": [ { "name": "f", "file": "frame.png", "slice9": [8, 8, 8] } ]})",
         "image \"f\": \"slice9\" must be a list of 4 whole numbers"},
        {R"({"name": "Bad", "images": [ { "name": "f", "file": "frame.png", "slice9": [8, -1, 8, 8] } ]})",
         "\"slice9\" must be a list of 4 whole numbers from 0"},
        {R"({"name": "Bad", "images": [ { "name": "f", "file": "frame.png", "slice9": [8, 8, 20, 8] } ]})",
         "\"slice9\" [8, 8, 20, 8] does not fit the 24x24 picture"},
        {R"({"name": "Bad", "images": [ { "name": "f", "file": "frame.png", "slice9": [1, 1, 1, 1], "tile": true } ]})",
         "\"slice9\" and \"tile\" exclude each other"},
        {R"({"name": "Bad", "images": [ { "name": "f", "file": "frame.png", "tile": "yes" } ]})",
         "\"tile\" must be true or false"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "overflow": "wrap" } ] } ]})",
         "\"overflow\" must be one of visible, clip, ellipsis, shrink, grow, growHeight, got \"wrap\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "shadowOffset": [1] } ] } ]})",
         "\"shadowOffset\" must be a list of 2 numbers"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "shadowColour": "#000000" } ] } ]})",
         "unknown property \"shadowColour\" (did you mean \"shadowColor\"?)"},
        {R"({"name": "Bad", "images": [ { "name": "f", "file": "frame.png", "slice": [1, 1, 1, 1] } ]})",
         "image \"f\": unknown property \"slice\" (did you mean \"slice9\"?)"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "graph", "relations": [{ "taget": "m", "type": "left-left" }] } ] } ]})",
         "child \"n\": unknown property \"taget\" (did you mean \"target\"?)"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "graph", "relations": ["bottom-top-left"] } ] } ]})",
         "child \"n\": unknown relation \"bottom-top-left\" (width, height, size, or side-side"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "graph", "relations": ["left-top"] } ] } ]})",
         "unknown relation \"left-top\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "graph", "relations": [{ "target": "m", "type": "left-left" }] } ] } ]})",
         "child \"n\": a relation's \"target\" names no sibling: \"m\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "graph", "relations": [{ "target": "n", "type": "left-left" }] } ] } ]})",
         "a relation's \"target\" is the object itself"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "graph", "relations": [{ "target": "parent" }] } ] } ]})",
         "missing \"type\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            vandra::ui::UIPackage::Check(
                c.description,
                [&](const std::string& rel) -> std::optional<std::vector<uint8_t>> {
                    std::ifstream f(dir / ("Bad/" + rel), std::ios::binary);
                    if (!f) return std::nullopt;
                    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
                },
                "Bad");
            ADD_FAILURE() << "no error";
        } catch (const vandra::ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

}  // namespace
