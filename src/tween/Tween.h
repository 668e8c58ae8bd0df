#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tween/Ease.h"
#include "tween/TweenTag.h"

namespace vandra::tween {

enum class LoopType : std::uint8_t { Restart, Yoyo };

// One running animation: a duration, an ease, a start delay, loops, a target tag and
// callbacks. The value itself lives in a Tweener<T>; the manager advances every tween
// once per frame with the scaled or unscaled frame time.
class Tween {
public:
    explicit Tween(double duration);
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    Tween& SetEase(Ease ease);
    Tween& SetDelay(double seconds);
    // How many times the tween plays: 1 (or 0) once, -1 (or any negative) for ever.
    // With Yoyo every second play runs backwards, so 2 loops go there and back.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetTarget(TweenTag target);
    Tween& SetId(TweenTag id);
    // True: the tween runs on unscaled (real) frame time, unaffected by the time scale.
    Tween& SetUpdate(bool unscaledTime);
    // Called after every step that moved the value.
    Tween& OnUpdate(std::function<void()> callback);
    // Called once when the tween reaches its end; setting it again replaces the previous one.
    Tween& OnComplete(std::function<void()> callback);

    Ease GetEase() const { return ease_; }
    double Duration() const { return duration_; }
    double Delay() const { return delay_; }
    int Loops() const { return loops_; }
    LoopType GetLoopType() const { return loopType_; }
    bool IsUnscaled() const { return unscaled_; }
    const TweenTag& Target() const { return cold_ ? cold_->target : kNoTag; }
    const TweenTag& Id() const { return cold_ ? cold_->id : kNoTag; }
    // True when the tween carries `tag` as its target or its id.
    bool IsTagged(const TweenTag& tag) const { return cold_ && (cold_->target.Matches(tag) || cold_->id.Matches(tag)); }

    // Still running: neither completed nor killed.
    bool IsActive() const { return state_ == State::Waiting || state_ == State::Playing; }
    bool IsComplete() const { return state_ == State::Complete; }
    int CompletedLoops() const { return completedLoops_; }

    // Stops the tween. With `complete` it is first brought to its end state (value,
    // update and completion callbacks). Returns false when it had already stopped.
    bool Kill(bool complete = false);

    // Counts every stop of any tween (completed or killed), so that a manager sees whether
    // its list has anything to drop without looking at every tween again.
    static std::uint64_t StopCount() { return stops_; }

    // Moves the tween on by `seconds`; the manager calls this once per frame. A callback
    // that throws leaves the tween stopped and the exception goes on to the caller.
    void Advance(double seconds);

protected:
    // Reads the start value; runs once, when the delay is over.
    virtual void Begin() = 0;
    // Sets the value for an eased progress (0 = start, 1 = end; may overshoot).
    virtual void Apply(double eased) = 0;

private:
    enum class State : std::uint8_t { Waiting, Playing, Complete, Killed };

    void Start();
    void ApplyPosition(double positionInLoop, int loopIndex);
    void Finish();
    struct Cold;
    Cold& ColdPart();
    void RunOnUpdate() const;
    void Stopped(State end);

    // What every step reads comes first, in one cache line with the object's start: a frame
    // walks thousands of tweens. Tags and callbacks live apart, made when first set.
    State state_ = State::Waiting;
    LoopType loopType_ = LoopType::Restart;
    bool unscaled_ = false;
    bool hasOnUpdate_ = false;
    Ease ease_;
    int loops_ = 1;
    int completedLoops_ = 0;
    double duration_;
    double delay_ = 0;
    double delayElapsed_ = 0;
    double elapsed_ = 0;

    struct Cold {
        TweenTag target;
        TweenTag id;
        std::function<void()> onUpdate;
        std::function<void()> onComplete;
    };
    std::unique_ptr<Cold> cold_;
    static const TweenTag kNoTag;
    static inline std::uint64_t stops_ = 0;
};

}  // namespace vandra::tween
