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
    void SetUp() override {
        com = std::make_shared<vandra::ui::GComponent>();
        com->SetSize(500, 500);
        box = std::make_shared<vandra::ui::GGraph>();
        box->SetName("box");
        com->AddChild(box);
        ctrl = com->AddController("c1", {"a", "b"});
        auto t = std::make_unique<Transition>(com.get(), "t0");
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
    Frames(11);
    EXPECT_NEAR(box->alpha(), 0.4, 1e-3);
    EXPECT_EQ(ctrl->selectedIndex(), 1);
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
    transition->Stop();
    EXPECT_FALSE(transition->playing());
    EXPECT_FLOAT_EQ(box->x(), 100);
    EXPECT_FLOAT_EQ(box->alpha(), 0);
    EXPECT_EQ(ctrl->selectedIndex(), 1);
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
    Frames(2);
    EXPECT_TRUE(vandra::tween::TweenManager::Of(runtime).IsTweening(g->TweenTarget()));
    g->Dispose();
    EXPECT_FALSE(vandra::tween::TweenManager::Of(runtime).IsTweening(g->TweenTarget()));
}

}  // namespace
