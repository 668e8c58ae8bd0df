#pragma once
// A named animation of a component: keyframes on the component itself or its children
// (position, size, scale, rotation, alpha, colour, visibility, a controller's page), played
// forward or in reverse at a time scale, with a completion callback. The timeline runs on
// the runtime's tween manager.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tween/Ease.h"

namespace vandra::tween {
class Tween;
}

namespace vandra::ui {

class GComponent;
class GObject;

enum class TransitionAction { XY, Size, Scale, Rotation, Alpha, Color, Visible, ControllerPage };

struct TransitionItem {
    float time = 0;          // seconds from the start of the timeline
    std::string target;      // child name; empty: the component itself
    TransitionAction action = TransitionAction::XY;
    // Tweened items go from `start` to `end` over `duration`; others set `end` at `time`.
    float duration = 0;
    tween::Ease ease = tween::Ease::OutQuad;
    std::array<float, 4> start{};
    std::array<float, 4> end{};
    std::string controller;  // ControllerPage: the controller (end[0] is the page)
};

class Transition {
public:
    Transition(GComponent* owner, std::string name);
    ~Transition();
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    const std::string& name() const { return name_; }
    GComponent* owner() const { return owner_; }
    void AddItem(TransitionItem item);
    const std::vector<TransitionItem>& items() const { return items_; }
    float totalDuration() const;

    bool playing() const { return playing_; }
    bool reversed() const { return reversed_; }
    float timeScale() const { return timeScale_; }
    // Takes effect at once, also while playing. Values <= 0 pause the timeline.
    void SetTimeScale(float scale);

    // Plays once from the start (or, reversed, from the end back to the start) and then calls
    // `onComplete`. A play while playing restarts it; callers that must not restart check
    // playing() first.
    void Play(std::function<void()> onComplete = {});
    void PlayReverse(std::function<void()> onComplete = {});
    // Stops. With `setToComplete` the objects are left as at the end of the play (the start,
    // when reversed); with `processCallback` the completion callback runs.
    void Stop(bool setToComplete = true, bool processCallback = false);

    // The state at a time of the timeline (what a play shows at that moment).
    void ApplyAt(float time);
    float position() const { return time_; }

private:
    void Start(bool reversed, std::function<void()> onComplete);
    void Run();
    void Finish();
    GObject* Target(const TransitionItem& item) const;

    GComponent* owner_;
    std::string name_;
    std::vector<TransitionItem> items_;
    float timeScale_ = 1;
    bool playing_ = false;
    bool reversed_ = false;
    float time_ = 0;
    std::function<void()> onComplete_;
    std::shared_ptr<tween::Tween> tween_;
};

}  // namespace vandra::ui
