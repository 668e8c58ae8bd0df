/*
 * Plays timelines on UI objects in steps of a tenth of a second and checks the values after a set
 * number of frames. The first fixture builds its transition item by item in code, the second loads
 * one from a package and records its label hooks in a shared string. The tests play, reverse,
 * stop, rescale and repeat these timelines, and count completions to tell a play that ran out from
 * one that was cut short. The others tween a plain object directly and feed the package check
 * malformed transition properties.
 */
#include <string>

#include "UiFixture.h"
#include "tween/TweenManager.h"
#include "ui/GGraph.h"
#include "ui/Transition.h"

namespace {

using vandra::ui::Transition;
using vandra::ui::TransitionAction;
using vandra::ui::TransitionItem;

// A component with one child "box" and a controller, and a transition of two seconds:
// box moves 0 -> 100 in x over the first second, fades 1 -> 0 from 1 s to 2 s, and the
// controller switches to page 1 at 1.5 s.
class TransitionTest : public UiTest {
protected:
    // The component takes over the transition, so the test keeps only a raw pointer to it. Child
    // and controller exist before the items that name them.
    void SetUp() override {
        com = std::make_shared<vandra::ui::GComponent>();
        com->SetSize(500, 500);
        box = std::make_shared<vandra::ui::GGraph>();
        box->SetName("box");
        com->AddChild(box);
        ctrl = com->AddController("c1", {"a", "b"});
        auto t = std::make_unique<Transition>(com.get(), "t0");
        // Without a time of its own this item starts at 0. The latest item end sets the total: the
        // move ends at 1 s, the fade at 1 + 1 = 2 s and the page switch sits at 1.5 s, so the
        // transition lasts 2 s.
        TransitionItem move;
        move.target = "box";
        move.action = TransitionAction::XY;
        move.duration = 1;
        move.ease = vandra::tween::Ease::Linear;
        move.start = {0, 0};
        move.end = {100, 0};
        t->AddItem(move);
        TransitionItem fade;
        fade.time = 1;
        fade.target = "box";
        fade.action = TransitionAction::Alpha;
        fade.duration = 1;
        fade.ease = vandra::tween::Ease::Linear;
        fade.start = {1};
        fade.end = {0};
        t->AddItem(fade);
        // An instant keyframe: it has no duration and no start value, and it names a controller
        // instead of a target.
        TransitionItem page;
        page.time = 1.5f;
        page.action = TransitionAction::ControllerPage;
        page.controller = "c1";
        page.end = {1};
        t->AddItem(page);
        transition = com->AddTransition(std::move(t));
        root().AddChild(com);
    }
    std::shared_ptr<vandra::ui::GComponent> com;
    std::shared_ptr<vandra::ui::GGraph> box;
    // Both raw pointers point into what com owns, so they must not be used once com is gone.
    vandra::ui::Controller* ctrl = nullptr;
    Transition* transition = nullptr;
};

TEST_F(TransitionTest, PlaysForwardThenCallsItsCompletion) {
    int done = 0;
    EXPECT_FLOAT_EQ(transition->totalDuration(), 2);
    transition->Play([&] { ++done; });
    EXPECT_TRUE(transition->playing());
    Frames(5);  // 0.5 s in
    EXPECT_NEAR(box->x(), 50, 1e-3);
    EXPECT_FLOAT_EQ(box->alpha(), 1);
    EXPECT_EQ(ctrl->selectedIndex(), 0);
    // 16 frames make 1.6 s: the fade is 0.6 through, leaving alpha 0.4, and the page switch at 1.5
    // s has passed.
    Frames(11);
    EXPECT_NEAR(box->alpha(), 0.4, 1e-3);
    EXPECT_EQ(ctrl->selectedIndex(), 1);
    // Frame 20 reaches the 2 s; the 21st is slack for rounding in the summed steps.
    Frames(5);
    EXPECT_FALSE(transition->playing());
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(box->x(), 100);
    EXPECT_FLOAT_EQ(box->alpha(), 0);
}

TEST_F(TransitionTest, ReversePlaysFromTheEndBackToTheStart) {
    int done = 0;
    transition->PlayReverse([&] { ++done; });
    EXPECT_FLOAT_EQ(box->x(), 100);  // shows the end state at once
    EXPECT_EQ(ctrl->selectedIndex(), 1);
    Frames(15);  // 1.5 s of the way back: t = 0.5
    EXPECT_NEAR(box->x(), 50, 1e-3);
    EXPECT_EQ(ctrl->selectedIndex(), 1);  // an instant keyframe before its time keeps what was set
    Frames(10);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(box->x(), 0);
    EXPECT_FLOAT_EQ(box->alpha(), 1);
}

TEST_F(TransitionTest, StopLeavesTheEndStateWithoutTheCompletion) {
    int done = 0;
    transition->Play([&] { ++done; });
    Frames(3);
    // Stopped at 0.3 s, the play still jumps to its end, so the fade and the page switch, neither
    // yet reached, are applied as well.
    transition->Stop();
    EXPECT_FALSE(transition->playing());
    EXPECT_FLOAT_EQ(box->x(), 100);
    EXPECT_FLOAT_EQ(box->alpha(), 0);
    EXPECT_EQ(ctrl->selectedIndex(), 1);
    // Longer than the 1.7 s that were left, so a completion still pending would show up here.
    Frames(30);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(vandra::tween::TweenManager::Of(runtime).ActiveCount(), 0);
}

TEST_F(TransitionTest, TimeScaleChangesSpeedAlsoWhilePlaying) {
    int done = 0;
    transition->SetTimeScale(2);
    transition->Play([&] { ++done; });
    Frames(3);  // 0.3 s real = 0.6 s of timeline
    EXPECT_NEAR(box->x(), 60, 1e-3);
    transition->SetTimeScale(0.5f);  // the rest (1.4 s of timeline) takes 2.8 s
    // 1.4 s at half speed needs 28 frames: after 27 it must still be playing, and two more carry
    // it past the end.
    Frames(27);
    EXPECT_EQ(done, 0);
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(transition->timeScale(), 0.5f);
}

TEST_F(TransitionTest, DisposingTheOwnerWhilePlayingIsSafe) {
    int done = 0;
    transition->Play([&] { ++done; });
    Frames(2);
    // The test drops its own references only after Dispose, then runs past the 2 s the play would
    // have taken. From here on the raw transition pointer is not touched.
    com->Dispose();
    com.reset();
    box.reset();
    Frames(30);
    EXPECT_EQ(done, 0);
}

TEST_F(UiTest, ObjectTweensMoveFromTheCurrentValue) {
    auto g = std::make_shared<vandra::ui::GGraph>();
    root().AddChild(g);
    g->SetXY(10, 10);
    g->TweenMove({110, 60}, 1)->SetEase(vandra::tween::Ease::Linear);
    g->TweenScaleX(3, 1)->SetEase(vandra::tween::Ease::Linear);
    // Rotation, size and fade keep the default ease, so they are checked only at the end; the
    // linear ones are also checked halfway, where x is 10 + 100 / 2 = 60 and the scale 1 + 2 / 2 =
    // 2.
    g->TweenRotate(90, 1);
    g->TweenResize({40, 20}, 1);
    g->TweenFade(0.5f, 1);
    Frames(5);
    EXPECT_NEAR(g->x(), 60, 1e-3);
    EXPECT_NEAR(g->y(), 35, 1e-3);
    EXPECT_NEAR(g->scaleX(), 2, 1e-3);
    Frames(6);
    EXPECT_EQ(g->xy(), (vandra::engine::Vector2{110, 60}));
    EXPECT_FLOAT_EQ(g->rotation(), 90);
    EXPECT_FLOAT_EQ(g->width(), 40);
    EXPECT_FLOAT_EQ(g->alpha(), 0.5f);

    // Disposing the object stops its tweens.
    g->TweenMoveX(500, 1);
    // Only 0.2 s of the second is used, so the tween is still running when the object is disposed.
    Frames(2);
    EXPECT_TRUE(vandra::tween::TweenManager::Of(runtime).IsTweening(g->TweenTarget()));
    // The test's own shared pointer keeps the object alive after Dispose, so its tween target can
    // still be asked for.
    g->Dispose();
    EXPECT_FALSE(vandra::tween::TweenManager::Of(runtime).IsTweening(g->TweenTarget()));
}

// A package transition that moves "box" 0 -> 100 in x over a second, played twice there and
// back, with labels at its start, middle and end.
class TransitionLoopTest : public UiTest {
protected:
    // The package must be added before the view is created from it. SetHook returns whether the
    // transition has that label, and each hook appends its label to the log, separated by commas.
    void SetUp() override {
        AddPackage("Loops", R"({ "name": "Loops", "components": [
            { "name": "View", "width": 300, "height": 300,
              "children": [ { "name": "box", "kind": "graph", "width": 10, "height": 10 } ],
              "transitions": [ { "name": "t", "repeat": 1, "yoyo": true,
                                 "labels": { "start": 0, "mid": 0.5, "end": 1 },
                                 "items": [ { "target": "box", "type": "xy", "duration": 1, "ease": "Linear",
                                              "start": [0, 0], "end": [100, 0] } ] } ] } ] })");
        view = std::dynamic_pointer_cast<vandra::ui::GComponent>(vandra::ui::UIPackage::CreateObject("Loops", "View"));
        root().AddChild(view);
        t = view->GetTransition("t");
        for (const char* label : {"start", "mid", "end"})
            EXPECT_TRUE(t->SetHook(label, [this, label] { log += std::string(log.empty() ? "" : ",") + label; }));
    }
    // Packages are looked up by name through static calls, so "Loops" is removed before the next
    // test adds it again.
    void TearDown() override { vandra::ui::UIPackage::RemoveAllPackages(); }
    float X() { return view->GetChild("box")->x(); }

    std::shared_ptr<vandra::ui::GComponent> view;
    Transition* t = nullptr;
    std::string log;
};

TEST_F(TransitionLoopTest, RepeatsYoyoAndRunsHooksAtTheirLabels) {
    // A repeat of n gives n + 1 passes. The package's own case has to come first, because the
    // later ones overwrite its repeat and yoyo on the same transition.
    struct Case {
        int repeat;  // -2: as the package says (1, yoyo)
        bool yoyo, reversed;
        const char* hooks;
        float endX;
        int passes;
    };
    // With yoyo, a label at a turning point runs once, not once for each pass. In the last case
    // the passes go 100 to 0, 0 to 100 and 100 to 0, which gives seven hooks and leaves x at 0.
    const Case cases[] = {
        {-2, true, false, "start,mid,end,mid,start", 0, 2},
        {0, false, false, "start,mid,end", 100, 1},
        {1, false, false, "start,mid,end,start,mid,end", 100, 2},
        {2, true, true, "end,mid,start,mid,end,mid,start", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hooks);
        if (c.repeat != -2) {
            t->SetRepeat(c.repeat);
            t->SetYoyo(c.yoyo);
        }
        log.clear();
        int done = 0;
        if (c.reversed)
            t->PlayReverse([&] { ++done; });
        else
            t->Play([&] { ++done; });
        // Two passes must still be playing after 19 frames and be done by 21; a frame lost at the
        // turn would use up part of that slack.
        Frames(c.passes * 10 - 1);  // a second each, with no frame lost between passes
        EXPECT_EQ(done, 0);
        Frames(2);
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(t->playing());
        EXPECT_EQ(log, c.hooks);
        EXPECT_FLOAT_EQ(X(), c.endX);
    }
}

TEST_F(TransitionLoopTest, StopAndHooksThatEndThePlay) {
    // For ever: stopped in its second pass (backwards), it is left where that pass ends.
    t->SetRepeat(-1);
    int done = 0;
    t->Play([&] { ++done; });
    Frames(15);
    EXPECT_NEAR(X(), 50, 1e-3);
    t->Stop();
    EXPECT_FLOAT_EQ(X(), 0);
    // Three passes (there, back, there again), stopped in the first: left where the last ends.
    t->SetRepeat(2);
    t->Play([&] { ++done; });
    Frames(5);
    t->Stop();
    EXPECT_FLOAT_EQ(X(), 100);
    // Neither of the two stopped plays ran its completion.
    EXPECT_EQ(done, 0);
    // A hook that stops the play: nothing after it runs, not even the completion.
    t->SetHook("mid", [&] {
        log += "|stop";
        // Passing false leaves the box where it is instead of moving it to the end state, hence x
        // near 50 below and not 100. This hook replaces the one from SetUp, so "mid" itself is not
        // logged.
        t->Stop(false);
    });
    log.clear();
    t->Play([&] { ++done; });
    Frames(30);
    EXPECT_EQ(log, "start|stop");
    EXPECT_NEAR(X(), 50, 1);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(t->SetHook("nope", [] {}));
    EXPECT_TRUE(t->SetHook("mid", {}));  // cleared
}

TEST_F(UiTest, MalformedTransitionLoopsAreRefused) {
    // Puts the properties under test into an otherwise minimal transition, so that the message can
    // only come from them.
    auto wrap = [](const std::string& props) {
        return R"({"name": "Bad", "components": [ { "name": "V", "transitions": [ { "name": "t", "items": [], )" +
               props + " } ] } ]}";
    };
    // The misspelt "repaet" is deliberate: it checks the suggestion for an unknown property.
    const std::pair<std::string, const char*> cases[] = {
        {wrap(R"("repeat": -2)"), "\"repeat\" must be -1 (for ever) or more"},
        {wrap(R"("repeat": 1.5)"), "\"repeat\" must be a whole number"},
        {wrap(R"("yoyo": 1)"), "\"yoyo\" must be true or false"},
        {wrap(R"("labels": ["a"])"), "\"labels\" must map label names to times"},
        {wrap(R"("labels": { "a": -1 })"), "label \"a\" has a negative time"},
        {wrap(R"("repaet": 1)"), "unknown property \"repaet\" (did you mean \"repeat\"?)"},
    };
    for (const auto& [description, error] : cases) {
        SCOPED_TRACE(description);
        try {
            vandra::ui::UIPackage::Check(
                description, [](const std::string&) { return std::nullopt; }, "Bad");
            // Reached only if the check accepts the description.
            ADD_FAILURE() << "no error";
        } catch (const vandra::ui::PackageError& e) {
            // The expected text may stand anywhere in the message, so wording around it does not
            // matter.
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
    }
}

}  // namespace
