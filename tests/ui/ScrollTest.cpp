// How scrolling feels: glides after a flick, elastic edges, scroll bars from the package, the
// mouse wheel and page snapping. Each scene is a package driven by an input script, stepped
// frame by frame.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "render/FrameBuffer.h"
#include "ui/GList.h"
#include "ui/InputScript.h"
#include "ui/ScrollPane.h"

namespace {

using vandra::ui::EventType;

// Twenty items of 50 in a view of 200 (the content is 1000 long, it scrolls 800). `list` takes
// extra properties of the list.
std::string ListPackage(const std::string& list) {
    return R"({ "name": "P", "components": [
  { "name": "Item", "kind": "button", "width": 100, "height": 50 },
  { "name": "VBar", "width": 10, "height": 100, "children": [
    { "name": "bar", "kind": "graph", "y": 0, "width": 10, "height": 100, "relations": ["height"] },
    { "name": "grip", "kind": "graph", "shape": "rect", "fillColor": "#ff0000", "width": 10, "height": 20 } ] },
  { "name": "View", "width": 100, "height": 200, "children": [
    { "name": "list", "kind": "list", "width": 100, "height": 200, "defaultItem": "Item", "virtual": true,
      "numItems": 20 )" +
           list + R"( } ] } ] })";
}

class ScrollTest : public UiTest {
protected:
    vandra::ui::ScrollPane& Show(const std::string& listProps) {
        if (view) view->Dispose();
        vandra::ui::UIPackage::RemovePackage("P");
        ends = 0;
        vandra::ui::UIPackage* pkg = AddPackage("P", ListPackage(listProps));
        view = std::dynamic_pointer_cast<vandra::ui::GComponent>(pkg->CreateObject("View"));
        root().AddChild(view);
        list = static_cast<vandra::ui::GList*>(view->GetChild("list"));
        pane = list->scrollPane();
        pane->On(EventType::ScrollEnd, [this] { ++ends; });
        return *pane;
    }
    // Plays the script with its frames counted from now (its frame 1 is the next one), stepping
    // `frames` frames of `dt` seconds; returns posY after each.
    std::vector<float> Play(const std::string& script, int frames, double dt) {
        std::istringstream in(script);
        std::string shifted;
        long now = static_cast<long>(runtime.GetTime().frameCount);
        for (std::string line; std::getline(in, line);) {
            size_t space = line.find(' ');
            shifted += std::to_string(now + std::stol(line.substr(0, space))) + line.substr(space) + "\n";
        }
        vandra::ui::InputScript::Parse(shifted).Play(runtime);
        std::vector<float> ys;
        for (int i = 0; i < frames; ++i) {
            runtime.Tick(dt);
            ys.push_back(pane->posY());
        }
        return ys;
    }

    std::shared_ptr<vandra::ui::GComponent> view;
    vandra::ui::GList* list = nullptr;
    vandra::ui::ScrollPane* pane = nullptr;
    int ends = 0;
};

// A flick of 100 units in a tenth of a second (1000 units a second) glides v^2 / 2a further,
// whatever the frame rate; without inertia it stops where the pointer let go.
struct FlickCase {
    double dt;
    int dragFrames;
    const char* props;
    float rest;
};

TEST_F(ScrollTest, AFlickGlidesAndSlowsByTheDecelerationOfGameTime) {
    for (const FlickCase& c : {FlickCase{1.0 / 60, 6, R"(, "deceleration": 2000)", 100 + 1000.f * 1000 / 4000},
                               FlickCase{1.0 / 30, 3, R"(, "deceleration": 2000)", 350},
                               FlickCase{1.0 / 60, 6, R"(, "deceleration": 1000)", 600},
                               FlickCase{1.0 / 60, 6, R"(, "inertia": false)", 100}}) {
        SCOPED_TRACE(c.props + std::string(" at ") + std::to_string(1 / c.dt) + " fps");
        Show(c.props);
        // Frames 1..: press, the moves, the release one frame after the last move.
        std::vector<float> ys = Play("1 drag View/list 0,-100 " + std::to_string(c.dragFrames), int(3 / c.dt), c.dt);
        size_t released = c.dragFrames + 1;
        EXPECT_NEAR(ys[released - 1], 100, 0.01);
        EXPECT_NEAR(ys.back(), c.rest, 0.05);
        // It slows down all the way and rests there; the scroll ends once, at rest.
        for (size_t i = released + 3; i < ys.size(); ++i) EXPECT_LE(ys[i] - ys[i - 1], ys[i - 1] - ys[i - 2] + 1e-3);
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(pane->isMoving());
        EXPECT_EQ(pane->velocity().y, 0);
        // The items in view show the indexes of where it rests.
        int first = static_cast<int>(c.rest / 50);
        ASSERT_NE(list->ItemAt(first), nullptr);
        EXPECT_FLOAT_EQ(list->ItemAt(first)->y(), first * 50.f);
    }
}

TEST_F(ScrollTest, ATouchStopsAGlideAndIsNoClick) {
    Show("");
    int clicks = 0;
    list->On(EventType::ClickItem, [&] { ++clicks; });
    Play("1 drag View/list 0,-100 6\n12 click 50,100", 14, 1.0 / 60);
    float held = pane->posY();
    EXPECT_GT(held, 100);
    EXPECT_LT(held, 350);
    Play("", 60, 1.0 / 60);
    EXPECT_FLOAT_EQ(pane->posY(), held);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ends, 1);
    // The next tap is a click again.
    Play("1 click 50,100", 2, 1.0 / 60);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollTest, EdgesGiveWayWithResistanceAndSpringBack) {
    Show("");
    // Pulled 100 down at the top: the content follows by less, and comes back on release.
    std::vector<float> ys = Play("1 drag View/list 0,100 10", 40, 1.0 / 60);
    EXPECT_NEAR(ys[10], -(1 - 1 / (100 * 0.55f / 200 + 1)) * 200, 0.01);  // about 43
    EXPECT_FLOAT_EQ(ys.back(), 0);
    for (size_t i = 12; i < ys.size(); ++i) EXPECT_GE(ys[i], ys[i - 1]);
    EXPECT_EQ(ends, 1);

    // A fast flick towards the end runs past it, then settles exactly on it.
    ys = Play("1 drag View/list 0,-300 3", 120, 1.0 / 60);
    float furthest = *std::max_element(ys.begin(), ys.end());
    EXPECT_GT(furthest, 800);
    EXPECT_LT(furthest, 1000);
    EXPECT_FLOAT_EQ(ys.back(), 800);
    EXPECT_EQ(ends, 2);

    // Without elastic edges neither goes past.
    Show(R"(, "bounceBack": false)");
    ys = Play("1 drag View/list 0,100 10\n20 drag View/list 0,-300 3", 150, 1.0 / 60);
    EXPECT_GE(*std::min_element(ys.begin(), ys.end()), 0);
    EXPECT_LE(*std::max_element(ys.begin(), ys.end()), 800);
    EXPECT_FLOAT_EQ(ys.back(), 800);
}

TEST_F(ScrollTest, ScrollBarsShowWhileScrollingAndFollowThePosition) {
    vandra::render::FrameBuffer& fb = vandra::render::FrameBuffer::Of(runtime);
    Show(R"(, "vtScrollBar": "VBar")");
    vandra::ui::GComponent* bar = pane->vtScrollBar();
    ASSERT_NE(bar, nullptr);
    vandra::ui::GObject* grip = bar->GetChild("grip");
    Play("", 1, 0.1);
    EXPECT_FALSE(bar->visible());

    // Held in the middle of a drag: the bar spans the view at its right edge, the grip shows
    // the view's share of the content (200 of 1000) where the view is.
    Play("1 touch down 50,150\n2 touch move 50,50\n3 touch move 50,-250", 3, 0.1);
    EXPECT_FLOAT_EQ(pane->posY(), 400);
    EXPECT_TRUE(bar->visible());
    EXPECT_FLOAT_EQ(bar->x(), 90);
    EXPECT_FLOAT_EQ(bar->height(), 200);
    EXPECT_FLOAT_EQ(grip->height(), 40);
    EXPECT_FLOAT_EQ(grip->y(), 80);
    // It is drawn over the items and does not scroll with them.
    EXPECT_EQ(fb.image().GetPixel(95, 100), (vandra::render::Rgba8{255, 0, 0, 255}));
    EXPECT_NE(fb.image().GetPixel(95, 60), (vandra::render::Rgba8{255, 0, 0, 255}));

    // Let go after holding still: half a second after that it goes.
    Play("3 touch up 50,-250", 7, 0.1);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(bar->visible());
    Play("", 2, 0.1);
    EXPECT_FALSE(bar->visible());
    EXPECT_NE(fb.image().GetPixel(95, 100), (vandra::render::Rgba8{255, 0, 0, 255}));

    // "always" shows it from the start; content that fits shows none.
    Show(R"(, "vtScrollBar": "VBar", "scrollBarDisplay": "always")");
    EXPECT_TRUE(pane->vtScrollBar()->visible());
    list->SetNumItems(3);
    EXPECT_FALSE(pane->vtScrollBar()->visible());
}

struct WheelCase {
    const char* props;
    const char* script;
    float y;
};

TEST_F(ScrollTest, TheWheelScrollsByStepsOrPages) {
    for (const WheelCase& c : {WheelCase{"", "1 wheel View/list -3", 180},
                               WheelCase{R"(, "wheelStep": 25)", "1 wheel View/list -2\n2 wheel View/list 1", 25},
                               WheelCase{"", "1 wheel View/list 5", 0}, WheelCase{"", "1 wheel View/list -100", 800},
                               WheelCase{R"(, "pageMode": true)", "1 wheel 50,100 -1\n10 wheel 50,100 -1", 400},
                               WheelCase{"", "1 wheel 500,500 -3", 0}}) {  // beside the list
        SCOPED_TRACE(c.script);
        Show(c.props);
        Play(c.script, 20, 0.1);
        EXPECT_FLOAT_EQ(pane->posY(), c.y);
    }
}

TEST_F(ScrollTest, PageModeTurnsToThePageAFlickPointsAt) {
    Show(R"(, "pageMode": true)");
    // 60 units of a 200 page: a slow drag snaps back, a quick one turns the page.
    Play("1 drag View/list 0,-60 30", 60, 1.0 / 60);
    EXPECT_FLOAT_EQ(pane->posY(), 0);
    Play("1 drag View/list 0,-60 3", 40, 1.0 / 60);
    EXPECT_FLOAT_EQ(pane->posY(), 200);
    EXPECT_EQ(ends, 2);
}

TEST_F(ScrollTest, TheCheckRefusesBadScrollProperties) {
    struct Bad {
        const char* props;
        const char* message;
    };
    for (const Bad& b :
         {Bad{R"(, "deceleration": 0)", "\"deceleration\" must be more than 0"},
          Bad{R"(, "wheelStep": -1)", "\"wheelStep\" must not be negative"},
          Bad{R"(, "inertia": 1)", "\"inertia\" must be true or false"},
          Bad{R"(, "scrollBarDisplay": "never")", "\"scrollBarDisplay\" must be one of scrolling, always"},
          Bad{R"(, "vtScrollBar": "Nope")", "\"vtScrollBar\" names no component of the package: \"Nope\""},
          Bad{R"(, "hzScrollBar": "Item")", "\"hzScrollBar\" names a component without a child \"grip\""}}) {
        SCOPED_TRACE(b.props);
        try {
            vandra::ui::UIPackage::RemovePackage("P");
            AddPackage("P", ListPackage(b.props));
            ADD_FAILURE() << "accepted";
        } catch (const vandra::ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("child \"list\": ") + b.message), std::string::npos)
                << e.what();
        }
    }
    try {
        AddPackage("Q", R"({ "name": "Q", "components": [ { "name": "V", "bounceBack": true } ] })");
        ADD_FAILURE() << "accepted";
    } catch (const vandra::ui::PackageError& e) {
        EXPECT_NE(std::string(e.what()).find("\"bounceBack\" needs a component that scrolls"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(vandra::ui::InputScript::Parse("1 wheel View/list"), std::invalid_argument);
    EXPECT_THROW(vandra::ui::InputScript::Parse("1 wheel View/list 1e9"), std::invalid_argument);
    EXPECT_THROW(vandra::ui::InputScript::Parse("1 wheel View/list up"), std::invalid_argument);
}

}  // namespace
