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
    auto pos = std::upper_bound(items_.begin(), items_.end(), item.time,
                                [](float t, const TransitionItem& i) { return t < i.time; });
    items_.insert(pos, std::move(item));
}

float Transition::totalDuration() const {
    float total = 0;
    for (auto& i : items_) total = std::max(total, i.time + std::max(0.f, i.duration));
    return total;
}

GObject* Transition::Target(const TransitionItem& item) const {
    if (item.target.empty()) return owner_;
    return owner_->GetChild(item.target);
}

void Transition::SetTimeScale(float scale) {
    if (scale == timeScale_) return;
    timeScale_ = scale;
    if (playing_) Run();
}

void Transition::Play(std::function<void()> onComplete) { Start(false, std::move(onComplete)); }
void Transition::PlayReverse(std::function<void()> onComplete) { Start(true, std::move(onComplete)); }

void Transition::Start(bool reversed, std::function<void()> onComplete) {
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
    reversed_ = reversed;
    playing_ = true;
    onComplete_ = std::move(onComplete);
    time_ = reversed ? totalDuration() : 0;
    ApplyAt(time_);
    Run();
}

void Transition::Run() {
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
    float goal = reversed_ ? 0 : totalDuration();
    float remaining = std::abs(goal - time_);
    if (remaining <= 0) {
        Finish();
        return;
    }
    engine::Runtime* rt = engine::Runtime::Current();
    if (timeScale_ <= 0 || !rt) return;  // paused until the time scale is set again
    GObjectRef owner = owner_->weak_from_this();
    tween_ = tween::TweenManager::Of(*rt).To<float>(
        [this]() { return time_; },
        [this, owner](const float& t) {
            if (owner.expired()) return;
            time_ = t;
            ApplyAt(t);
        },
        goal, remaining / timeScale_);
    tween_->SetEase(tween::Ease::Linear);
    tween_->OnComplete([this, owner]() {
        if (owner.expired()) return;
        tween_.reset();
        Finish();
    });
}

void Transition::Finish() {
    time_ = reversed_ ? 0 : totalDuration();
    ApplyAt(time_);
    playing_ = false;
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
    if (setToComplete) {
        time_ = reversed_ ? 0 : totalDuration();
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
        auto key = std::make_pair(item.target + "\x1f" + item.controller, static_cast<int>(item.action));
        first.emplace(key, &item);
        if (item.time <= time) current[key] = &item;
    }
    for (auto& [key, firstItem] : first) {
        auto it = current.find(key);
        const TransitionItem* item = it != current.end() ? it->second : nullptr;
        std::array<float, 4> v;
        if (!item) {
            if (firstItem->duration <= 0) continue;
            item = firstItem;
            v = item->start;
        } else if (item->duration > 0 && time < item->time + item->duration) {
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
