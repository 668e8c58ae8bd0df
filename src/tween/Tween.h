#pragma once

#include <functional>

#include "tween/Ease.h"
#include "tween/TweenTag.h"

namespace vandra::tween {

enum class LoopType { Restart, Yoyo };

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
  const TweenTag& Target() const { return target_; }
  const TweenTag& Id() const { return id_; }
  // True when the tween carries `tag` as its target or its id.
  bool IsTagged(const TweenTag& tag) const { return target_.Matches(tag) || id_.Matches(tag); }

  // Still running: neither completed nor killed.
  bool IsActive() const { return state_ == State::Waiting || state_ == State::Playing; }
  bool IsComplete() const { return state_ == State::Complete; }
  int CompletedLoops() const { return completedLoops_; }

  // Stops the tween. With `complete` it is first brought to its end state (value,
  // update and completion callbacks). Returns false when it had already stopped.
  bool Kill(bool complete = false);

  // Moves the tween on by `seconds`; the manager calls this once per frame. A callback
  // that throws leaves the tween stopped and the exception goes on to the caller.
  void Advance(double seconds);

 protected:
  // Reads the start value; runs once, when the delay is over.
  virtual void Begin() = 0;
  // Sets the value for an eased progress (0 = start, 1 = end; may overshoot).
  virtual void Apply(double eased) = 0;

 private:
  enum class State { Waiting, Playing, Complete, Killed };

  void Start();
  void ApplyPosition(double positionInLoop, int loopIndex);
  void Finish();

  double duration_;
  double delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  Ease ease_;
  bool unscaled_ = false;
  TweenTag target_;
  TweenTag id_;
  std::function<void()> onUpdate_;
  std::function<void()> onComplete_;

  State state_ = State::Waiting;
  double delayElapsed_ = 0;
  double elapsed_ = 0;
  int completedLoops_ = 0;
};

}  // namespace vandra::tween
