/*
 * Drives one animation from its delay through its loops to a single stop. Advance adds frame time,
 * works out the current play and the position in it, and hands the eased progress to Apply, which
 * the derived class turns into a value. Finish and Kill end the tween through Stopped, which also
 * raises the counter shared by all tweens. Begin runs before the first Apply, so the start value
 * is known by then.
 */
#include "tween/Tween.h"

#include <cmath>

#include "tween/TweenManager.h"

namespace vandra::tween {

const TweenTag Tween::kNoTag;

// The default ease is read here, so changing it later leaves existing tweens alone.
Tween::Tween(double duration) : ease_(TweenManager::defaultEase), duration_(duration > 0 ? duration : 0) {}

void Tween::Stopped(State end) {
    state_ = end;
    ++stops_;
}

void Tween::RunOnUpdate() const { cold_->onUpdate(); }

Tween::Cold& Tween::ColdPart() {
    if (!cold_) cold_ = std::make_unique<Cold>();
    return *cold_;
}

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}

Tween& Tween::SetDelay(double seconds) {
    delay_ = seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetTarget(TweenTag target) {
    ColdPart().target = std::move(target);
    return *this;
}

Tween& Tween::SetId(TweenTag id) {
    ColdPart().id = std::move(id);
    return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
    unscaled_ = unscaledTime;
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    // The flag mirrors whether a callback is set, so a step need not touch the cold part; clearing
    // one that was never set allocates nothing.
    hasOnUpdate_ = static_cast<bool>(callback);
    if (hasOnUpdate_ || cold_) ColdPart().onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (callback || cold_) ColdPart().onComplete = std::move(callback);
    return *this;
}

void Tween::Start() {
    // Set before Begin, so that a kill made from inside Begin is not overwritten.
    state_ = State::Playing;
    Begin();
}

inline void Tween::ApplyPosition(double positionInLoop, int loopIndex) {
    double t = duration_ > 0 ? positionInLoop / duration_ : 1;
    if (loopType_ == LoopType::Yoyo && loopIndex % 2 == 1) t = 1 - t;
    Apply(EaseValue(ease_, t));
    if (hasOnUpdate_) RunOnUpdate();
}

void Tween::Advance(double seconds) {
    if (!IsActive() || seconds < 0) return;
    try {
        if (state_ == State::Waiting) {
            delayElapsed_ += seconds;
            if (delayElapsed_ < delay_) return;
            // Time beyond the delay counts towards the play: delay 0.5, waited 0.4, step 0.2
            // leaves 0.1.
            seconds = delayElapsed_ - delay_;
            Start();
            if (!IsActive()) return;
        }
        elapsed_ += seconds;
        if (duration_ <= 0) {
            completedLoops_ = loops_ < 0 ? 0 : loops_;
            // With no duration a finite tween ends at once, while an endless one applies its end
            // value on every step.
            if (loops_ >= 0) return Finish();
            return ApplyPosition(duration_, 0);
        }
        const double played = elapsed_ / duration_;
        if (played < 1) {
            // Within the first play (the usual case) the share played is the position, exactly as
            // the general form below gives it, without its second division.
            completedLoops_ = 0;
            Apply(EaseValue(ease_, played));
            if (hasOnUpdate_) RunOnUpdate();
            return;
        }
        const double loopsDone = std::floor(played);
        if (loops_ >= 0 && loopsDone >= loops_) {
            completedLoops_ = loops_;
            return Finish();
        }
        completedLoops_ = static_cast<int>(loopsDone);
        // Duration 2 and elapsed 5 give 2 loops done and position 1, halfway through the third
        // play.
        ApplyPosition(elapsed_ - loopsDone * duration_, completedLoops_);
    } catch (...) {
        // A throw from Finish finds the tween already Complete, and it stays so.
        if (IsActive()) Stopped(State::Killed);
        throw;
    }
}

// The end state: the last play at its end, which for an even yoyo count is the start.
void Tween::Finish() {
    const int lastLoop = loops_ < 0 ? 0 : loops_ - 1;
    // Stopped before any callback runs, so a Kill made from one returns false and cannot finish
    // the tween twice.
    Stopped(State::Complete);
    double t = 1;
    if (loopType_ == LoopType::Yoyo && lastLoop % 2 == 1) t = 0;
    Apply(EaseValue(ease_, t));
    if (hasOnUpdate_) RunOnUpdate();
    // The callback may replace itself or drop what it captures: call a moved-out copy.
    if (!cold_ || !cold_->onComplete) return;
    auto complete = std::move(cold_->onComplete);
    cold_->onComplete = nullptr;
    complete();
}

bool Tween::Kill(bool complete) {
    if (!IsActive()) return false;
    if (!complete) {
        Stopped(State::Killed);
        return true;
    }
    try {
        // Still in its delay, the tween has not read its start value, which an even yoyo count
        // ends on.
        if (state_ == State::Waiting) Start();
        if (IsActive()) {
            // An endless tween keeps its loop count; Finish then leaves it at its end value.
            completedLoops_ = loops_ < 0 ? completedLoops_ : loops_;
            Finish();
        }
    } catch (...) {
        if (IsActive()) Stopped(State::Killed);
        throw;
    }
    return true;
}

}  // namespace vandra::tween
