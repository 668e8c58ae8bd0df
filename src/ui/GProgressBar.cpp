/*
 * Shows a number within a range as a bar, an optional title and, for the slider, a grip. A changed
 * minimum, maximum, value or title type ends in Update, which looks the parts up by name and
 * redraws them from ratio(). ConstructParts has to measure the bar before the first Update can
 * stretch it. The slider adds the way back: touches become a value, which goes through SetValue
 * like one set by code.
 */
#include "ui/GProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/GImage.h"
#include "ui/GLoader.h"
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

// An empty or reversed range gives 0, which also avoids dividing by zero. The value itself isn't
// clamped, only this share: with 20 to 120, a value of 70 gives 0.5 and 150 gives 1.
double GProgressBar::ratio() const {
    if (max_ <= min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
}

void GProgressBar::ConstructParts() {
    if (GObject* bar = GetChild("bar")) {
        // Taken before Update narrows the bar; measured later, the width would already be a share
        // of the full one.
        barFullWidth_ = bar->width();
        barX_ = bar->x();
    }
    Update();
}

void GProgressBar::OnSizeChanged(float dw, float dh) {
    GComponent::OnSizeChanged(dw, dh);
    // Negative means no bar has been measured. Otherwise the full width takes the object's own
    // change: 200 shrunk by 50 becomes 150, and at ratio 0.5 the bar is 75 wide.
    if (barFullWidth_ < 0) return;
    barFullWidth_ = std::max(0.f, barFullWidth_ + dw);
    Update();
}

// Writes `origin` only for an image or loader, so callers set it to 0 first.
FillMethod GProgressBar::BarFill(int* origin) const {
    GObject* bar = GetChild("bar");
    if (auto* img = dynamic_cast<GImage*>(bar)) {
        if (origin) *origin = img->fillOrigin;
        return img->fillMethod;
    }
    if (auto* ld = dynamic_cast<GLoader*>(bar)) {
        if (origin) *origin = ld->fillOrigin;
        return ld->fillMethod;
    }
    return FillMethod::None;
}

void GProgressBar::Update() {
    GObject* bar = GetChild("bar");
    // A bar picture with a fill method is revealed by its fill amount at its full size;
    // any other bar is stretched to the value's share of its full width.
    if (auto* img = dynamic_cast<GImage*>(bar); img && img->fillMethod != FillMethod::None)
        img->SetFillAmount(static_cast<float>(ratio()));
    else if (auto* ld = dynamic_cast<GLoader*>(bar); ld && ld->fillMethod != FillMethod::None) {
        ld->fillAmount = static_cast<float>(ratio());
        // The amount is assigned as a plain field, so the redraw is requested by hand.
        ld->Invalidate();
    } else if (bar && barFullWidth_ >= 0)
        bar->SetWidth(static_cast<float>(barFullWidth_ * ratio()));
    if (GObject* title = GetChild("title")) title->SetText(TitleText());
    Invalidate();
}

void GProgressBar::SetTitleType(ProgressTitleType type) {
    if (type == titleType_) return;
    titleType_ = type;
    Update();
}

namespace {
// A number as a title shows it: whole numbers plain, others with up to two decimals.
std::string Shown(double v) {
    if (!std::isfinite(v)) return "0";
    double r = std::round(v * 100) / 100;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", r);
    std::string out = buf;
    while (!out.empty() && out.back() == '0') out.pop_back();
    // Stripping zeros stops at the point: "100.00" becomes "100." and then "100", while "2.50"
    // ends as "2.5".
    if (!out.empty() && out.back() == '.') out.pop_back();
    // A small negative such as -0.001 rounds to negative zero and prints as "-0.00".
    return out == "-0" ? "0" : out;
}
}  // namespace

std::string GProgressBar::TitleText() const {
    switch (titleType_) {
        // Percent comes from the clamped ratio and stays within 0 to 100, whereas the other types
        // print the raw numbers, so "120/100" is possible.
        case ProgressTitleType::Percent: return std::to_string(static_cast<int>(std::lround(ratio() * 100))) + "%";
        case ProgressTitleType::ValueAndMax: return Shown(value_) + "/" + Shown(max_);
        case ProgressTitleType::Value: return Shown(value_);
        case ProgressTitleType::Max: return Shown(max_);
    }
    return {};
}

GSlider::GSlider() {
    // A press on the slider (bar or grip) takes the pointer; moves then set the value.
    OnInternal(EventType::TouchBegin, [this](EventContext& ctx) {
        GObject* hit = ctx.initiator;
        GObject* grip_ = Grip();
        bool onGrip =
            grip_ && hit &&
            (hit == grip_ || (dynamic_cast<GComponent*>(grip_) && static_cast<GComponent*>(grip_)->IsAncestorOf(hit)));
        if (!onGrip && !changeOnClick) return;
        // Without the claim no drag starts, and later moves are ignored.
        if (!GRoot::inst().ClaimTouch(ctx.inputEvent.touchId, this)) return;
        dragging_ = true;
        // Pressing the grip leaves the value alone until the pointer moves.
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
    // The base goes first so that the bar is up to date before the grip is placed.
    GProgressBar::Update();
    GObject* grip_ = Grip();
    if (!grip_) return;
    int origin = 0;
    FillMethod fill = BarFill(&origin);
    float r = static_cast<float>(ratio());
    if (fill == FillMethod::Vertical) {
        // A bar revealed from the bottom (origin 1) grows upwards, and the grip with it,
        // inside the bar at both ends.
        GObject* bar = GetChild("bar");
        float travel = std::max(0.f, bar->height() - grip_->height());
        // With a bar 200 high, a grip of 20, origin 1 and ratio 0.25, the grip sits 180 * 0.75 =
        // 135 below the bar's top.
        grip_->SetY(bar->y() + travel * (origin == 1 ? 1 - r : r));
        return;
    }
    if (fill == FillMethod::Horizontal && origin == 1) r = 1 - r;
    grip_->SetX(TrackStart() + GripTravel() * r);
}

float GSlider::GripTravel() const {
    // Uses the full width, since the bar's current width may already be shrunk to the value's
    // share.
    float full = barFullWidth_ >= 0 ? barFullWidth_ : width();
    const GObject* grip_ = Grip();
    return std::max(0.f, full - (grip_ ? grip_->width() : 0.f));
}

// Inverts the placement in Update, so both must treat travel and origin alike.
void GSlider::SetValueFromPointer(engine::Vector2 screen) {
    engine::Vector2 local = RootToLocal(GRoot::inst().ScreenToRoot(screen));
    // The grip's centre goes under the pointer.
    int origin = 0;
    FillMethod fill = BarFill(&origin);
    const GObject* grip_ = Grip();
    double r;
    if (GObject* bar = GetChild("bar"); bar && fill == FillMethod::Vertical) {
        float half = grip_ ? grip_->height() / 2 : 0.f;
        float travel = bar->height() - 2 * half;
        if (travel <= 0) return;
        r = std::clamp((local.y - bar->y() - half) / travel, 0.f, 1.f);
        if (origin == 1) r = 1 - r;
    } else {
        float travel = GripTravel();
        // With no room to move, the value stays as it is and the division is skipped.
        if (travel <= 0) return;
        float half = grip_ ? grip_->width() / 2 : 0.f;
        // With a track start of 0, travel 180 and a grip 20 wide, a pointer at 100 gives (100 -
        // 10) / 180 = 0.5.
        r = std::clamp((local.x - TrackStart() - half) / travel, 0.f, 1.f);
        if (fill == FillMethod::Horizontal && origin == 1) r = 1 - r;
    }
    double v = min_ + r * (max_ - min_);
    if (wholeNumbers) v = std::round(v);
    // Moves that round to the current value fire no event.
    if (v == value_) return;
    // Stored before dispatching, so listeners of Changed already read the new value. SetValue
    // itself dispatches nothing.
    SetValue(v);
    EventContext c;
    c.sender = c.initiator = this;
    c.dataNumber = v;
    DispatchEvent(EventType::Changed, c);
}

}  // namespace vandra::ui
