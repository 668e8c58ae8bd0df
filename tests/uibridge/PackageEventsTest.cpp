// Event bindings, transitions and object tweens through Lua, with real (simulated) touches.
#include <gtest/gtest.h>

#include "UiFacadeFixture.h"
#include "ui/GList.h"
#include "ui/GProgressBar.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "ui/Transition.h"
#include "ui/UIPackage.h"
#include "uibridge/PackageManager.h"

using testsupport::UiFacadeFixture;

namespace {

// Creates the Login view for each test and defines the Lua helpers the tests share. Callbacks
// leave their mark with note, and logText joins the marks with commas, so one string shows which
// callbacks ran and in what order.
class PackageEventsTest : public UiFacadeFixture {
protected:
    void SetUp() override {
        UiFacadeFixture::SetUp();
        Run(R"(
            login = pm:CreateObject("Main", "Login")
            function child(name) return pm:GetFairyChildObject(login, name) end
            btn = child("btnLogin")
            log = {}
            function note(s) log[#log + 1] = s end
            function logText() return table.concat(log, ",") end
        )");
    }
};

// A second click binding takes the place of the first, so only "b" is noted. Drag bindings add up,
// even when the same function is bound twice, so a single event runs it twice.
TEST_F(PackageEventsTest, ClickReplacesDragAdds) {
    Run(R"(
        pm:SetFairyClick(btn, function() note("a") end, false)
        pm:SetFairyClick(btn, function() note("b") end, false)
        local f = function() note("m") end
        pm:SetFairyOnDragMove(btn, f)
        pm:SetFairyOnDragMove(btn, f)
    )");
    Click("btn");
    EXPECT_EQ(Str("logText()"), "b");
    Run("log = {}");
    vandra::ui::EventContext ctx;
    Obj("btn")->DispatchEvent(vandra::ui::EventType::DragMove, ctx);
    EXPECT_EQ(Str("logText()"), "m,m");
}

// At first a click on inner travels up to panel and both are noted. Binding nil with the last
// argument true removes inner's own function but still stops the click there, so neither runs.
TEST_F(PackageEventsTest, NilClickWithStopPropagationKeepsClicksFromTheParents) {
    Run(R"(
        panel = child("panel")
        inner = pm:GetFairyChildObject(panel, "inner")
        pm:SetFairyClick(panel, function() note("panel") end, false)
        pm:SetFairyClick(inner, function() note("inner") end, false)
    )");
    Click("inner");
    EXPECT_EQ(Str("logText()"), "inner,panel");
    Run("log = {}  pm:SetFairyClick(inner, nil, true)");
    Click("inner");
    EXPECT_EQ(Str("logText()"), "");
}

TEST_F(PackageEventsTest, StageTouchIsReplacedByTheNextGlobalBinding) {
    Run(R"(
        bag = pm:CreateObject("Main", "Bag")
        pm:SetFairyGlobalTouchBegin(btn, function(ctx) note("first") end)
        pm:SetFairyGlobalTouchBegin(bag, function(ctx) note("second:" .. ctx.type) ; keep = ctx end)
        pm:SetFairyGlobalTouchBegin("Main#Nope/1", function() note("never") end)
    )");
    vandra::ui::GRoot::inst().TouchBegin({5, 5});
    vandra::ui::GRoot::inst().TouchEnd({5, 5});
    // rfind with position 0 succeeds only at the start of the string, so this is a prefix test.
    // The binding made for bag has replaced the one for btn, and the binding for an unknown id
    // neither ran nor displaced it.
    EXPECT_EQ(Str("logText()").rfind("second:", 0), 0u);
    // A context kept past its event refuses to be read.
    EXPECT_NE(ErrorOf("local t = keep.type"), "");
}

TEST_F(PackageEventsTest, InputBindingsIgnoreNilAndKeepTheEarlierOne) {
    Run(R"(
        input = child("input")
        pm:SetFairyInputOnChange(input, function() note("changed") end)
        pm:SetFairyInputOnChange(input, nil)
    )");
    auto* input = static_cast<vandra::ui::GTextInput*>(Obj("input"));
    // Typed text and keys go to the object that has the focus, so it must be set before InputText
    // and KeyDown.
    vandra::ui::GRoot::inst().SetFocus(input);
    vandra::ui::GRoot::inst().InputText("hi");
    // Only the start is compared, which leaves open whether typing two characters reports one
    // change or several.
    EXPECT_EQ(Str("logText()").substr(0, 7), "changed");
    EXPECT_EQ(Str("pm:GetFairyText(input)"), "hi");
    // Return submits; scripts bind it by its event name and read the text from the context.
    Run(R"(
        log = {}
        pm:SetFairyGObjectFun(input, "onSubmit", function(ctx) note("submit") end)
    )");
    vandra::ui::GRoot::inst().KeyDown(vandra::engine::KeyCode::Return, "Return");
    EXPECT_EQ(Str("logText()"), "submit");
}

TEST_F(PackageEventsTest, ListRendererGivesIdsThatStayWithRecycledItems) {
    Run(R"(
        list = child("list")
        seen = {}
        pm:SetFairyListRenderer(list, function(i, id) seen[#seen + 1] = i .. "=" .. id end, -1, true)
    )");
    auto* list = static_cast<vandra::ui::GList*>(Obj("list"));
    // -1: the renderer is set, the count is left alone.
    EXPECT_EQ(list->numItems(), 0);
    EXPECT_EQ(Num("#seen"), 0);
    Run("pm:SetFairyListNumItems(list, 100, true, -1)");
    ASSERT_GT(Num("#seen"), 0);
    // Ids are numbered in the order objects are registered, so the items shown hold the last
    // numbers. With a count of 12 and 5 items seen, the ids would run from 8 to 12, and 12 - 5 + 1
    // gives the first, 8.
    EXPECT_EQ(Str("seen[1]"), "0=Main#Login/" + std::to_string(static_cast<int>(Num("pm.packageObjectCount")) -
                                                               static_cast<int>(Num("#seen")) + 1));
    // Scroll far: the same item objects come back with other indexes and their old ids.
    Run("firstIds = {} for _, s in ipairs(seen) do firstIds[s:match('=(.*)')] = true end  seen = {}");
    int before = static_cast<int>(Num("pm.packageObjectCount"));
    list->ScrollToView(90);
    Frames(2);
    ASSERT_GT(Num("#seen"), 0);
    // The pattern cuts off the index and keeps the id. Finding that id among the first ones, with
    // the object count unchanged, shows that items are reused and not registered again.
    EXPECT_TRUE(Bool("firstIds[seen[1]:match('=(.*)')]"));
    EXPECT_EQ(static_cast<int>(Num("pm.packageObjectCount")), before);
}

// Both click bindings run, since they add up. The last argument decides what the function gets:
// the index of the clicked item when true, the event context when false.
TEST_F(PackageEventsTest, ListClickPassesTheSelectedIndex) {
    Run(R"(
        list = child("list")
        pm:SetFairyListNumItems(list, 3, false, -1)
        pm:SetFairyListClickItem(list, function(i) note("index" .. i) end, -1, true)
        pm:SetFairyListClickItem(list, function(ctx) note(ctx.type) end, -1, false)
    )");
    auto* list = static_cast<vandra::ui::GList*>(Obj("list"));
    vandra::ui::GObject* item = list->ItemAt(1);
    ASSERT_NE(item, nullptr);
    vandra::ui::GRoot& root = vandra::ui::GRoot::inst();
    // Touches are given in screen coordinates, so the point (5, 5) inside the item is taken
    // through the root's space first.
    vandra::engine::Vector2 at = root.RootToScreen(item->LocalToRoot({5, 5}));
    root.TouchBegin(at);
    root.TouchEnd(at);
    EXPECT_EQ(Str("log[1]"), "index1");
    EXPECT_EQ(Num("#log"), 2);
}

// The second play comes while the first is running and is dropped whole: neither its speed of 5
// nor its callback takes effect. A transition name the view does not have is passed over too.
TEST_F(PackageEventsTest, TransitionPlaysOnceAndIgnoresAPlayWhilePlaying) {
    Run(R"(
        pm:SetFairyTransitionPlay(login, "t0", true, function() note("done1") end, nil, 1)
        pm:SetFairyTransitionPlay(login, "t0", true, function() note("done2") end, nil, 5)
        pm:SetFairyTransitionPlay(login, "nope", true, function() note("never") end, nil, 1)
    )");
    auto* t = static_cast<vandra::ui::GComponent*>(Obj("login"))->GetTransition("t0");
    EXPECT_FLOAT_EQ(t->timeScale(), 1);  // the ignored play did not touch it
    Frames(70);
    EXPECT_EQ(Str("logText()"), "done1");
    EXPECT_EQ(Num("pm:GetFairyObjectX(child('title'))"), 110);
    // Reverse, then stopped: left at its end, the completion never runs.
    Run("pm:SetFairyTransitionPlay(login, 't0', false, nil, function() note('back') end, 2)");
    // Five frames leave the reverse play unfinished. The stop then puts the title at 10, where the
    // reverse play ends, and not at the point it had reached.
    Frames(5);
    Run("pm:SetFairyTransitionStop(login, 't0')");
    Frames(70);
    EXPECT_EQ(Str("logText()"), "done1");
    EXPECT_EQ(Num("pm:GetFairyObjectX(child('title'))"), 10);
}

// The tween called TweenFade moves the title to the vector's position and leaves its alpha at 1,
// despite the value 0. The name must match exactly, case included: btn stays at 100 until
// "TweenMoveX" takes it to 300, using the number and no vector.
TEST_F(PackageEventsTest, TweenFadeMovesTheObjectAndUnknownNamesDoNothing) {
    Run(R"(
        title = child("title")
        pm:SetFairyGObjectTween(title, "TweenFade", 0.5, 0, Vector2.New(100, 50))
        pm:SetFairyGObjectTween(btn, "TweenMove", 0.5, 300, Vector2.New(300, 300))
        pm:SetFairyGObjectTween(btn, "tweenmovex", 0.5, 300, nil)
    )");
    Frames(40);
    EXPECT_EQ(Num("pm:GetFairyObjectX(title)"), 100);
    EXPECT_EQ(Num("pm:GetFairyObjectY(title)"), 50);
    EXPECT_FLOAT_EQ(Obj("title")->alpha(), 1);
    EXPECT_EQ(Num("pm:GetFairyObjectX(btn)"), 100);
    Run("pm:SetFairyGObjectTween(btn, 'TweenMoveX', 0.5, 300, nil)");
    Frames(40);
    EXPECT_EQ(Num("pm:GetFairyObjectX(btn)"), 300);
}

TEST_F(PackageEventsTest, EveryHandleABindingHoldsIsReleasedWithItsListener) {
    // Taken after SetUp has made the view, so that it counts only what existed before the
    // bindings, and the last check can ask for exactly this number again.
    int base = RegistryRefs();
    Run(R"(
        pm:SetFairyClick(btn, function() end, false)
        pm:SetFairyOnDragStart(btn, function() end)
        pm:SetFairyOnDragStart(btn, function() end)
        pm:SetFairyGObjectFun(btn, "onRollOver", function() end)
        list = child("list")
        pm:SetFairyListRenderer(list, function() end, 2, false)
        pm:SetFairyListClickItem(list, function() end, -1, false)
        pm:SetFairyTransitionPlay(login, "t0", true, function() end, function() end, 1)
    )");
    EXPECT_GE(RegistryRefs(), base + 6);
    // Replacing releases the old one.
    Run("pm:SetFairyClick(btn, function() end, false)");
    int bound = RegistryRefs();
    Run("pm:SetFairyClick(btn, nil, false)");
    // Unbinding with nil must free exactly one reference, the function that had just replaced the
    // earlier click.
    EXPECT_EQ(RegistryRefs(), bound - 1);
    // A stopped transition lets its completion functions go; removing the view lets go of
    // everything bound to it and its children.
    Run("pm:SetFairyTransitionStop(login, 't0')  pm:RemovePackageObject(login)");
    EXPECT_EQ(RegistryRefs(), base);
}

// Switching to page b moves the box from 0 to 120 over half a second. After 15 frames it is
// halfway at 60 and no event may have been sent; 20 more take it past the end.
TEST_F(PackageEventsTest, GearStopReachesTheScriptWhenAPageTweenEnds) {
    vandra::ui::UIPackage::AddPackage(R"({ "name": "Gears", "components": [
        { "name": "View", "width": 300, "height": 300, "controllers": [ { "name": "c1", "pages": ["a", "b"] } ],
          "children": [ { "name": "box", "kind": "graph", "width": 10, "height": 10,
            "gears": [ { "controller": "c1", "type": "xy", "values": { "b": [120, 0] },
                         "tween": { "duration": 0.5, "ease": "Linear" } } ] } ] } ] })",
                                      [](const std::string&) { return std::nullopt; }, "test");
    Run(R"(
        view = pm:CreateObject("Gears", "View")
        box = pm:GetFairyChildObject(view, "box")
        pm:SetFairyGObjectFun(box, "OnGearStop", function(ctx) note("stop " .. pm:GetFairyObjectX(box)) end)
        pm:SetFairyControllerSelectedIndex(view, "c1", 1)
    )");
    Frames(15);
    EXPECT_EQ(Str("logText()"), "");
    EXPECT_NEAR(Num("pm:GetFairyObjectX(box)"), 60, 1e-3);
    Frames(20);
    // The listener reads the position itself, so this also shows that the box has reached its
    // final place by the time the event is sent.
    EXPECT_EQ(Str("logText()"), "stop 120");
}

}  // namespace
