/*
 * Renders a fixture UI package into an in-memory frame buffer and checks both the pixels and the
 * amount of drawing done to get them. The fixture hangs one view under the shared root; the tests
 * then change objects, call runtime.Tick to let a frame happen, and read the image, the repaint
 * area or the frame counters. A change reaches the picture only with the next Tick, so a counter
 * has to be sampled before the Tick under test. MarkDirty followed by a Tick gives the full redraw
 * that partial repaints are measured against.
 */
#include <cmath>
#include <functional>
#include <cstdlib>
#include <string>

#include "UiFixture.h"
#include "engine/Log.h"
#include "render/FrameBuffer.h"
#include "render/Image.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "render/Mesh.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "ui/GList.h"
#include "ui/GProgressBar.h"
#include "ui/GTextField.h"
#include "ui/GRichTextField.h"
#include "ui/InputSimulator.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPainter.h"
#include "ui/ScrollPane.h"
#include "render/TextLayout.h"

namespace {

const std::string kFixtures = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui";

// Draws the package "Sample" headless into a 400 x 300 frame buffer.
class DrawTest : public ::testing::Test {
protected:
    DrawTest() {
        // The pixel coordinates in the tests count on this size, and so do the 400 x 300 copies
        // taken of the frame.
        runtime.GetScreen().width = 400;
        runtime.GetScreen().height = 300;
        fb = &vandra::render::FrameBuffer::Of(runtime);
        vandra::ui::UIPackage::AddPackage(kFixtures + "/Sample/Sample");
        view = std::dynamic_pointer_cast<vandra::ui::GComponent>(vandra::ui::UIPackage::CreateObject("Sample", "Main"));
        auto* list = dynamic_cast<vandra::ui::GList*>(view->GetChild("list"));
        // Set before SetNumItems, so that the callback is already in place when the list fills its
        // items.
        list->itemRenderer = [](int i, vandra::ui::GObject* item) {
            item->SetText("Item " + std::to_string(i) + " 物品");
        };
        list->SetNumItems(5);
        vandra::ui::GRoot::inst().AddChild(view);
    }
    vandra::engine::Runtime runtime;
    vandra::render::FrameBuffer* fb = nullptr;
    std::shared_ptr<vandra::ui::GComponent> view;
};

// Share of pixels whose colour differs by more than `tolerance` in any channel.
double DifferentShare(const vandra::render::Image& a, const vandra::render::Image& b, int tolerance) {
    // Returning 1, the largest possible share, makes pictures of different sizes fail a limit
    // below 1, and keeps the loops from asking b for pixels it does not have.
    if (a.width() != b.width() || a.height() != b.height()) return 1;
    long differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            vandra::render::Rgba8 p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            // A pixel counts once however many of its channels differ, and a difference equal to
            // the tolerance still passes: with 48, channel values 200 and 248 match, 200 and 249
            // do not.
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance ||
                std::abs(p.a - q.a) > tolerance)
                ++differ;
        }
    // The cast comes before the division, which would otherwise be an integer one and give 0 for
    // nearly every pair. For 400 x 300 = 120000 pixels, a limit of 0.01 means fewer than 1200
    // differing pixels.
    return static_cast<double>(differ) / (a.width() * a.height());
}

TEST_F(DrawTest, ASmallPackageDrawsLikeItsReferencePicture) {
    runtime.Tick(0.1);
    const vandra::render::Image& frame = fb->image();
    std::string reference = kFixtures + "/Sample/reference.png";
    // With this variable set the reference is overwritten by the current frame and then loaded
    // back, so the comparison below checks the frame against itself. Look at the new picture
    // before keeping it.
    if (std::getenv("VANDRA_WRITE_REFERENCE")) {
        ASSERT_TRUE(frame.SavePng(reference));
    }
    std::string error;
    auto expected = vandra::render::Image::Load(reference, &error);
    ASSERT_TRUE(expected) << error;
    // Text antialiasing may move a little between font versions; shapes and pictures may not.
    EXPECT_LT(DifferentShare(frame, *expected, 48), 0.01);
    // Kept only on failure, to be laid beside the reference picture.
    if (HasFailure()) frame.SavePng(std::string(VANDRA_BINARY_DIR) + "/ui-draw-actual.png");

    // Spot checks that do not depend on the reference: the background, the opaque icon
    // quarter, the half-filled image's empty half, the progress bar at 60 %.
    EXPECT_EQ(frame.GetPixel(5, 295), (vandra::render::Rgba8{0xf0, 0xe8, 0xd8, 255}));
    vandra::render::Rgba8 icon = frame.GetPixel(40, 40);
    EXPECT_GT(icon.r, 200);
    EXPECT_EQ(frame.GetPixel(310, 50), (vandra::render::Rgba8{0xf0, 0xe8, 0xd8, 255}));
    // The two samples enclose the end of the bar's fill: 100 pixels from x = 20 is still filled,
    // 120 pixels is not.
    EXPECT_EQ(frame.GetPixel(20 + 100, 148), (vandra::render::Rgba8{0x40, 0xc0, 0x40, 255}));
    EXPECT_EQ(frame.GetPixel(20 + 120, 148), (vandra::render::Rgba8{0x40, 0x40, 0x40, 255}));
    // Equal channels are what makes a pixel grey, so this holds for whatever brightness the greyed
    // picture has here.
    vandra::render::Rgba8 grey = frame.GetPixel(200, 40);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
}

TEST_F(DrawTest, AnUnchangedFrameDrawsNothing) {
    runtime.Tick(0.1);
    // Sampled after the first Tick, which draws the new view; the two Ticks that follow must leave
    // it alone and count as skipped instead.
    uint64_t drawn = fb->framesDrawn;
    runtime.Tick(0.1);
    runtime.Tick(0.1);
    EXPECT_EQ(fb->framesDrawn, drawn);
    EXPECT_GE(fb->framesSkipped, 2u);

    // A change that shows draws the next frame; one off stage does not.
    view->GetController("c1")->SetSelectedIndex(1);
    runtime.Tick(0.1);
    EXPECT_EQ(fb->framesDrawn, drawn + 1);
    EXPECT_EQ(fb->image().GetPixel(340, 160), (vandra::render::Rgba8{0xc0, 0x30, 0x30, 255}));
    // Created but never given a parent, so moving it cannot change the picture and the count stays
    // at drawn + 1.
    auto offStage = vandra::ui::UIPackage::CreateObject("Sample", "Main");
    offStage->SetXY(50, 50);
    runtime.Tick(0.1);
    EXPECT_EQ(fb->framesDrawn, drawn + 1);
    // Scrolling the list shows other items.
    auto* list = dynamic_cast<vandra::ui::GList*>(view->GetChild("list"));
    list->scrollPane()->SetPosY(20);
    runtime.Tick(0.1);
    // Two draws since the sample: one for the controller page, one for the scrolling.
    EXPECT_EQ(fb->framesDrawn, drawn + 2);
}

// The picture after many frames that repaint only what changed is the picture a full redraw
// of the same state gives, to the last bit.
TEST_F(DrawTest, PartialRepaintsAddUpToAFullRedraw) {
    auto* list = dynamic_cast<vandra::ui::GList*>(view->GetChild("list"));
    // More items than the fixture's five, so that the scrolling steps below, which go up to 6 * 7
    // = 42, have content to move through.
    list->SetNumItems(12);
    // A clipping container whose child sticks out of it, and a text wider than its box.
    auto box = std::make_shared<vandra::ui::GComponent>();
    box->SetXY(250, 230);
    box->SetSize(60, 40);
    box->SetClipChildren(true);
    auto inner = std::make_shared<vandra::ui::GGraph>();
    inner->shape = vandra::ui::GraphShape::Ellipse;
    inner->fillColor = {0.9f, 0.5f, 0.1f, 1};
    inner->SetXY(30, 10);
    // The ellipse starts at (30, 10) in a 60 x 40 box and reaches (80, 60), so 20 pixels on the
    // right and 20 at the bottom must be clipped away.
    inner->SetSize(50, 50);
    box->AddChild(inner);
    view->AddChild(box);
    auto narrow = std::make_shared<vandra::ui::GTextField>();
    vandra::ui::TextFormat f;
    f.size = 18;
    f.strokeWidth = 1;
    f.strokeColor = {1, 1, 1, 1};
    narrow->SetTextFormat(f);
    narrow->singleLine = true;
    narrow->SetXY(20, 260);
    // The text runs far past this 20 pixel width and carries a stroke as well, so a repaint area
    // taken from the object's rectangle alone would leave old glyphs behind when it moves.
    narrow->SetSize(20, 20);
    narrow->SetText("overflowing text 溢出");
    view->AddChild(narrow);
    // Gets everything drawn once, so that the steps below start from a complete picture.
    runtime.Tick(0.1);

    vandra::ui::GObject* icon = view->GetChild("icon");
    vandra::ui::GObject* rotated = view->GetChild("rotated");
    vandra::ui::GObject* title = view->GetChild("title");
    auto* bar = dynamic_cast<vandra::ui::GProgressBar*>(view->GetChild("progress"));
    // A null here ends the test before the lambdas below can dereference it.
    ASSERT_TRUE(icon && rotated && title && bar);
    // Each entry changes the scene according to a step number. The lambdas hold references to the
    // locals above, and nothing is undone between entries, so each one starts from the state its
    // predecessors left and the order matters.
    const std::vector<std::pair<const char*, std::function<void(int)>>> changes = {
        {"move", [&](int i) { icon->SetXY(20 + i * 3.3f, 20 + i * 1.7f); }},
        {"hide and show", [&](int i) { view->GetChild("faded")->SetVisible(i % 2 == 1); }},
        {"recolour",
         [&](int i) {
             rotated->SetColor({0.1f * i, 0.5f, 0.2f, 1});
         }},
        {"rotate", [&](int i) { rotated->SetRotation(20 + i * 7.5f); }},
        {"scale about the pivot", [&](int i) { rotated->SetScale(1 + i * 0.05f, 1 - i * 0.03f); }},
        {"alpha", [&](int i) { icon->SetAlpha(1 - i * 0.08f); }},
        {"grey", [&](int i) { view->GetChild("half")->SetGrayed(i % 2 == 0); }},
        {"text", [&](int i) { title->SetText(i % 2 ? "Hi" : "Hello again 你好 " + std::to_string(i)); }},
        {"progress", [&](int i) { bar->SetValue(10 + i * 9); }},
        {"scroll the list", [&](int i) { list->scrollPane()->SetPosY(float(i * 7)); }},
        {"controller page", [&](int i) { view->GetController("c1")->SetSelectedIndex(i % 2); }},
        {"inside a clip", [&](int i) { inner->SetXY(30 - i * 6.f, 10 - i * 2.f); }},
        {"overflowing text", [&](int i) { narrow->SetX(20 + i * 4.5f); }},
        {"reorder", [&](int) { view->SetChildIndex(rotated, view->GetChildIndex(icon)); }},
        {"remove and add back",
         [&](int i) {
             // Even steps take the box out and odd steps put it in. The local shared pointer keeps
             // the box alive while it has no parent.
             if (i % 2)
                 view->AddChild(box);
             else
                 view->RemoveChild(box.get());
         }},
    };
    for (auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        uint64_t partial = fb->framesPartial;
        for (int i = 1; i <= 6; ++i) {
            change(i);
            runtime.Tick(0.1);
        }
        EXPECT_GT(fb->framesPartial, partial) << "no frame repainted only a part";
        // Copied before MarkDirty, because the next Tick draws into the image that fb->image()
        // refers to.
        auto built = fb->image().Copy(0, 0, 400, 300);
        fb->MarkDirty();
        runtime.Tick(0.1);
        auto diff = vandra::render::Compare(*built, fb->image(), 0);
        EXPECT_EQ(diff.pixelsOver, 0) << "max channel difference " << diff.maxChannel;
        if (HasFailure()) {
            // The counter lives in the outer loop and goes up only for differing pixels, so at
            // most twelve are reported for the whole picture, not for each row.
            for (int y = 0, shown = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x)
                    if (!(built->GetPixel(x, y) == fb->image().GetPixel(x, y)) && shown++ < 12)
                        ADD_FAILURE() << "differs at " << x << "," << y;
            built->SavePng(std::string(VANDRA_BINARY_DIR) + "/ui-partial.png");
            fb->image().SavePng(std::string(VANDRA_BINARY_DIR) + "/ui-full.png");
            // HasFailure stays true for the rest of the test, so going on would report later
            // changes and overwrite the saved pictures of the first bad one.
            break;
        }
    }
    // All at once, then nothing: an unchanged frame draws nothing.
    for (int i = 1; i <= 6; ++i)
        for (auto& [name, change] : changes) change(i + 1);
    // All six rounds, with steps 2 to 7, happen before this single Tick, so one frame has to cover
    // every place touched in between.
    runtime.Tick(0.1);
    auto built = fb->image().Copy(0, 0, 400, 300);
    uint64_t drawn = fb->framesDrawn;
    runtime.Tick(0.1);
    EXPECT_EQ(fb->framesDrawn, drawn);
    // The idle Tick proved that nothing was pending; this one forces the full redraw to compare
    // with.
    fb->MarkDirty();
    runtime.Tick(0.1);
    EXPECT_EQ(vandra::render::Compare(*built, fb->image(), 0).pixelsOver, 0);
}

// Each change repaints only around the object that changed.
TEST_F(DrawTest, AMovedObjectRepaintsItsOldAndNewPlaceOnly) {
    runtime.Tick(0.1);
    vandra::ui::GObject* icon = view->GetChild("icon");
    icon->SetXY(30, 25);
    runtime.Tick(0.1);
    const auto& repaint = fb->repaint();
    ASSERT_FALSE(repaint.full);
    // The old place (20, 20) and the new (30, 25), 64 pixels square, and no more than a pixel
    // around them.
    EXPECT_TRUE(repaint.extents.Intersects({20, 20, 1, 1}));
    // The last pixel of the icon in its new place: 30 + 64 - 1 = 93 and 25 + 64 - 1 = 88.
    EXPECT_TRUE(repaint.extents.Intersects({93, 88, 1, 1}));
    // The limits leave two pixels of margin: 20 - 2 = 18 on the left, 30 + 64 + 2 = 96 on the
    // right and 25 + 64 + 2 = 91 at the bottom.
    EXPECT_GE(repaint.extents.x, 18);
    EXPECT_LE(repaint.extents.right(), 30 + 64 + 2);
    EXPECT_LE(repaint.extents.bottom(), 25 + 64 + 2);
    // A change that covers most of the screen is one full repaint.
    view->GetChild("bg")->SetColor({0.5f, 0.5f, 0.5f, 1});
    runtime.Tick(0.1);
    EXPECT_TRUE(fb->repaint().full);
    // What moves off the screen repaints only where it was.
    icon->SetXY(-500, -500);
    runtime.Tick(0.1);
    EXPECT_FALSE(fb->repaint().full);
    // The right edge of the place the icon left, at x = 30, still bounds the area; the new place
    // adds nothing to it.
    EXPECT_LE(fb->repaint().extents.right(), 30 + 64 + 2);
}

TEST_F(DrawTest, AMissingPictureDrawsAPlaceholderAndLogsOnce) {
    // Must exist before SetURL: the load fails inside that call, as loadFailed shows before any
    // Tick.
    vandra::engine::LogCapture log;
    auto loader = vandra::ui::UIObjectFactory::NewLoader();
    loader->SetSize(50, 50);
    loader->SetXY(330, 220);
    loader->SetURL("file:///nowhere/picture.png");
    vandra::ui::GRoot::inst().AddChild(loader);
    EXPECT_TRUE(loader->loadFailed());
    runtime.Tick(0.1);
    // The move makes the placeholder draw a second time, which must not log a second time.
    loader->SetXY(331, 220);
    runtime.Tick(0.1);
    vandra::render::Rgba8 p = fb->image().GetPixel(340, 223);
    EXPECT_GT(p.r, 150);  // the placeholder is magenta
    EXPECT_GT(p.b, 150);
    EXPECT_EQ(log.Count("file:///nowhere/picture.png"), 1u);
}

TEST_F(DrawTest, ClicksOnRichTextLinksReportTheirAddress) {
    auto rich = std::make_shared<vandra::ui::GRichTextField>();
    rich->SetSize(380, 40);
    rich->SetXY(10, 250);
    vandra::ui::TextFormat f;
    f.size = 20;
    rich->SetTextFormat(f);
    rich->SetText("Read the <a href=\"terms\">terms</a> and <b>agree</b>");
    // The tags are gone from the plain text, while the link's address comes back through the
    // event's dataText.
    EXPECT_EQ(rich->plainText(), "Read the terms and agree");
    vandra::ui::GRoot::inst().AddChild(rich);
    std::vector<std::string> links;
    rich->On(vandra::ui::EventType::ClickLink, [&](vandra::ui::EventContext& c) { links.push_back(c.dataText); });
    runtime.Tick(0.1);
    // "Read the " is about nine characters of a 20 px font; the link follows it.
    float linkX = 10 + vandra::render::MeasureText("Read the te", {}, 0).x * 20 / 24;
    vandra::ui::InputSimulator::Click({linkX, 260});
    // This one hits the start of "Read", which is no link, so the list must still hold a single
    // entry.
    vandra::ui::InputSimulator::Click({12, 260});
    EXPECT_EQ(links, (std::vector<std::string>{"terms"}));
}

TEST_F(DrawTest, NativeContentOfAGraphDrawsEveryFrameWhileShown) {
    auto& fx = runtime.CreateObject("fx");
    auto mesh = std::make_shared<vandra::render::Mesh>();
    // A square of 20 x 20 around the origin, made of two triangles that share the corners 0 and 2.
    mesh->vertices = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    fx.AddComponent<vandra::render::MeshFilter>().mesh = mesh;
    fx.AddComponent<vandra::render::MeshRenderer>().material()->color = {0, 1, 0, 1};
    auto graph = std::make_shared<vandra::ui::GGraph>();
    graph->SetXY(300, 200);
    graph->SetSize(60, 60);
    graph->SetNativeObject(fx.shared_from_this());
    vandra::ui::GRoot::inst().AddChild(graph);
    runtime.Tick(0.1);
    // The graph's centre is (300 + 30, 200 + 30). The square reaches 10 to each side, so x = 345
    // lies outside it.
    EXPECT_EQ(fb->image().GetPixel(330, 230), (vandra::render::Rgba8{0, 255, 0, 255}));  // centred on the graph
    EXPECT_NE(fb->image().GetPixel(345, 230), (vandra::render::Rgba8{0, 255, 0, 255}));
    uint64_t drawn = fb->framesDrawn;
    runtime.Tick(0.1);
    runtime.Tick(0.1);
    EXPECT_EQ(fb->framesDrawn, drawn + 2);
    graph->SetVisible(false);
    runtime.Tick(0.1);
    // Sampled again after the Tick that takes the graph off the picture, since that frame may
    // itself draw.
    drawn = fb->framesDrawn;
    runtime.Tick(0.1);
    EXPECT_EQ(fb->framesDrawn, drawn);
    // Replacing the content destroys the copy it had.
    std::weak_ptr<vandra::engine::SceneObject> old = fx.shared_from_this();
    // A weak pointer does not keep the object alive, so it shows whether the graph let go. The
    // reference fx must not be used after this.
    graph->SetNativeObject(nullptr);
    runtime.Tick(0.1);
    EXPECT_TRUE(old.expired());
}

}  // namespace
