/*
 * Gives an owner's property the value stored for the controller's selected page, at once or over a
 * tween. Read takes the owner's present value, as the default at construction and as the start of
 * a tween; Write sends a value through the owner's setters. A tween moves one number from 0 to 1
 * and blends `from_` into `to_`, so both must be set before it starts.
 */
#include "ui/Gear.h"

#include "engine/Runtime.h"
#include "tween/TweenManager.h"
#include "ui/Controller.h"
#include "ui/GObject.h"

namespace vandra::ui {

Gear::Gear(GObject* owner, GearType type, Controller* controller)
    : owner_(owner), type_(type), controller_(controller), default_(Read(*owner, type)) {}

// The tween's callbacks capture this gear, so a running one is stopped before the members go.
Gear::~Gear() { Cancel(); }

GearValue Gear::Read(const GObject& o, GearType type) {
    GearValue v;
    switch (type) {
        // Unused slots stay 0, so comparing two values of one type compares only what that type
        // uses.
        case GearType::XY: v.n = {o.x(), o.y(), 0, 0}; break;
        case GearType::Size: v.n = {o.width(), o.height(), 0, 0}; break;
        case GearType::Look: v.n = {o.alpha(), o.rotation(), o.grayed() ? 1.f : 0.f, 0}; break;
        case GearType::Color: {
            auto c = o.color();
            v.n = {c.r, c.g, c.b, c.a};
            break;
        }
        case GearType::Text: v.s = o.text(); break;
        case GearType::Icon: v.s = o.icon(); break;
    }
    return v;
}

void Gear::Write(const GearValue& v) {
    switch (type_) {
        case GearType::XY: owner_->SetXY(v.n[0], v.n[1]); break;
        case GearType::Size: owner_->SetSize(v.n[0], v.n[1]); break;
        case GearType::Look:
            owner_->SetAlpha(v.n[0]);
            owner_->SetRotation(v.n[1]);
            owner_->SetGrayed(v.n[2] != 0);
            break;
        case GearType::Color: owner_->SetColor({v.n[0], v.n[1], v.n[2], v.n[3]}); break;
        case GearType::Text: owner_->SetText(v.s); break;
        case GearType::Icon: owner_->SetIcon(v.s); break;
    }
}

bool Gear::tweening() const { return tween_ && tween_->IsActive(); }

void Gear::Cancel() {
    // Moving the pointer out empties `tween_` before Kill runs, so tweening() is already false for
    // anything Kill sets off.
    if (auto t = std::move(tween_)) t->Kill(false);
}

void Gear::Apply(bool animate) {
    auto it = pages_.find(controller_->selectedIndex());
    const GearValue& target = it != pages_.end() ? it->second : default_;
    bool numeric = type_ != GearType::Text && type_ != GearType::Icon;
    engine::Runtime* rt = engine::Runtime::Current();
    // The sum decides: a duration of 0 with a delay of 0.5 still goes through the tween. On the
    // direct path a running tween is cancelled first, or its next step would overwrite the value.
    if (!numeric || !animate || !tween.enabled || !owner_->onStage() || !rt || tween.duration + tween.delay <= 0) {
        Cancel();
        Write(target);
        return;
    }
    if (tweening() && to_ == target) return;  // already on its way there
    Cancel();
    // Read after the cancel, so a reversal starts from where the object is: stopped at x 40 on the
    // way to 100, it goes back from 40.
    GearValue now = Read(*owner_, type_);
    if (type_ == GearType::Look) {
        now.n[2] = target.n[2];  // grayed is not tweened
        // Grayed is set at once and copied into `now`, so a page that differs in nothing else
        // starts no tween.
        owner_->SetGrayed(target.n[2] != 0);
    }
    // Nothing to move means no tween, and so no GearStop either.
    if (now == target) return;
    from_ = now;
    to_ = target;
    progress_ = 0;
    // Held for each call: a listener of what the gear sets may dispose or move the object.
    GObjectRef weak = owner_->weak_from_this();
    // Both weak pointers need shared ownership of the gear and its owner; without it the callbacks
    // return without doing anything.
    std::weak_ptr<Gear> me = weak_from_this();
    tween_ = tween::TweenManager::Of(*rt).To<float>([this]() { return progress_; },
                                                    [this, weak, me](const float& p) {
                                                        auto self = weak.lock();
                                                        auto gear = me.lock();
                                                        if (!self || !gear) return;
                                                        progress_ = p;
                                                        GearValue v = to_;
                                                        // From 40 to 100, a `p` of 0.25 gives 55.
                                                        for (int i = 0; i < 4; ++i)
                                                            v.n[i] = from_.n[i] + (to_.n[i] - from_.n[i]) * p;
                                                        if (type_ == GearType::Look) v.n[2] = to_.n[2];
                                                        Write(v);
                                                    },
                                                    1.f, tween.duration);
    tween_->SetEase(tween.ease).SetDelay(tween.delay).SetTarget(owner_->TweenTarget());
    tween_->OnComplete([this, weak, me]() {
        auto self = weak.lock();
        auto gear = me.lock();
        if (!self || !gear) return;
        // Cleared before the event, so a listener sees tweening() as false and can apply another
        // page. The final write sets the exact target, free of rounding in the blend.
        tween_.reset();
        Write(to_);
        EventContext ctx;
        ctx.sender = ctx.initiator = self.get();
        self->DispatchEvent(EventType::GearStop, ctx);
    });
}

}  // namespace vandra::ui
