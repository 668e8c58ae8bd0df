// The transitions and object tweens of the UI facade. Transitions need a component; a name
// the component does not have does nothing. See UiTarget.h.
#include "ui/Transition.h"
#include "uibridge/EventRecords.h"
#include "uibridge/PackageManager.h"
#include "uibridge/UiTarget.h"

namespace vandra::uibridge {

// Null covers two cases, no object and no transition of that name, while an object that is not a
// component is an error from Apply. The pointer is not owned, so callers here use it at once and
// do not store it.
ui::Transition* PackageManager::FindTransition(const std::string& comName, const std::string& transitionName) {
    ui::Transition* found = nullptr;
    Apply<ui::GComponent>(registry_, comName, [&](ui::GComponent& c) { found = c.GetTransition(transitionName); });
    return found;
}

void PackageManager::SetFairyTransitionPlay(const std::string& comName, const std::string& transitionName,
                                            bool isPlayer, script::Function playCallbackFun,
                                            script::Function reverseCallbackFun, float timeScale) {
    ui::Transition* t = FindTransition(comName, transitionName);
    if (!t || t->playing()) return;  // a play in progress is not restarted
    // Set before the play starts, so the whole run has the asked speed. A play already in progress
    // has returned above and keeps its old speed; SetFairyTransitionTimeScale changes that one.
    t->SetTimeScale(timeScale);
    if (isPlayer) {
        // The callback is moved into the closure because it runs after this method has returned.
        // Only the one for the chosen direction is kept, and an empty one is allowed.
        t->Play([fn = std::move(playCallbackFun)] {
            if (fn) Guarded("transition", [&] { fn.Run(); });
        });
    } else {
        t->PlayReverse([fn = std::move(reverseCallbackFun)] {
            if (fn) Guarded("transition", [&] { fn.Run(); });
        });
    }
}

void PackageManager::SetFairyTransitionTimeScale(const std::string& comName, const std::string& transitionName,
                                                 float timeScale) {
    if (ui::Transition* t = FindTransition(comName, transitionName)) t->SetTimeScale(timeScale);
}

void PackageManager::SetFairyTransitionStop(const std::string& comName, const std::string& transitionName) {
    if (ui::Transition* t = FindTransition(comName, transitionName)) t->Stop(true, false);
}

void PackageManager::SetFairyGObjectTween(const std::string& comName, const std::string& tweenName, float durate,
                                          float param1, engine::Vector2 vect) {
    // Tweens along one axis and the rotation read param1; the two-axis ones read vect, and the
    // other argument is ignored. "TweenMoveX" with param1 200 and durate 0.5 calls TweenMoveX(200,
    // 0.5) whatever vect holds. A name not in the chain starts nothing and reports nothing.
    Apply(registry_, comName, [&](ui::GObject& o) {
        if (tweenName == "TweenFade")  // moves the object: the name says fade, the game relies on a move
            o.TweenMove(vect, durate);
        else if (tweenName == "TweenMoveX")
            o.TweenMoveX(param1, durate);
        else if (tweenName == "TweenMoveY")
            o.TweenMoveY(param1, durate);
        else if (tweenName == "TweenResize")
            o.TweenResize(vect, durate);
        else if (tweenName == "TweenRotate")
            o.TweenRotate(param1, durate);
        else if (tweenName == "TweenScale")
            o.TweenScale(vect, durate);
        else if (tweenName == "TweenScaleX")
            o.TweenScaleX(param1, durate);
        else if (tweenName == "TweenScaleY")
            o.TweenScaleY(param1, durate);
    });
}

}  // namespace vandra::uibridge
