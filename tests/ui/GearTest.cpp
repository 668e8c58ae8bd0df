// Controller pages that set an object's position, size, look, text, colour and icon, at once
// or tweened, from a package.
#include <string>

#include "UiFixture.h"
#include "tween/TweenManager.h"
#include "ui/Controller.h"
#include "ui/Gear.h"

namespace {

// Turns the pages of one controller, c1, and checks what its gears do to three children: box and
// label change at once, mover glides. Each test starts with this scene newly shown on the root,
// turns pages through c1 and reads the children back. The tween tests also run frames, since a
// glide advances as frames pass, and count GearStop events. The last test leaves the scene alone:
// it gives faulty descriptions to the package check, matches the error text, and ends by passing
// this same package through it.
const char* kGears = R"({
  "name": "Gears",
  "components": [
    { "name": "View", "width": 500, "height": 500,
      "controllers": [ { "name": "c1", "pages": ["a", "b", "c"] } ],
      "children": [
        { "name": "box", "kind": "graph", "x": 10, "y": 20, "width": 50, "height": 50, "fillColor": "#00ff00",
          "gears": [
            { "controller": "c1", "type": "xy", "values": { "b": [200, 30] } },
            { "controller": "c1", "type": "size", "values": { "2": [80, 90] } },
            { "controller": "c1", "type": "look", "values": { "b": { "alpha": 0.5, "rotation": 90, "grayed": true },
                                                               "c": { "alpha": 0.25 } } },
            { "controller": "c1", "type": "color", "values": { "c": "#ff0000" } } ] },
        { "name": "label", "kind": "text", "text": "one", "icon": "ui://Gears/a",
          "gears": [ { "controller": "c1", "type": "text", "values": { "1": "two", "2": "three" } },
                     { "controller": "c1", "type": "icon", "values": { "c": "ui://Gears/c" } } ] },
        { "name": "mover", "kind": "graph", "x": 0, "y": 0, "width": 10, "height": 10,
          "gears": [
            { "controller": "c1", "type": "xy", "values": { "b": [100, 200] },
              "tween": { "duration": 1, "ease": "Linear" } },
            { "controller": "c1", "type": "look", "values": { "b": { "alpha": 0, "grayed": true } },
              "tween": { "duration": 0.5, "ease": "Linear", "delay": 0.5 } } ] }
      ] }
  ]
})";

class GearTest : public UiTest {
protected:
    void SetUp() override {
        AddPackage("Gears", kGears);
        view = std::dynamic_pointer_cast<vandra::ui::GComponent>(vandra::ui::UIPackage::CreateObject("Gears", "View"));
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to use
        // a null view.
        ASSERT_TRUE(view);
        root().AddChild(view);
        c1 = view->GetController("c1");
    }
    void TearDown() override { vandra::ui::UIPackage::RemoveAllPackages(); }
    vandra::ui::GObject& Child(const char* name) { return *view->GetChild(name); }

    // Holds its own share of the component, so view and c1 stay usable while a test has the view
    // off the root.
    std::shared_ptr<vandra::ui::GComponent> view;
    vandra::ui::Controller* c1 = nullptr;
};

// A gear names a page by name or by index: "b" and "1" are both the second page. A page missing
// from a gear's values, or a field missing from a look, falls back to what the object had in the
// package.
TEST_F(GearTest, EachPageSetsItsValuesAndOthersKeepTheObjectsOwn) {
    struct Case {
        int page;
        float x, y, w, h, alpha, rotation;
        bool grayed;
        float red;
        const char* text;
        const char* icon;
    };
    // The order matters: page 2 follows page 1, so b's position, rotation and grayed state have to
    // be undone, not just never set. On page 2 the size gear gives 80 x 90 while x and y return to
    // 10, 20. The fill is green, so red is 0 except where c sets #ff0000.
    const Case cases[] = {
        {1, 200, 30, 50, 50, 0.5f, 90, true, 0, "two", "ui://Gears/a"},
        {2, 10, 20, 80, 90, 0.25f, 0, false, 1, "three", "ui://Gears/c"},
        {0, 10, 20, 50, 50, 1, 0, false, 0, "one", "ui://Gears/a"},  // back to the object's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        c1->SetSelectedIndex(c.page);
        auto& box = Child("box");
        EXPECT_FLOAT_EQ(box.x(), c.x);
        EXPECT_FLOAT_EQ(box.y(), c.y);
        EXPECT_FLOAT_EQ(box.width(), c.w);
        EXPECT_FLOAT_EQ(box.height(), c.h);
        EXPECT_FLOAT_EQ(box.alpha(), c.alpha);
        EXPECT_FLOAT_EQ(box.rotation(), c.rotation);
        EXPECT_EQ(box.grayed(), c.grayed);
        EXPECT_FLOAT_EQ(box.color().r, c.red);
        EXPECT_EQ(Child("label").text(), c.text);
        EXPECT_EQ(Child("label").icon(), c.icon);
    }
}

TEST_F(GearTest, ATweenedPageChangeGlidesAndFiresGearStopOnceAtTheEnd) {
    auto& mover = Child("mover");
    int stops = 0;
    mover.On(vandra::ui::EventType::GearStop, [&] { ++stops; });
    c1->SetSelectedIndex(1);
    EXPECT_FLOAT_EQ(mover.x(), 0);  // starts where it is
    EXPECT_TRUE(mover.grayed());    // grayed changes at once
    Frames(5);
    EXPECT_NEAR(mover.x(), 50, 1e-3);
    EXPECT_NEAR(mover.y(), 100, 1e-3);
    EXPECT_FLOAT_EQ(mover.alpha(), 1);  // the look waits for its delay
    // Eight frames of 0.1 come to 0.8. The look waits 0.5 and then takes 0.5, so it is 0.3 / 0.5 =
    // 0.6 of the way from alpha 1 to 0, which leaves 0.4.
    Frames(3);
    EXPECT_NEAR(mover.alpha(), 0.4, 1e-3);
    Frames(3);
    EXPECT_FLOAT_EQ(mover.x(), 100);
    EXPECT_FLOAT_EQ(mover.alpha(), 0);
    EXPECT_EQ(stops, 2);  // one per gear that tweened
    Frames(10);
    EXPECT_EQ(stops, 2);

    // Back half way, then forward again: the glide turns from where the object is, and only the
    // tween that reached its end fires (the look, still in its delay, never left page b's value).
    stops = 0;
    c1->SetSelectedIndex(0);
    Frames(5);
    EXPECT_NEAR(mover.x(), 50, 1e-3);
    c1->SetSelectedIndex(1);
    Frames(5);
    // The new glide takes its full duration from x 50: half of it covers half of the remaining 50,
    // so x is 75.
    EXPECT_NEAR(mover.x(), 75, 1e-3);
    Frames(6);
    EXPECT_FLOAT_EQ(mover.x(), 100);
    EXPECT_EQ(stops, 1);
    EXPECT_FLOAT_EQ(mover.alpha(), 0);
}

TEST_F(GearTest, OffStageOrDisposedObjectsDoNotTween) {
    auto& mover = Child("mover");
    int stops = 0;
    mover.On(vandra::ui::EventType::GearStop, [&] { ++stops; });
    view->RemoveFromParent();
    c1->SetSelectedIndex(1);  // off stage: at once, no event
    EXPECT_FLOAT_EQ(mover.x(), 100);
    EXPECT_FLOAT_EQ(mover.alpha(), 0);
    root().AddChild(view);
    c1->SetSelectedIndex(0);
    // Two frames are 0.2 of a glide that takes 1, so the view is disposed in mid-tween. The twenty
    // frames after that would be enough for both tweens to end and fire, had they lived on.
    Frames(2);
    view->Dispose();
    Frames(20);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(vandra::tween::TweenManager::Of(runtime).ActiveCount(), 0);
}

TEST_F(GearTest, MalformedGearsAreRefused) {
    // Puts the gear text as it is into the list of a child n, under a controller c with pages a
    // and b. The text may therefore hold several gears parted by commas, as the duplicate case
    // does.
    auto wrap = [](const std::string& gear, const char* kind = "graph") {
        return std::string(
                   R"({"name": "Bad", "components": [ { "name": "V", "controllers": [ { "name": "c", "pages": ["a", "b"] } ],
            "children": [ { "name": "n", "kind": ")") +
               kind + R"(", "gears": [ )" + gear + " ] } ] } ]}";
    };
    struct Case {
        std::string description;
        const char* error;
    };
    const Case cases[] = {
        {wrap(R"({ "controller": "c", "type": "xy", "valeus": {} })"),
         "unknown property \"valeus\" (did you mean \"values\"?)"},
        {wrap(R"({ "controller": "d", "type": "xy", "values": {} })"),
         "\"gears\" names no controller of the component: \"d\""},
        {wrap(R"({ "controller": "c", "type": "alpha", "values": {} })"), "\"type\""},
        {wrap(R"({ "controller": "c", "type": "xy", "values": { "z": [1, 2] } })"),
         "controller \"c\" has no page \"z\""},
        {wrap(R"({ "controller": "c", "type": "xy", "values": { "2": [1, 2] } })"),
         "controller \"c\" has no page \"2\""},
        {wrap(R"({ "controller": "c", "type": "size", "values": { "b": 5 } })"), "must be a list of 2 numbers"},
        {wrap(R"({ "controller": "c", "type": "look", "values": { "b": { "alpah": 1 } } })"),
         "gear \"look\" of controller \"c\": unknown property \"alpah\" (did you mean \"alpha\"?)"},
        {wrap(R"({ "controller": "c", "type": "color", "values": { "b": "red" } })"), "must be a colour"},
        {wrap(R"({ "controller": "c", "type": "text", "values": { "b": "x" }, "tween": true })", "text"),
         "text and icon gears do not tween"},
        {wrap(R"({ "controller": "c", "type": "xy", "values": {}, "tween": { "duration": 1, "eas": "Linear" } })"),
         "unknown property \"eas\" (did you mean \"ease\"?)"},
        {wrap(R"({ "controller": "c", "type": "xy", "values": {}, "tween": { "delay": -1 } })"),
         "must not be negative"},
        {wrap(
             R"({ "controller": "c", "type": "xy", "values": {} }, { "controller": "c", "type": "xy", "values": {} })"),
         "duplicate gear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            vandra::ui::UIPackage::Check(
                c.description, [](const std::string&) { return std::nullopt; }, "Bad");
            // Reached when the check accepts a faulty description; without it such a case would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const vandra::ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // A well-formed one passes the check.
    EXPECT_NO_THROW(vandra::ui::UIPackage::Check(
        kGears, [](const std::string&) { return std::nullopt; }, "Gears"));
}

}  // namespace
