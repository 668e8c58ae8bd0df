#pragma once
// A named animation of a component: keyframes on the component itself or its children
// (position, size, scale, rotation, alpha, colour, visibility, a controller's page), played
// forward or in reverse at a time scale, repeated (each second pass backwards with yoyo), with
// labelled times that call hooks and a completion callback. The timeline runs on the runtime's
// tween manager.
#include <array>
#include <functional>
#include <map>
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
    float time = 0;      // seconds from the start of the timeline
    std::string target;  // child name; empty: the component itself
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

    // Passes after the first: 0 (the default) plays once, -1 for ever. With yoyo every second
    // pass runs the other way, so repeat 1 goes there and back. The completion callback runs
    // after the last pass.
    int repeat() const { return repeat_; }
    void SetRepeat(int repeat) { repeat_ = repeat < 0 ? -1 : repeat; }
    bool yoyo() const { return yoyo_; }
    void SetYoyo(bool yoyo) { yoyo_ = yoyo; }

    // Labels name times of the timeline. The hook of a label runs each time a pass reaches its
    // time, going either way, and when a pass starts there; a pass that turns there with yoyo
    // runs it once. Several labels at one time run in the order they were added.
    void AddLabel(std::string label, float time);
    // The label's time; -1 when there is none.
    float LabelTime(const std::string& label) const;
    // Sets (or, with an empty callback, clears) the hook of a label. False: no such label.
    bool SetHook(const std::string& label, std::function<void()> callback);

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
    void Advance(double played);
    // Moves the playhead, runs the hooks passed on the way and shows the state. False: a hook
    // stopped or restarted the play.
    bool MoveTo(float time, bool includeFrom);
    float FinalTime() const;
    GObject* Target(const TransitionItem& item) const;

    GComponent* owner_;
    std::string name_;
    std::vector<TransitionItem> items_;
    float timeScale_ = 1;
    bool playing_ = false;
    bool reversed_ = false;
    bool backward_ = false;  // the running pass goes from the end to the start
    int repeat_ = 0;
    bool yoyo_ = false;
    int passes_ = 1;           // of this play; -1 for ever
    int pass_ = 0;             // the running one, from 0
    double played_ = 0;        // seconds of timeline played by this play, over all passes
    unsigned generation_ = 0;  // counts plays and stops, so a hook that ends the play is seen
    std::vector<std::pair<std::string, float>> labels_;
    std::map<std::string, std::function<void()>> hooks_;
    float time_ = 0;
    std::function<void()> onComplete_;
    std::shared_ptr<tween::Tween> tween_;
};

}  // namespace vandra::ui
