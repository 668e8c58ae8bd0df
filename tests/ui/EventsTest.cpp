/*
 * Checks event dispatch, hit testing and simulated input on objects built in code, with no package
 * loaded. The tests hook listeners that append to a log string or raise a counter, send input
 * through InputSimulator, and then compare what ran and in which order. Input is handled inside
 * the simulating call, so the expectations follow it directly without a Tick. The listeners refer
 * to locals of the test, which therefore have to outlive the last event sent.
 */
#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/GButton.h"
#include "ui/GGraph.h"
#include "ui/InputSimulator.h"

namespace {

using vandra::ui::EventContext;
using vandra::ui::EventType;
using vandra::ui::GComponent;
using vandra::ui::GObject;
using vandra::ui::InputSimulator;

// A container for nested trees. The position is relative to the parent it is later added to, not
// to the screen.
std::shared_ptr<GComponent> Box(const std::string& name, float x, float y, float w, float h) {
    auto c = std::make_shared<GComponent>();
    c->SetName(name);
    c->SetXY(x, y);
    c->SetSize(w, h);
    return c;
}

// A leaf without children. Hit tests find it by its rectangle although no shape or colour is set.
std::shared_ptr<vandra::ui::GGraph> Shape(const std::string& name, float x, float y, float w, float h) {
    auto g = std::make_shared<vandra::ui::GGraph>();
    g->SetName(name);
    g->SetXY(x, y);
    g->SetSize(w, h);
    return g;
}

TEST(EventListenerTest, ChangesDuringDispatchTakeEffectSafely) {
    // Each case: what the first listener does to the list while it runs, then what runs in
    // that dispatch and in the next one.
    struct Case {
        // Serves both as the trace label and as the mode the first listener acts on.
        const char* name;
        std::string firstDispatch, secondDispatch;
    };
    std::vector<Case> cases = {
        {"remove-next", "A", "A"},   // A removes B: B no longer runs, not even in this dispatch
        {"clear", "A", ""},          // A clears the list, itself included
        {"add", "AB", "ABC"},        // A adds C: not called in this dispatch, in the next one
        {"remove-self", "AB", "B"},  // A removes itself; B still runs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vandra::ui::EventListener list;
        std::string log;
        int idB = 0, idA = 0;
        std::string mode = c.name;
        // The id is known only once Add has returned, so the lambda reads idA and idB by reference
        // at the time it runs.
        idA = list.Add([&](EventContext&) {
            log += "A";
            if (mode == "remove-next") list.Remove(idB);
            if (mode == "clear") list.Clear();
            if (mode == "add") list.Add([&] { log += "C"; });
            if (mode == "remove-self") list.Remove(idA);
        });
        idB = list.Add([&] { log += "B"; });
        EventContext ctx;
        list.Call(ctx);
        EXPECT_EQ(log, c.firstDispatch);
        log.clear();
        // Without this the "add" case would append one more C during the second dispatch.
        mode = "";  // the second dispatch changes nothing
        list.Call(ctx);
        EXPECT_EQ(log, c.secondDispatch);
    }
}

TEST(EventListenerTest, ListenerThatClearsItsOwnListKeepsRunning) {
    // The callback's captured state must survive clearing the list from inside it.
    vandra::ui::EventListener list;
    // Captured by value, so the closure holds its own pointer. Clear drops the list's entry while
    // the closure is still running, and the lines after it read that pointer, so the dispatch has
    // to keep the closure alive until it returns.
    auto counter = std::make_shared<int>(0);
    std::string after;
    list.Add([&list, counter, &after](EventContext&) {
        list.Clear();
        ++*counter;
        after = "still here " + std::to_string(*counter);
    });
    EventContext ctx;
    list.Call(ctx);
    EXPECT_EQ(after, "still here 1");
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(UiTest, ClicksBubbleToParentsUntilStopped) {
    auto outer = Box("outer", 100, 100, 400, 400);
    auto inner = Box("inner", 50, 50, 200, 200);
    auto leaf = Shape("leaf", 10, 10, 50, 50);
    inner->AddChild(leaf);
    outer->AddChild(inner);
    root().AddChild(outer);

    std::string log;
    leaf->On(EventType::Click, [&](EventContext& c) {
        log += "leaf";
        // The initiator is the object that was hit and stays the same along the chain, while the
        // sender checked below is the object whose listener is running.
        EXPECT_EQ(c.initiator, leaf.get());
    });
    // The returned id is kept so that Off can remove just this listener later.
    int stopper = inner->On(EventType::Click, [&](EventContext& c) {
        log += ",inner";
        EXPECT_EQ(c.sender, inner.get());
        c.StopPropagation();
    });
    outer->On(EventType::Click, [&] { log += ",outer"; });

    ASSERT_TRUE(InputSimulator::ClickPath("outer/inner/leaf"));
    EXPECT_EQ(log, "leaf,inner");

    log.clear();
    // With the stopper gone, the same click passes through inner and reaches outer.
    inner->Off(EventType::Click, stopper);
    InputSimulator::ClickPath("outer/inner/leaf");
    EXPECT_EQ(log, "leaf,outer");
}

TEST_F(UiTest, HitTestingHonoursTouchableVisibleAndClipping) {
    auto panel = Box("panel", 0, 0, 300, 300);
    auto under = Shape("under", 0, 0, 300, 300);
    auto top = Shape("top", 0, 0, 100, 100);
    auto outside = Shape("outside", 350, 0, 100, 100);  // sticks out of the panel
    panel->AddChild(under);
    panel->AddChild(top);
    panel->AddChild(outside);
    root().AddChild(panel);

    // Siblings overlap here, and the one added last is in front.
    EXPECT_EQ(root().HitTest({50, 50}), top.get());
    top->SetTouchable(false);
    EXPECT_EQ(root().HitTest({50, 50}), under.get());
    // Restored first, so that being invisible is the only reason left for the miss.
    top->SetTouchable(true);
    top->SetVisible(false);
    EXPECT_EQ(root().HitTest({50, 50}), under.get());

    // Outside the panel's rectangle its child is hit only while the panel does not clip.
    EXPECT_EQ(root().HitTest({400, 50}), outside.get());
    panel->SetClipChildren(true);
    // A miss gives the root itself, not null.
    EXPECT_EQ(root().HitTest({400, 50}), &root());

    // An untouchable component hides its children from touches too.
    panel->SetTouchable(false);
    // The point lies on under, which is visible and touchable itself, so only the panel's own
    // setting can hide it.
    EXPECT_EQ(root().HitTest({150, 150}), &root());
}

TEST_F(UiTest, HitTestingFollowsScaleRotationAndTheRootScale) {
    auto g = Shape("g", 100, 100, 100, 50);
    root().AddChild(g);
    g->SetPivot(0.5f, 0.5f);
    // The rectangle 100..200 by 100..150 becomes 125..175 by 75..175. So (150, 80) is hit only
    // because of the turn, and (105, 125) is missed only because of it.
    g->SetRotation(90);  // now 50 wide, 100 tall around (150, 125)
    EXPECT_EQ(root().HitTest({150, 80}), g.get());
    EXPECT_EQ(root().HitTest({105, 125}), &root());

    g->SetRotation(0);
    // Now 50..250 by 75..175, so x = 60 is inside although the unscaled shape starts at 100.
    g->SetScale(2, 2);  // 200 x 100 around the same centre
    EXPECT_EQ(root().HitTest({60, 125}), g.get());

    // Screen points are divided by the scale: (75, 62) becomes (150, 124), inside the shape, and
    // (150, 125) becomes (300, 250), outside it.
    root().scale = {0.5f, 0.5f, 1};  // screen pixels are half design units
    EXPECT_EQ(root().HitTest({75, 62}), g.get());
    EXPECT_EQ(root().HitTest({150, 125}), &root());
}

TEST_F(UiTest, StageTouchEventsFireWhereverThePointerIs) {
    auto g = Shape("g", 0, 0, 100, 100);
    root().AddChild(g);
    std::vector<GObject*> begins;
    int ends = 0;
    root().stage().On(EventType::TouchBegin, [&](EventContext& c) { begins.push_back(c.initiator); });
    root().stage().On(EventType::TouchEnd, [&] { ++ends; });
    InputSimulator::Click(vandra::engine::Vector2{50, 50});
    InputSimulator::Click(vandra::engine::Vector2{700, 900});
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0], g.get());
    // The second click misses g, and the stage still reports it, with the root as initiator.
    EXPECT_EQ(begins[1], &root());
    EXPECT_EQ(ends, 2);
}

TEST_F(UiTest, DraggableObjectsFollowThePointerWithDragEvents) {
    auto g = Shape("g", 100, 100, 100, 100);
    g->SetDraggable(true);
    root().AddChild(g);
    std::string log;
    int clicks = 0;
    g->On(EventType::DragStart, [&] { log += "start,"; });
    g->On(EventType::DragMove, [&] { log += "move,"; });
    g->On(EventType::DragEnd, [&] { log += "end"; });
    g->On(EventType::Click, [&] { ++clicks; });

    InputSimulator::Drag({150, 150}, {250, 350}, 2);
    EXPECT_EQ(log, "start,move,move,end");
    // The pointer travelled (100, 200) in two steps, giving two move events, and the object moved
    // by the same amount from (100, 100).
    EXPECT_FLOAT_EQ(g->x(), 200);
    EXPECT_FLOAT_EQ(g->y(), 300);
    EXPECT_EQ(clicks, 0);  // a drag is no click

    // A small wobble below the threshold stays a click.
    InputSimulator::Drag({250, 350}, {252, 351}, 1);
    // The object now covers 200..300 by 300..400, so both ends of the wobble are on it.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ListenerMayDisposeItsObjectDuringDispatch) {
    auto outer = Box("outer", 0, 0, 200, 200);
    auto button = std::make_shared<vandra::ui::GButton>();
    button->SetName("b");
    button->SetSize(100, 100);
    outer->AddChild(button);
    root().AddChild(outer);
    vandra::ui::GObjectRef weak = button;
    bool outerSaw = false;
    GObject* raw = button.get();
    // Captures a raw pointer on purpose: a shared one held by the button's own listener would be a
    // cycle, and the button would never expire.
    button->On(EventType::Click, [&outer, raw] { outer->RemoveChild(raw, true); });
    outer->On(EventType::Click, [&] { outerSaw = true; });
    // Leaves the parent as the remaining owner, so that RemoveChild inside the listener can really
    // end the button's life.
    button.reset();
    InputSimulator::Click({50, 50});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(outer->numChildren(), 0);
    EXPECT_TRUE(outerSaw);  // the chain was fixed when the click began
}

TEST(NamedEventsTest, ExactNamesOnly) {
    EXPECT_EQ(vandra::ui::NamedObjectEvent("onClickLink"), EventType::ClickLink);
    EXPECT_EQ(vandra::ui::NamedObjectEvent("OnGearStop"), EventType::GearStop);
    EXPECT_EQ(vandra::ui::NamedObjectEvent("onRollOut"), EventType::RollOut);
    EXPECT_FALSE(vandra::ui::NamedObjectEvent("onclicklink").has_value());
    EXPECT_FALSE(vandra::ui::NamedObjectEvent("onClick").has_value());
    int n = 0;
    // Each known name adds one, so the sum equals the length of this list only if none is missing.
    for (const char* name :
         {"onAddedToStage", "onClickLink", "onDragEnd", "onDragMove", "onDragStart", "OnGearStop", "onKeyDown",
          "onPositionChanged", "onRemovedFromStage", "onRightClick", "onRollOut", "onRollOver", "onSizeChanged"})
        n += vandra::ui::NamedObjectEvent(name).has_value();
    EXPECT_EQ(n, 13);
}

TEST_F(UiTest, StageAndGeometryEventsFire) {
    auto g = Shape("g", 0, 0, 10, 10);
    std::string log;
    g->On(EventType::AddedToStage, [&] { log += "added,"; });
    g->On(EventType::RemovedFromStage, [&] { log += "removed,"; });
    g->On(EventType::PositionChanged, [&] { log += "moved,"; });
    g->On(EventType::SizeChanged, [&] { log += "sized,"; });
    g->On(EventType::RightClick, [&] { log += "right,"; });
    g->On(EventType::RollOver, [&] { log += "over,"; });
    g->On(EventType::RollOut, [&] { log += "out,"; });
    auto holder = Box("holder", 0, 0, 100, 100);
    // Adds nothing to the log; "added" comes when the holder itself joins the root, and likewise
    // "removed" when the holder leaves.
    holder->AddChild(g);  // not on stage yet
    root().AddChild(holder);
    g->SetXY(1, 1);
    g->SetXY(1, 1);  // unchanged: no event
    g->SetSize(20, 20);
    // The second argument selects the right button. The point is inside g, which now covers 1..21
    // in both directions.
    InputSimulator::Click({5, 5}, 1);
    root().Hover({5, 5});
    root().Hover({500, 500});
    holder->RemoveFromParent();
    EXPECT_EQ(log, "added,moved,sized,right,over,out,removed,");
}

TEST_F(UiTest, SortingOrderPutsSiblingsInFrontForDrawingAndTouches) {
    auto a = Shape("a", 0, 0, 100, 100);
    auto b = Shape("b", 0, 0, 100, 100);
    auto c = Shape("c", 0, 0, 100, 100);
    root().AddChild(a);
    root().AddChild(b);
    EXPECT_EQ(root().HitTest({50, 50}), b.get());
    a->SetSortingOrder(5);
    EXPECT_EQ(root().HitTest({50, 50}), a.get());
    root().AddChild(c);  // order 0: still below a
    // The order is now b, c, a: equal sorting orders keep the order of adding, and a with 5 stays
    // behind them in the list, which means in front on screen.
    EXPECT_EQ(root().GetChildIndex(c.get()), 1);
    EXPECT_EQ(root().HitTest({50, 50}), a.get());
    c->SetSortingOrder(9);
    EXPECT_EQ(root().HitTest({50, 50}), c.get());
    a->SetSortingOrder(0);
    // With a back at 0, only c has a raised order, so it must be the last child.
    EXPECT_EQ(root().GetChildAt(root().numChildren() - 1), c.get());
}

}  // namespace
