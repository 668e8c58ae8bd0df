#include "ui/GProgressBar.h"

#include <algorithm>
#include <cmath>

#include "ui/GRoot.h"

namespace vandra::ui {

void GProgressBar::SetMin(double v) {
    if (v == min_) return;
    min_ = v;
    Update();
}

void GProgressBar::SetMax(double v) {
    if (v == max_) return;
    max_ = v;
    Update();
}

void GProgressBar::SetValue(double v) {
    if (v == value_) return;
    value_ = v;
    Update();
}

double GProgressBar::ratio() const {
    if (max_ <= min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
}

void GProgressBar::ConstructParts() {
    if (GObject* bar = GetChild("bar")) {
        barFullWidth_ = bar->width();
        barX_ = bar->x();
    }
    Update();
}

void GProgressBar::OnSizeChanged(float dw, float dh) {
    GComponent::OnSizeChanged(dw, dh);
    if (barFullWidth_ < 0) return;
    barFullWidth_ = std::max(0.f, barFullWidth_ + dw);
    Update();
}

void GProgressBar::Update() {
    if (GObject* bar = GetChild("bar"); bar && barFullWidth_ >= 0)
        bar->SetWidth(static_cast<float>(barFullWidth_ * ratio()));
    if (GObject* title = GetChild("title"))
        title->SetText(std::to_string(static_cast<int>(std::lround(ratio() * 100))) + "%");
    Invalidate();
}

GSlider::GSlider() {
    // A press on the slider (bar or grip) takes the pointer; moves then set the value.
    OnInternal(EventType::TouchBegin, [this](EventContext& ctx) {
        GObject* hit = ctx.initiator;
        GObject* grip_ = Grip();
        bool onGrip = grip_ && hit && (hit == grip_ || (dynamic_cast<GComponent*>(grip_) &&
                                                        static_cast<GComponent*>(grip_)->IsAncestorOf(hit)));
        if (!onGrip && !changeOnClick) return;
        if (!GRoot::inst().ClaimTouch(ctx.inputEvent.touchId, this)) return;
        dragging_ = true;
        if (!onGrip) SetValueFromPointer(ctx.inputEvent.position);
    });
    OnInternal(EventType::TouchMove, [this](EventContext& ctx) {
        if (dragging_) SetValueFromPointer(ctx.inputEvent.position);
    });
    OnInternal(EventType::TouchEnd, [this](EventContext&) {
        if (!dragging_) return;
        dragging_ = false;
        EventContext c;
        c.sender = c.initiator = this;
        DispatchEvent(EventType::GripTouchEnd, c);
    });
}

void GSlider::ConstructParts() { GProgressBar::ConstructParts(); }

void GSlider::Update() {
    GProgressBar::Update();
    float full = barFullWidth_ >= 0 ? barFullWidth_ : width();
    if (GObject* grip_ = Grip()) grip_->SetX(barX_ + static_cast<float>(full * ratio()) - grip_->width() / 2);
}

void GSlider::SetValueFromPointer(engine::Vector2 screen) {
    engine::Vector2 local = RootToLocal(GRoot::inst().ScreenToRoot(screen));
    float full = barFullWidth_ > 0 ? barFullWidth_ : width();
    if (full <= 0) return;
    double r = std::clamp((local.x - barX_) / full, 0.f, 1.f);
    double v = min_ + r * (max_ - min_);
    if (wholeNumbers) v = std::round(v);
    if (v == value_) return;
    SetValue(v);
    EventContext c;
    c.sender = c.initiator = this;
    c.dataNumber = v;
    DispatchEvent(EventType::Changed, c);
}

}  // namespace vandra::ui
