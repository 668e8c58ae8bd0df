// What a player feels: scrolling, links, the caret, radio groups, disabled objects, and the
// details of sliders and combo boxes. Each scene is a small package driven by simulated input.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "render/BitmapFont.h"
#include "render/FrameBuffer.h"
#include "render/Image.h"
#include "render/TextLayout.h"
#include "ui/GButton.h"
#include "ui/GList.h"
#include "ui/GRichTextField.h"
#include "ui/GTextInput.h"
#include "ui/InputScript.h"
#include "ui/InputSimulator.h"
#include "ui/ScrollPane.h"
#include "ui/UIPainter.h"

namespace {

namespace engine = vandra::engine;
namespace render = vandra::render;
namespace ui = vandra::ui;
using vandra::ui::EventType;

// Plays simulated input on small scenes and checks what comes out: events, state, or pixels of the
// drawn frame. A test describes a package as text, Show builds one of its components onto the
// root, and Play feeds in a script and runs the frames it needs; some tests call the input
// simulator directly instead. Expected positions are worked out from the sizes in the description
// or from measured text, so a change to a scene's numbers means new expectations. The last test
// loads its package from the fixtures and compares the whole screen with a stored picture.
class InteractionTest : public UiTest {
protected:
    // Adds the package and shows its component `view` on the root.
    std::shared_ptr<vandra::ui::GComponent> Show(const std::string& description, const std::string& view) {
        // The package is added under the name P, so each description calls itself P too. A test
        // that shows a second scene first removes the packages and the root's children.
        vandra::ui::UIPackage* pkg = AddPackage("P", description);
        auto obj = std::dynamic_pointer_cast<vandra::ui::GComponent>(pkg->CreateObject(view));
        root().AddChild(obj);
        return obj;
    }
    // Each script line opens with the frame it is due at, and the count goes on from earlier calls
    // in the same test: the list test runs 25 frames, then places its next drag at 30. Too small a
    // frame count would leave the script unfinished.
    void Play(const std::string& script, int frames) {
        vandra::ui::InputScript::Parse(script).Play(runtime);
        Frames(frames);
    }
};

// Ten items of 50 in a view of 200: the item pressed scrolls out of view and is recycled long
// before the drag ends.
const char* kListPackage = R"({ "name": "P", "components": [
  { "name": "Item", "kind": "button", "width": 100, "height": 50 },
  { "name": "View", "width": 100, "height": 200, "children": [
    { "name": "list", "kind": "list", "width": 100, "height": 200, "defaultItem": "Item", "virtual": true, "numItems": 10,
      "inertia": false } ] } ] })";

// Ten items of 50 make 500 of content in a view of 200, so the pane can scroll by 300 at most and
// a drag of 500 goes past the end. The release must still reach the pane, end the drag once and
// not count as a click on an item.
TEST_F(InteractionTest, AScrollPaneKeepsItsDragWhenThePressedItemIsRecycled) {
    auto view = Show(kListPackage, "View");
    auto* list = static_cast<vandra::ui::GList*>(view->GetChild("list"));
    int ends = 0, clicks = 0;
    list->scrollPane()->On(EventType::ScrollEnd, [&] { ++ends; });
    list->On(EventType::ClickItem, [&] { ++clicks; });
    Play("1 drag View/list 0,-500 20", 25);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 300);  // the end of the content
    EXPECT_FALSE(list->scrollPane()->isDragging());
    EXPECT_FALSE(root().IsTouchDown());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(clicks, 0);

    // The next drag starts afresh from there.
    Play("30 drag View/list 0,120 4", 12);
    // Dragging down by 120 scrolls back from 300 to 180; with inertia off nothing is added after
    // the release.
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 180);
    EXPECT_EQ(ends, 2);
}

// The field's own size is 12 and the tag asks for 40. Measured as markup, the text has to come out
// as large as plain text of size 40, so the tag's size must neither be scaled by the 12 nor
// ignored.
TEST_F(InteractionTest, RichTextFontSizesArePixelsLikePlainText) {
    auto view = Show(R"({ "name": "P", "components": [ { "name": "V", "width": 400, "height": 100, "children": [
      { "name": "rich", "kind": "richText", "width": 400, "height": 60, "fontSize": 12, "text": "<font size=40>Hg</font>" } ] } ] })",
                     "V");
    auto* rich = static_cast<vandra::ui::GRichTextField*>(view->GetChild("rich"));
    vandra::render::TextStyle markup;
    markup.size = 12;
    markup.markup = true;
    vandra::render::TextStyle plain;
    plain.size = 40;
    EXPECT_NEAR(vandra::render::MeasureText(rich->markup(), markup).y, vandra::render::MeasureText("Hg", plain).y, 1);
    EXPECT_NEAR(vandra::render::MeasureText(rich->markup(), markup).x, vandra::render::MeasureText("Hg", plain).x, 1);
}

// A line that is all link, in a 400 wide box: a click on the drawn link fires it, a click
// beside it does not, however the line is aligned.
struct LinkCase {
    const char* align;
    bool singleLine;
};
class LinkTest : public InteractionTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, AClickHitsTheLinkWhereItIsDrawn) {
    const LinkCase& c = GetParam();
    std::string desc = R"({ "name": "P", "components": [ { "name": "V", "width": 400, "height": 40, "children": [
      { "name": "rich", "kind": "richText", "width": 400, "height": 40, "fontSize": 20, "align": ")" +
                       std::string(c.align) + R"(", "singleLine": )" + (c.singleLine ? "true" : "false") +
                       R"(, "text": "<a href=\"terms\">terms</a>" } ] } ] })";
    auto view = Show(desc, "V");
    std::vector<std::string> links;
    view->GetChild("rich")->On(EventType::ClickLink, [&](vandra::ui::EventContext& e) { links.push_back(e.dataText); });
    vandra::render::TextStyle style;
    style.size = 20;
    float w = vandra::render::MeasureText("terms", style).x;
    // The left edge of the drawn link, from its measured width. For a width of 50 it is 175 when
    // centred, 350 when right aligned and 0 when left aligned.
    float start = std::string(c.align) == "center" ? (400 - w) / 2 : std::string(c.align) == "right" ? 400 - w : 0;
    vandra::ui::InputSimulator::Click({start + w / 2, 12});
    EXPECT_EQ(links, (std::vector<std::string>{"terms"}));
    // A left aligned link starts at 0, so the miss goes 30 past its end; the others are missed by
    // 30 before their start. Both points stay inside the 400 wide field, so it is the link that is
    // missed and not the field.
    vandra::ui::InputSimulator::Click({start < 100 ? start + w + 30 : start - 30, 12});
    EXPECT_EQ(links.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Aligned, LinkTest,
                         ::testing::Values(LinkCase{"left", true}, LinkCase{"center", true}, LinkCase{"right", true},
                                           LinkCase{"center", false}, LinkCase{"right", false}));

TEST_F(InteractionTest, TheCaretFollowsTheTextAsItIsLaidOut) {
    vandra::render::FrameBuffer& fb = vandra::render::FrameBuffer::Of(runtime);
    auto view = Show(R"({ "name": "P", "components": [ { "name": "V", "width": 300, "height": 200, "children": [
      { "name": "bg", "kind": "graph", "width": 300, "height": 200, "shape": "rect", "fillColor": "#ffffff" },
      { "name": "centred", "kind": "input", "width": 300, "height": 30, "fontSize": 20, "align": "center", "singleLine": true },
      { "name": "lines", "kind": "input", "y": 50, "width": 300, "height": 100, "fontSize": 20, "color": "#000000" } ] } ] })",
                     "V");
    auto* centred = static_cast<vandra::ui::GTextInput*>(view->GetChild("centred"));
    auto* lines = static_cast<vandra::ui::GTextInput*>(view->GetChild("lines"));
    vandra::render::TextStyle style;
    style.size = 20;

    // Empty and centred: in the middle; with text: after it, the text still centred.
    root().SetFocus(centred);
    EXPECT_NEAR(vandra::ui::UIPainter::CaretRect(*centred).x, 150, 2);
    vandra::ui::InputSimulator::Text("WWW");
    float w = vandra::render::MeasureText("WWW", style).x;
    // Centred text of width w runs from (300 - w) / 2 to (300 + w) / 2, and the caret stands at
    // its end: at 180 for a width of 60.
    EXPECT_NEAR(vandra::ui::UIPainter::CaretRect(*centred).x, (300 + w) / 2, 2);

    // Two lines: at the end of the second.
    root().SetFocus(lines);
    vandra::ui::InputSimulator::Text("WWWW\nWW");
    // The rectangle is relative to the input and not to the screen: its y is one line height
    // although the input sits at y 50. The pixel checks below add that 50 themselves.
    vandra::engine::Rect caret = vandra::ui::UIPainter::CaretRect(*lines);
    float lineHeight = vandra::render::MeasureText("W", style).y;
    EXPECT_NEAR(caret.x, vandra::render::MeasureText("WW", style).x, 2);
    EXPECT_NEAR(caret.y, lineHeight, 2);
    EXPECT_NEAR(caret.height, lineHeight, 2);

    // In a bitmap font too, from its own glyphs.
    std::ifstream in(std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Fonts/digits.fnt");
    std::string fnt((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    render::TextStyle digits;
    digits.bitmapFont = render::BitmapFont::Parse(fnt);
    ASSERT_TRUE(digits.bitmapFont);
    digits.size = 24;
    digits.align = render::HAlign::Center;
    render::TextLayout numbers;
    numbers.Set("12", digits, 200);
    // Caret index 2 is behind both digits, at the right edge of the centred text; index 0 is at
    // its left edge.
    EXPECT_NEAR(numbers.CaretRect({0, 0, 200, 40}, 2).x, (200 + numbers.Size().x) / 2, 2);
    EXPECT_NEAR(numbers.CaretRect({0, 0, 200, 40}, 0).x, (200 - numbers.Size().x) / 2, 0.01);
    // "1" advances 20 at this size, less the pair's kerning of 4.
    EXPECT_FLOAT_EQ(numbers.CaretRect({0, 0, 200, 40}, 1).x, numbers.CaretRect({0, 0, 200, 40}, 0).x + 16);

    // And it is drawn there.
    runtime.Tick(0.1);
    // One pixel in from the caret's left edge and halfway down it, so rounding to whole pixels
    // does not land beside the thin bar.
    int x = static_cast<int>(caret.x) + 1, y = static_cast<int>(50 + caret.y + caret.height / 2);
    EXPECT_LT(fb.image().GetPixel(x, y).r, 60);
    // The same column half a line above the caret, in the middle of the first line, must still be
    // white: the caret covers its own line and no more.
    EXPECT_GT(fb.image().GetPixel(x, static_cast<int>(50 + caret.y - lineHeight / 2)).r, 200);
}

// Two separate radio groups in one parent: the tabs share a controller, while r1 and r2 have none
// and exclude each other as siblings. The check button is no radio button, so it must stay
// selected whatever is clicked around it.
const char* kRadioPackage = R"({ "name": "P", "components": [
  { "name": "Radio", "kind": "button", "width": 50, "height": 30, "mode": "radio" },
  { "name": "View", "width": 400, "height": 100, "controllers": [ { "name": "tabs", "pages": ["a", "b", "c"] } ],
    "children": [
      { "name": "tab0", "src": "Radio", "x": 0, "controller": "tabs" },
      { "name": "tab1", "src": "Radio", "x": 60, "controller": "tabs" },
      { "name": "tab2", "src": "Radio", "x": 120, "controller": "tabs", "controllerPage": "c" },
      { "name": "r1", "src": "Radio", "y": 50 },
      { "name": "r2", "src": "Radio", "x": 60, "y": 50, "selected": true },
      { "name": "check", "kind": "button", "x": 120, "y": 50, "width": 50, "height": 30, "mode": "check", "selected": true } ] } ] })";

TEST_F(InteractionTest, RadioButtonsOfAControllerOrOfAParentExcludeEachOther) {
    auto view = Show(kRadioPackage, "View");
    // Lists the selected buttons in the fixed order below, not in the order of the clicks, so that
    // one string compares the state of both groups.
    auto selected = [&] {
        std::string out;
        for (const char* n : {"tab0", "tab1", "tab2", "r1", "r2", "check"})
            if (static_cast<ui::GButton*>(view->GetChild(n))->selected())
                out += std::string(out.empty() ? "" : " ") + n;
        return out;
    };
    ui::Controller* tabs = view->GetController("tabs");
    EXPECT_EQ(selected(), "tab0 r2 check");  // the controller's page picks the bound button

    Play("1 click View/r1\n2 click View/tab2", 3);
    EXPECT_EQ(selected(), "tab2 r1 check");
    EXPECT_EQ(tabs->selectedIndex(), 2);

    // The second click on tab1 hits a radio button that is already on, and it must stay on instead
    // of toggling off.
    Play("5 click View/r2\n6 click View/tab1\n7 click View/tab1", 5);
    EXPECT_EQ(selected(), "tab1 r2 check");

    // The controller's page from code moves the selection; no page selects none.
    tabs->SetSelectedIndex(0);
    EXPECT_EQ(selected(), "tab0 r2 check");
    tabs->SetSelectedIndex(-1);
    EXPECT_EQ(selected(), "r2 check");
    static_cast<ui::GButton*>(view->GetChild("r1"))->SetSelected(true);
    EXPECT_EQ(selected(), "r1 check");
}

TEST_F(InteractionTest, ADisabledObjectIsGrayedAndTakesNoClicks) {
    struct Case {
        const char* props;
        int clicks;
        bool grayed;
    };
    // Grayed alone is a look and still takes clicks; disabled is both gray and dead to clicks. In
    // the third case "enabled" wins over "grayed", so the button is not gray. Untouchable stops
    // the click but leaves the look alone.
    for (const Case& c :
         {Case{R"("grayed": true)", 1, true}, Case{R"("enabled": false)", 0, true},
          Case{R"("enabled": true, "grayed": true)", 1, false}, Case{R"("touchable": false)", 0, false}}) {
        SCOPED_TRACE(c.props);
        // Each round uses the names P, V and b again, so the last round's package and view have to
        // go before the path "V/b" can mean the new button.
        ui::UIPackage::RemoveAllPackages();
        root().RemoveChildren(true);
        auto view =
            Show(std::string(R"({ "name": "P", "components": [ { "name": "V", "width": 100, "height": 100, "children": [
          { "name": "b", "kind": "button", "width": 100, "height": 100, )") +
                     c.props + R"( } ] } ] })",
                 "V");
        ui::GObject* b = view->GetChild("b");
        int clicks = 0;
        b->On(EventType::Click, [&] { ++clicks; });
        ui::InputSimulator::ClickPath("V/b");
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(b->grayed(), c.grayed);
        // Enabling has to undo every one of these states, the untouchable one included, so each
        // case gains exactly one click: the disabled one goes from 0 to 1, the grayed one from 1
        // to 2.
        b->SetEnabled(true);
        ui::InputSimulator::ClickPath("V/b");
        EXPECT_EQ(clicks, c.clicks + 1);
    }
}

// Draws one package view on white and reads pixels of the frame.
class PaintTest : public InteractionTest {
protected:
    render::Rgba8 Pixel(int x, int y) { return fb.image().GetPixel(x, y); }
    // The children go in after the white background and so are drawn over it. Any extra components
    // are pasted in front of V and must end with a comma for the description to stay valid.
    void Draw(const std::string& children, const std::string& components = "") {
        Show(R"({ "name": "P", "components": [ )" + components +
                 R"({ "name": "V", "width": 300, "height": 300, "children": [
          { "name": "bg", "kind": "graph", "width": 300, "height": 300, "shape": "rect", "fillColor": "#ffffff" }, )" +
                 children + "] } ] }",
             "V");
        runtime.Tick(0.1);
    }
    // Base classes are constructed before this initializer runs, so the runtime it needs already
    // exists.
    render::FrameBuffer& fb = render::FrameBuffer::Of(runtime);
};

// Half faded over white, blue becomes about (128, 128, 255). If each child were faded by itself,
// the red below would show through and the overlap would be about (128, 64, 191). The blue channel
// tells the two apart; red is 128 either way.
TEST_F(PaintTest, AFadedComponentIsOnePicture) {
    Draw(R"({ "name": "pair", "src": "Pair", "alpha": 0.5 })",
         R"({ "name": "Pair", "width": 150, "height": 40, "children": [
           { "name": "red", "kind": "graph", "width": 100, "height": 40, "shape": "rect", "fillColor": "#ff0000" },
           { "name": "blue", "kind": "graph", "x": 50, "width": 100, "height": 40, "shape": "rect", "fillColor": "#0000ff" } ] },)");
    // In Pair: red at 0..100, blue at 50..150 over it. Where they overlap only blue shows, faded.
    render::Rgba8 overlap = Pixel(75, 20), blueOnly = Pixel(125, 20);
    EXPECT_NEAR(overlap.r, blueOnly.r, 3);
    EXPECT_NEAR(overlap.b, 255, 3);
    EXPECT_NEAR(overlap.r, 128, 3);
    EXPECT_NEAR(Pixel(25, 20).g, 128, 3);  // red alone, faded
}

// The ellipse fills x 100 to 200 and y 100 to 160. Points 3 pixels in from the left and bottom
// edges fall in the 6 wide outline, the centre shows the fill, and 2 pixels left of the box the
// background is untouched, so the outline lies inside the box.
TEST_F(PaintTest, EllipsesDrawTheirOutline) {
    Draw(R"({ "name": "e", "kind": "graph", "x": 100, "y": 100, "width": 100, "height": 60, "shape": "ellipse",
              "fillColor": "#ffff00", "lineColor": "#0000ff", "lineSize": 6 })");
    EXPECT_LT(Pixel(103, 130).r, 40);  // the outline at the left end
    EXPECT_GT(Pixel(103, 130).b, 200);
    EXPECT_LT(Pixel(150, 157).g, 40);   // and at the bottom
    EXPECT_GT(Pixel(150, 130).g, 200);  // the fill inside
    EXPECT_LT(Pixel(150, 130).b, 40);
    EXPECT_GT(Pixel(98, 130).g, 200);  // nothing outside
}

// The mark in Choice shows on the second page of its "button" controller, which makes the current
// item readable from outside. Popup keeps its list 5 from each edge, and its frame follows the
// popup's size.
const char* kComboPackage = R"({ "name": "P", "components": [
  { "name": "Choice", "kind": "button", "width": 120, "height": 30,
    "controllers": [ { "name": "button", "pages": ["up", "down"] } ],
    "children": [
      { "name": "mark", "kind": "graph", "width": 120, "height": 30, "shape": "rect", "fillColor": "#ffcc00",
        "gear": { "controller": "button", "pages": [1] } },
      { "name": "title", "kind": "text", "width": 120, "height": 30 } ] },
  { "name": "Popup", "width": 100, "height": 50, "children": [
      { "name": "frame", "kind": "graph", "width": 100, "height": 50, "shape": "rect", "relations": ["size"] },
      { "name": "list", "kind": "list", "x": 5, "y": 5, "width": 90, "height": 40, "defaultItem": "Choice" } ] },
  { "name": "View", "width": 400, "height": 400, "children": [
      { "name": "box", "kind": "comboBox", "width": 120, "height": 30, "items": ["a", "b", "c", "d"], "selectedIndex": 2,
        "dropdown": "Popup", "visibleItemCount": 3 },
      { "name": "plain", "kind": "comboBox", "y": 200, "width": 120, "height": 30, "items": ["x", "y"], "selectedIndex": 1 } ] } ] })";

TEST_F(InteractionTest, AComboBoxDrawsItsDropdownFromThePackageAndMarksTheCurrentItem) {
    auto view = Show(kComboPackage, "View");
    auto* box = static_cast<ui::GComboBox*>(view->GetChild("box"));
    // Gives the indexes of the items whose mark is showing. It uses the mark unchecked, so the
    // items of the plain box's drop-down need a child of that name too.
    auto marked = [](ui::GList* list) {
        std::vector<int> out;
        for (int i = 0; i < list->numItems(); ++i)
            if (static_cast<ui::GComponent*>(list->ItemAt(i))->GetChild("mark")->IsShown()) out.push_back(i);
        return out;
    };
    Play("1 click View/box", 2);
    ASSERT_TRUE(box->dropdownShown());
    ui::GComponent* popup = box->dropdownView();
    EXPECT_EQ(popup->resourceURL, "ui://P/Popup");
    EXPECT_EQ(popup->GetChild("list"), box->dropdown());
    EXPECT_EQ(box->dropdown()->ItemAt(3)->text(), "d");
    EXPECT_EQ(marked(box->dropdown()), (std::vector<int>{2}));
    // Three items shown, the margins kept, as wide as the box.
    EXPECT_FLOAT_EQ(box->dropdown()->height(), 90);
    // Three of the four items at 30 each make the list 90 high, and the margins of 5 above and
    // below bring the popup to 100. Its width of 100 gives way to the box's 120.
    EXPECT_FLOAT_EQ(popup->height(), 100);
    EXPECT_FLOAT_EQ(popup->width(), 120);

    Play("3 click dropdown/list/[1]", 2);
    EXPECT_FALSE(box->dropdownShown());
    EXPECT_EQ(box->selectedIndex(), 1);
    Play("5 click View/box", 2);
    EXPECT_EQ(marked(box->dropdown()), (std::vector<int>{1}));
    // This point lies outside both boxes and the open list: such a click closes the drop-down.
    Play("7 click 300,300", 2);
    EXPECT_FALSE(box->dropdownShown());

    // Without a package drop-down the plain boxes mark the current item too.
    auto* plain = static_cast<ui::GComboBox*>(view->GetChild("plain"));
    Play("9 click View/plain", 2);
    EXPECT_EQ(marked(plain->dropdown()), (std::vector<int>{1}));
}

TEST_F(InteractionTest, ASliderTitleFollowsItsTypeAndItsGripStaysOnTheTrack) {
    struct Case {
        const char* type;
        double value;
        const char* title;
        float gripX;  // the grip is 20 wide on a track from 10 to 190
    };
    // The grip is 20 wide on a track of 180, which leaves 160 to travel. 7.8 of 10 moves it 0.78 *
    // 160 = 124.8 from the track's start at 10; the maximum puts it at 170, where its right edge
    // meets the track's end at 190.
    for (const Case& c : {Case{"percent", 7.8, "78%", 10 + 124.8f}, Case{"valueAndMax", 7.8, "7.8/10", 10 + 124.8f},
                          Case{"value", 0, "0", 10}, Case{"max", 10, "10", 170}}) {
        SCOPED_TRACE(c.type);
        ui::UIPackage::RemoveAllPackages();
        root().RemoveChildren(true);
        auto view = Show(std::string(R"({ "name": "P", "components": [
          { "name": "Slider", "kind": "slider", "width": 200, "height": 20, "children": [
            { "name": "bar", "kind": "graph", "x": 10, "width": 180, "height": 20, "shape": "rect" },
            { "name": "grip", "kind": "graph", "width": 20, "height": 20, "shape": "ellipse" },
            { "name": "title", "kind": "text", "width": 200, "height": 20 } ] },
          { "name": "V", "width": 300, "height": 100, "children": [
            { "name": "s", "src": "Slider", "max": 10, "value": )") +
                             std::to_string(c.value) + R"(, "titleType": ")" + c.type + R"(" } ] } ] })",
                         "V");
        auto* slider = static_cast<ui::GComponent*>(view->GetChild("s"));
        EXPECT_EQ(slider->GetChild("title")->text(), c.title);
        EXPECT_NEAR(slider->GetChild("grip")->x(), c.gripX, 0.01);
    }
}

// The controls above in one screen, drawn after a few inputs, against its reference picture
// (VANDRA_WRITE_REFERENCE=1 writes it anew).
TEST_F(InteractionTest, AScreenOfControlsDrawsLikeItsReferencePicture) {
    runtime.GetScreen().width = 400;
    runtime.GetScreen().height = 300;
    root().FollowScreen();
    render::FrameBuffer& fb = render::FrameBuffer::Of(runtime);
    const std::string fixture = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Controls";
    ui::UIPackage::AddPackage(fixture + "/Controls");
    auto view = ui::UIPackage::CreateObject("Controls", "Main");
    root().AddChild(view);
    // The last input is due at frame 5; the further frames let it take effect and be drawn before
    // the picture is read.
    Play("1 click Main/tabMail\n2 click Main/locked\n3 click Main/name\n4 text Ada\n5 click Main/quality", 8);
    const render::Image& frame = fb.image();
    std::string reference = fixture + "/reference.png";
    // When writing, the test goes on to load the file it has just saved, so it then compares the
    // frame with itself.
    if (std::getenv("VANDRA_WRITE_REFERENCE")) {
        ASSERT_TRUE(frame.SavePng(reference));
    }
    std::string error;
    auto expected = render::Image::Load(reference, &error);
    ASSERT_TRUE(expected) << error;
    long differ = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            render::Rgba8 p = frame.GetPixel(x, y), q = expected->GetPixel(x, y);
            // The condition adds 1 for a pixel, however many of its channels are off by more than
            // 48. With 400 x 300 pixels, fewer than 1200 may differ.
            differ += std::abs(p.r - q.r) > 48 || std::abs(p.g - q.g) > 48 || std::abs(p.b - q.b) > 48;
        }
    // Text antialiasing may move a little between font versions; shapes may not.
    EXPECT_LT(double(differ) / (frame.width() * frame.height()), 0.01);
    if (HasFailure()) frame.SavePng(std::string(VANDRA_BINARY_DIR) + "/ui-controls-actual.png");

    // Spot checks: the tab clicked is the one on, the disabled one grey, the drop-down open
    // below the box with "Medium" marked.
    EXPECT_EQ(frame.GetPixel(205, 14), (render::Rgba8{0xf0, 0xa0, 0x30, 255}));
    EXPECT_NE(frame.GetPixel(15, 14), (render::Rgba8{0xf0, 0xa0, 0x30, 255}));
    // A grayed control is drawn without colour, so its three channels must be equal; how bright it
    // is does not matter here.
    render::Rgba8 locked = frame.GetPixel(305, 14);
    EXPECT_TRUE(locked.r == locked.g && locked.g == locked.b);
    EXPECT_EQ(frame.GetPixel(335, 208 + 2 + 26 + 3), (render::Rgba8{0xff, 0xd0, 0x70, 255}));
}

}  // namespace
