/*
 * Plays a timeline by tweening one number, the seconds played over all passes. Start resets the
 * pass counters, and Run makes the tween. Each tween step hands its total to Advance, which turns
 * it into a pass and a time within that pass. MoveTo then applies the state and runs the hooks
 * that are due. Hooks may stop or restart the play, so the code that continues after one first
 * compares generation_.
 */
#include "ui/Transition.h"

#include <algorithm>
#include <map>

#include "engine/Runtime.h"
#include "tween/TweenManager.h"
#include "ui/GComponent.h"

namespace vandra::ui {

Transition::Transition(GComponent* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

Transition::~Transition() {
    if (tween_) tween_->Kill(false);
}

void Transition::AddItem(TransitionItem item) {
    // The search lands after items of equal time, so these keep the order they were added in.
    // ApplyAt relies on the sorted order.
    auto pos = std::upper_bound(items_.begin(), items_.end(), item.time,
                                [](float t, const TransitionItem& i) { return t < i.time; });
    items_.insert(pos, std::move(item));
}

float Transition::totalDuration() const {
    float total = 0;
    // A negative duration counts as zero. A label behind the last keyframe lengthens the timeline,
    // so its hook can still be reached.
    for (auto& i : items_) total = std::max(total, i.time + std::max(0.f, i.duration));
    for (auto& l : labels_) total = std::max(total, l.second);
    return total;
}

void Transition::AddLabel(std::string label, float time) {
    labels_.emplace_back(std::move(label), std::max(0.f, time));
}

float Transition::LabelTime(const std::string& label) const {
    for (auto& l : labels_)
        if (l.first == label) return l.second;
    return -1;
}

bool Transition::SetHook(const std::string& label, std::function<void()> callback) {
    if (LabelTime(label) < 0) return false;
    if (callback)
        hooks_[label] = std::move(callback);
    else
        hooks_.erase(label);
    return true;
}

GObject* Transition::Target(const TransitionItem& item) const {
    if (item.target.empty()) return owner_;
    return owner_->GetChild(item.target);
}

void Transition::SetTimeScale(float scale) {
    if (scale == timeScale_) return;
    timeScale_ = scale;
    // Run builds a new tween from played_, so the playhead stays where it is and only the speed
    // changes.
    if (playing_) Run();
}

void Transition::Play(std::function<void()> onComplete) { Start(false, std::move(onComplete)); }
void Transition::PlayReverse(std::function<void()> onComplete) { Start(true, std::move(onComplete)); }

void Transition::Start(bool reversed, std::function<void()> onComplete) {
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
    // From here on the old tween's completion and any hook loop still running see a foreign
    // generation and back out.
    ++generation_;
    reversed_ = backward_ = reversed;
    playing_ = true;
    onComplete_ = std::move(onComplete);
    // A repeat of 2 gives 3 passes. A timeline of zero length gets one pass even when set to
    // repeat for ever, since the loop in Advance would otherwise never end.
    passes_ = totalDuration() > 0 && repeat_ >= 0 ? repeat_ + 1 : (totalDuration() > 0 ? -1 : 1);
    pass_ = 0;
    played_ = 0;
    // Labels exactly at the starting point run now. When one of their hooks ends or restarts the
    // play, this start must not go on to make a tween.
    if (!MoveTo(reversed ? totalDuration() : 0, true)) return;
    Run();
}

bool Transition::MoveTo(float time, bool includeFrom) {
    float from = time_;
    time_ = time;
    ApplyAt(time);
    if (hooks_.empty()) return true;
    float lo = std::min(from, time), hi = std::max(from, time);
    std::vector<std::pair<float, std::string>> due;
    for (auto& [label, t] : labels_) {
        // The time left behind is excluded and the time reached is included, so successive steps
        // run a label once. Going from 0.4 to 0.6 runs labels at 0.5 and 0.6, and the next step
        // from 0.6 skips the latter.
        bool hit = includeFrom ? t == time : (from < time ? t > lo && t <= hi : t >= lo && t < hi);
        if (hit && hooks_.count(label)) due.emplace_back(t, label);
    }
    std::stable_sort(due.begin(), due.end(),
                     [&](auto& a, auto& b) { return from <= time ? a.first < b.first : a.first > b.first; });
    unsigned gen = generation_;
    for (auto& [t, label] : due) {
        // Looked up again because an earlier hook in this loop may have cleared it.
        auto it = hooks_.find(label);
        if (it == hooks_.end()) continue;
        auto hook = it->second;  // the hook may replace itself
        hook();
        if (gen != generation_ || !playing_) return false;
    }
    return true;
}

void Transition::Run() {
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
    // One clock for all passes: the seconds of timeline played since the start; each pass is
    // one timeline long, so the passes follow each other without losing the time of a frame.
    const double length = totalDuration();
    const double total = passes_ < 0 ? 1e12 : passes_ * length;
    const double remaining = total - played_;
    // A timeline of zero length ends here, inside Play and before the pause check, so its callback
    // runs even at time scale 0.
    if (remaining <= 0) {
        if (MoveTo(backward_ ? 0 : totalDuration(), false)) Finish();
        return;
    }
    engine::Runtime* rt = engine::Runtime::Current();
    if (timeScale_ <= 0 || !rt) return;  // paused until the time scale is set again
    GObjectRef owner = owner_->weak_from_this();
    tween_ = tween::TweenManager::Of(*rt).To<double>(
        [this]() { return played_; },
        [this, owner](const double& p) {
            auto hold = owner.lock();  // a hook may drop the owner's last reference
            if (!hold) return;
            Advance(p);
        },
        total, remaining / timeScale_);
    tween_->SetEase(tween::Ease::Linear);
    unsigned gen = generation_;
    tween_->OnComplete([this, owner, gen, total]() {
        auto hold = owner.lock();
        if (!hold || gen != generation_ || !playing_) return;
        tween_.reset();
        // Covers a last step that fell short of the total. If Advance finishes the play itself,
        // the check below prevents a second Finish.
        Advance(total);
        if (gen == generation_ && playing_) Finish();
    });
}

void Transition::Advance(double played) {
    const double length = totalDuration();
    const unsigned gen = generation_;
    // One long step may cross several passes. With a length of 2 and 4.5 seconds played, passes 0
    // and 1 are run to their ends, hooks included, and pass 2 lands at 0.5.
    while (playing_ && gen == generation_) {
        const double passEnd = (pass_ + 1) * length;
        if (played < passEnd) {
            played_ = played;
            double in = played - pass_ * length;
            MoveTo(static_cast<float>(backward_ ? length - in : in), false);
            return;
        }
        // This pass is over.
        played_ = passEnd;
        if (!MoveTo(backward_ ? 0 : totalDuration(), false)) return;
        if (passes_ >= 0 && pass_ + 1 >= passes_) {
            Finish();
            return;
        }
        ++pass_;
        // With yoyo the playhead already stands at the turn, so only the direction flips and a
        // label there isn't run again. Otherwise it jumps to the start of the next pass and runs
        // the labels there.
        if (yoyo_)
            backward_ = !backward_;
        else if (!MoveTo(backward_ ? totalDuration() : 0, true))
            return;
    }
}

float Transition::FinalTime() const {
    bool backward = backward_;
    // An odd number of passes still to come means that the last one runs the other way. Two yoyo
    // passes stopped in the first, forward one end at 0. An endless play uses the running pass.
    if (yoyo_ && passes_ > 0 && (passes_ - 1 - pass_) % 2 == 1) backward = !backward;
    return backward ? 0 : totalDuration();
}

void Transition::Finish() {
    time_ = backward_ ? 0 : totalDuration();
    ApplyAt(time_);
    playing_ = false;
    // The callback is moved out after playing_ is cleared, so it can start a new play with its own
    // callback.
    auto callback = std::move(onComplete_);
    onComplete_ = nullptr;
    if (callback) callback();
}

void Transition::Stop(bool setToComplete, bool processCallback) {
    if (!playing_) return;
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
    ++generation_;
    if (setToComplete) {
        time_ = FinalTime();
        // Jumps straight to the final state; hooks between here and there don't run.
        ApplyAt(time_);
    }
    playing_ = false;
    auto callback = std::move(onComplete_);
    onComplete_ = nullptr;
    if (processCallback && callback) callback();
}

namespace {
std::array<float, 4> Mix(const std::array<float, 4>& a, const std::array<float, 4>& b, double t) {
    std::array<float, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(a[i] + (b[i] - a[i]) * t);
    return out;
}
}  // namespace

void Transition::ApplyAt(float time) {
    // Each target and property takes the value of its last keyframe that has begun; before
    // the first one, a tweened property sits at its start value.
    std::map<std::pair<std::string, int>, const TransitionItem*> current, first;
    for (auto& item : items_) {
        // One track per target, controller and action. The separator keeps neighbouring names from
        // running together, so "ab" with "c" differs from "a" with "bc".
        auto key = std::make_pair(item.target + "\x1f" + item.controller, static_cast<int>(item.action));
        first.emplace(key, &item);
        if (item.time <= time) current[key] = &item;
    }
    for (auto& [key, firstItem] : first) {
        auto it = current.find(key);
        const TransitionItem* item = it != current.end() ? it->second : nullptr;
        std::array<float, 4> v;
        if (!item) {
            // A plain keyframe that hasn't begun has no start value, so the property is left as it
            // is, also when playing backwards past it.
            if (firstItem->duration <= 0) continue;
            item = firstItem;
            v = item->start;
        } else if (item->duration > 0 && time < item->time + item->duration) {
            // An item at 1 with duration 2 is a quarter through at time 1.5.
            double p = (time - item->time) / item->duration;
            v = Mix(item->start, item->end, tween::EaseValue(item->ease, p));
        } else {
            v = item->end;
        }
        GObject* target = Target(*item);
        if (!target) continue;
        switch (item->action) {
            case TransitionAction::XY: target->SetXY(v[0], v[1]); break;
            case TransitionAction::Size: target->SetSize(v[0], v[1]); break;
            case TransitionAction::Scale: target->SetScale(v[0], v[1]); break;
            case TransitionAction::Rotation: target->SetRotation(v[0]); break;
            case TransitionAction::Alpha: target->SetAlpha(v[0]); break;
            case TransitionAction::Color: target->SetColor({v[0], v[1], v[2], v[3]}); break;
            case TransitionAction::Visible: target->SetVisible(v[0] != 0); break;
            case TransitionAction::ControllerPage: {
                auto* com = dynamic_cast<GComponent*>(target);
                if (Controller* c = com ? com->GetController(item->controller) : nullptr)
                    c->SetSelectedIndex(static_cast<int>(v[0]));
                break;
            }
        }
    }
}

}  // namespace vandra::ui
