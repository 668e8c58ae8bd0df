/*
 * Drives the root and its controls the way a player would, through simulated clicks, drags, text
 * and scripted input, and checks positions, focus and the events sent. Views are built by hand and
 * added to the root, whose size is the screen divided by the content scale. Changes made from code
 * are expected to stay silent, while the same change made through input sends an event. Some
 * effects need a frame to pass, which the tests run with Frames.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/GGraph.h"
#include "ui/GList.h"
#include "ui/GProgressBar.h"
#include "ui/GTextInput.h"
#include "ui/InputScript.h"
#include "ui/InputSimulator.h"
#include "ui/UIContentScaler.h"

namespace {

using vandra::ui::EventType;
using vandra::ui::InputSimulator;

// Follows a resize down a chain of relations: the root sizes the view, and the view's width sizes
// the strip.
TEST_F(UiTest, ViewsWithASizeRelationFollowTheRoot) {
    auto view = std::make_shared<vandra::ui::GComponent>();
    view->SetName("view");
    view->SetSize(root().width(), root().height());
    view->AddRelation(&root(), vandra::ui::RelationType::Size);
    root().AddChild(view);
    auto strip = std::make_shared<vandra::ui::GGraph>();
    strip->SetSize(view->width(), 100);
    // Follows the width alone, so the strip's height stays 100 throughout.
    strip->AddRelation(view.get(), vandra::ui::RelationType::Width);
    view->AddChild(strip);

    // The content scale makes the root the screen's size in design units.
    vandra::ui::UIContentScaler::SetContentScaleFactor(500, 500);  // scale min(1000/500, 2000/500) = 2
    // The 1000x2000 screen divided by 2. The views have followed already, with no frame run in
    // between.
    EXPECT_FLOAT_EQ(root().width(), 500);
    EXPECT_FLOAT_EQ(root().height(), 1000);
    EXPECT_FLOAT_EQ(view->width(), 500);
    EXPECT_FLOAT_EQ(view->height(), 1000);
    EXPECT_FLOAT_EQ(strip->width(), 500);
    EXPECT_FLOAT_EQ(strip->height(), 100);

    // A change of the screen reaches the views in the next frame.
    runtime.GetScreen().width = 1200;
    Frames(1);
    // The scale stays at the 2 set above, so the new width is 1200 / 2 = 600.
    EXPECT_FLOAT_EQ(view->width(), 600);
    EXPECT_FLOAT_EQ(strip->width(), 600);

    // Gone targets leave no dangling follower behind.
    view->Dispose();
    runtime.GetScreen().width = 1400;
    Frames(1);
    // The frame must get through without the disposed view, while the strip that followed it is
    // still held here: 1400 / 2 = 700.
    EXPECT_FLOAT_EQ(root().width(), 700);
}

// Records the events in one string, so that their order is checked along with their number.
TEST_F(UiTest, TextInputFocusAndChange) {
    auto a = std::make_shared<vandra::ui::GTextInput>();
    a->SetName("a");
    a->SetSize(200, 50);
    // The limit counts characters, not bytes: "set" leaves room for one, so of the two typed the
    // first goes in and the second is dropped.
    a->maxLength = 4;
    auto b = std::make_shared<vandra::ui::GTextInput>();
    b->SetName("b");
    b->SetXY(0, 100);
    b->SetSize(200, 50);
    root().AddChild(a);
    root().AddChild(b);
    std::string log;
    a->On(EventType::FocusIn, [&] { log += "a+,"; });
    a->On(EventType::FocusOut, [&] { log += "a-,"; });
    b->On(EventType::FocusIn, [&] { log += "b+,"; });
    a->On(EventType::Changed, [&] { log += "a=" + a->text() + ","; });

    a->SetText("set");  // from code: silent
    InputSimulator::ClickPath("a");
    InputSimulator::Text("你好");  // one more character fits
    InputSimulator::Key(vandra::engine::KeyCode::Backspace);
    InputSimulator::ClickPath("b");
    InputSimulator::Text("typed into b");
    InputSimulator::ClickPath("b");  // already focused: no event
    // Backspace takes off the whole multi-byte character, and a- comes before b+ when the focus
    // moves. Typing into b leaves no trace, because no Changed handler was set on it.
    EXPECT_EQ(log, "a+,a=set你,a=set,a-,b+,");
    EXPECT_EQ(b->text(), "typed into b");
    a->SetPromptText("name");
    EXPECT_EQ(a->promptText(), "name");

    // A click on empty stage takes the focus away.
    InputSimulator::Click({900, 1900});
    EXPECT_EQ(root().focus(), nullptr);
}

// Drags the grip in steps and checks the values reported on the way, the single release and the
// final grip position.
TEST_F(UiTest, SliderDragSetsTheValueAndReportsTheGripRelease) {
    auto slider = std::make_shared<vandra::ui::GSlider>();
    slider->SetName("s");
    slider->SetXY(100, 100);
    slider->SetSize(200, 40);
    auto grip = std::make_shared<vandra::ui::GGraph>();
    grip->SetName("grip");
    grip->SetSize(20, 40);
    slider->AddChild(grip);
    // Called once the grip is a named child, so that the slider has its part to work with.
    slider->ConstructParts();
    slider->SetMax(10);
    slider->SetValue(5);
    slider->wholeNumbers = true;
    root().AddChild(slider);
    // The grip travels 200 - 20 = 180, and 5 of 10 is half of that.
    EXPECT_FLOAT_EQ(grip->x(), 90);

    std::vector<double> changes;
    int released = 0;
    slider->On(EventType::Changed, [&](vandra::ui::EventContext& c) { changes.push_back(c.dataNumber); });
    slider->On(EventType::GripTouchEnd, [&] { ++released; });
    // Starts on the grip's middle and moves 20 at a time, about one unit each. Rounded to whole
    // numbers, the value goes from 5 to 6, 7 and 8.
    InputSimulator::Drag({200, 120}, {260, 120}, 3);
    EXPECT_DOUBLE_EQ(slider->value(), 8);
    EXPECT_EQ(changes, (std::vector<double>{6, 7, 8}));
    EXPECT_EQ(released, 1);
    EXPECT_FLOAT_EQ(grip->x(), 144);  // 0.8 of the 180 the grip travels inside the track
}

// Choosing an item closes the dropdown and reports the index once; closing it in another way
// reports nothing.
TEST_F(UiTest, ComboBoxChoosesFromItsDropdown) {
    auto combo = std::make_shared<vandra::ui::GComboBox>();
    combo->SetName("combo");
    combo->SetSize(200, 40);
    combo->SetItems({"red", "green", "blue"});
    root().AddChild(combo);
    std::vector<int> changes;
    combo->On(EventType::Changed,
              [&](vandra::ui::EventContext& c) { changes.push_back(static_cast<int>(c.dataNumber)); });

    InputSimulator::ClickPath("combo");
    // An assertion that stops the test, since the next click needs an open dropdown. Its "[2]"
    // counts from zero and means "blue".
    ASSERT_TRUE(combo->dropdownShown());
    InputSimulator::ClickPath("dropdown/[2]");
    EXPECT_FALSE(combo->dropdownShown());
    EXPECT_EQ(combo->selectedIndex(), 2);
    EXPECT_EQ(combo->text(), "blue");
    EXPECT_EQ(changes, (std::vector<int>{2}));

    // A touch elsewhere closes it without a change.
    InputSimulator::ClickPath("combo");
    InputSimulator::Click({900, 1900});
    EXPECT_FALSE(combo->dropdownShown());
    combo->SetSelectedIndex(0);  // from code: silent
    EXPECT_EQ(changes.size(), 1u);
}

// Plays a script frame by frame and then checks the errors for malformed ones.
TEST_F(UiTest, InputScriptRunsEachActionInItsFrame) {
    auto g = std::make_shared<vandra::ui::GGraph>();
    g->SetName("g");
    g->SetSize(100, 100);
    root().AddChild(g);
    auto input = std::make_shared<vandra::ui::GTextInput>();
    input->SetName("in");
    input->SetXY(0, 200);
    input->SetSize(100, 50);
    root().AddChild(input);
    std::vector<int64_t> clickFrames;
    g->On(EventType::Click, [&] { clickFrames.push_back(runtime.GetTime().frameCount); });

    // Every action line starts with its frame. The path in frame 4 matches nothing and is passed
    // over without an error.
    vandra::ui::InputScript script = vandra::ui::InputScript::Parse(
        "# a comment\n"
        "2 click g\n"
        "3 click 50,50\n"
        "4 click nothing/here\n"
        "5 click in\n"
        "6 text 你好\n"
        "7 key Escape\n"
        "8 drag g 100,50 2\n"
        "12 touch down 150,100 1\n"
        "13 touch up 150,100 1\n");
    // Needed before frame 8, or the scripted drag would leave g where it is.
    g->SetDraggable(true);
    script.Play(runtime);
    Frames(10);
    EXPECT_EQ(clickFrames, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(input->text(), "你好");
    EXPECT_TRUE(root().IsTouchDown(0));  // the drag releases in frame 11
    Frames(3);
    EXPECT_FALSE(root().IsTouchDown(0));
    // The drag's 100,50 is an offset, so g moves there from 0,0.
    EXPECT_EQ(g->xy(), (vandra::engine::Vector2{100, 50}));
    // The touch at 150,100 hits g in its new place and clicks on release, in frame 13. The drag
    // itself counted as no click.
    EXPECT_EQ(clickFrames, (std::vector<int64_t>{2, 3, 13}));

    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& bad :
         {Bad{"x click g", "line 1: the frame"}, Bad{"1 fly g", "unknown action"},
          Bad{"\n1 drag g", "line 2: drag needs"}, Bad{"1 touch left 1,1", "touch needs"},
          Bad{"1 key Hyper", "unknown key"},
          // Out of range: a frame that would overflow, drags that would fill memory.
          Bad{"9223372036854775807 click g", "line 1: the frame must be a number from 0 to 2147483647"},
          Bad{"99999999999999999999 click g", "line 1: the frame must be"},
          Bad{"# big\n1 drag g 1,1 2000000000", "line 2: drag frames must be a number from 1 to 36000"},
          Bad{"1 drag g 1,1 99999999999", "line 1: drag frames must be"}}) {
        try {
            vandra::ui::InputScript::Parse(bad.text);
            ADD_FAILURE() << bad.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(bad.error), std::string::npos) << e.what();
        }
    }
}

}  // namespace
