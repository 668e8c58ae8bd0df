/*
 * Scrolls a component's content by drag, glide, wheel, page turn or call, and keeps its scroll
 * bars in step. Touch handlers record samples of the pointer; letting go turns them into a speed,
 * which starts a glide, a bounce or a page tween. Glides, bounces and the hiding of bars are
 * advanced by one ticker per runtime, page turns and animated SetPos calls by the tween manager.
 * Each way of scrolling ends in MoveTo, which updates the bars and sends Scroll; EndScroll sends
 * ScrollEnd. Stop comes before a new movement, so that tween and glide don't both drive the
 * position.
 */
#include "ui/ScrollPane.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Runtime.h"
#include "tween/TweenManager.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"

namespace vandra::ui {

namespace {

// The moves a release takes its speed from: those of the last tenth of a second.
constexpr double kVelocityWindow = 0.1;
// Slower releases stop where they are; page mode turns the page at this speed.
constexpr float kMinGlideSpeed = 20;
// In content units per second, measured on each axis by itself. A slower release settles on the
// nearest page.
constexpr float kPageFlickSpeed = 200;
// A glide that reaches an edge runs past it as far as a pull of its speed over this long would
// show, and brakes to rest there.
constexpr double kOverrunTime = 0.1;
// The edges' resistance: pulling x past one shows (1 - 1 / (x * k / d + 1)) * d, d the view's
// length, so the content never goes further out than one view.
constexpr float kRubber = 0.55f;
// Scroll bars shown while scrolling stay this long after the content came to rest.
constexpr double kBarLinger = 0.5;

// With a view of 400, a pull of 200 gives 200 * 0.55 / 400 = 0.275 and shows (1 - 1 / 1.275) *
// 400, about 86. x is the distance past the edge and must not be negative; a view without length
// shows no pull.
float Rubber(float x, float d) { return d > 0 ? (1 - 1 / (x * kRubber / d + 1)) * d : 0; }
// The inverse of Rubber: 86.3 shown in a view of 400 gives back a pull of about 200. The cap just
// below d keeps 1 - r / d from reaching zero, where the pull would be infinite.
float Unrubber(float r, float d) {
    if (d <= 0) return 0;
    r = std::min(r, d * 0.999f);
    return d / kRubber * (1 / (1 - r / d) - 1);
}
// A position as the pointer would put it with no edges, shown with their resistance, and back.
float Elastic(float raw, float max, float view) {
    if (raw < 0) return -Rubber(-raw, view);
    if (raw > max) return max + Rubber(raw - max, view);
    return raw;
}
float Inelastic(float pos, float max, float view) {
    if (pos < 0) return -Unrubber(-pos, view);
    if (pos > max) return max + Unrubber(pos - max, view);
    return pos;
}

// The panes of a runtime that glide, bounce or hide their bars, advanced once per frame.
struct ScrollTicker {
    engine::Runtime* runtime = nullptr;
    int poller = 0;
    // The raw pane pointer may dangle. Tick uses it after locking the weak owner and finding that
    // the owner still has this very pane.
    std::vector<std::pair<GObjectRef, ScrollPane*>> panes;

    ~ScrollTicker() {
        if (runtime && poller) runtime->RemovePoller(poller);
    }
    void Add(engine::Runtime& rt, GObjectRef owner, ScrollPane* pane) {
        // One poller serves all panes, added with the first of them. It captures this, so the
        // destructor has to remove it.
        if (!poller) {
            runtime = &rt;
            poller = rt.AddPoller([this] { Tick(); });
        }
        panes.emplace_back(std::move(owner), pane);
    }
    void Tick() {
        double now = runtime->GetTime().time;
        // Only the panes there when the pass began; one may start others ticking (added behind).
        size_t count = panes.size();
        std::vector<bool> done(count, false);
        for (size_t i = 0; i < count; ++i) {
            // A copy, not a reference: Advance sends events whose handlers may start another pane,
            // and the vector may then move its entries.
            auto [ref, pane] = panes[i];
            GObjectPtr owner = ref.lock();
            auto* com = dynamic_cast<GComponent*>(owner.get());
            // The order of the tests matters: Advance is called last, once the owner is known to
            // be alive, not disposed and still holding this pane.
            done[i] = !com || com->isDisposed() || com->scrollPane() != pane || !pane->Advance(now);
        }
        size_t i = 0;
        // Erasing waits until the pass is over, so indices stay matched to done. Entries added
        // meanwhile lie at count or beyond and are kept.
        std::erase_if(panes, [&](const auto&) { return i < count && done[i++]; });
    }
};

}  // namespace

// The handlers capture this and are not taken off again here, so the pane has to exist for as long
// as its owner delivers touches to it.
ScrollPane::ScrollPane(GComponent* owner) : owner_(owner) {
    owner_->OnInternal(EventType::TouchBegin, [this](EventContext& c) { OnTouchBegin(c); });
    owner_->OnInternal(EventType::TouchMove, [this](EventContext& c) { OnTouchMove(c); });
    owner_->OnInternal(EventType::TouchEnd, [this](EventContext& c) { OnTouchEnd(c); });
}

// Kills a running tween, whose callbacks hold a plain pointer to this pane.
ScrollPane::~ScrollPane() { Stop(); }

// Without a runtime each time is 0. All samples of a drag then have the same time, and
// ReleaseVelocity gives no speed.
double ScrollPane::Now() const {
    engine::Runtime* rt = engine::Runtime::Current();
    return rt ? rt->GetTime().time : 0;
}

float ScrollPane::viewWidth() const { return owner_->width(); }
float ScrollPane::viewHeight() const { return owner_->height(); }

float ScrollPane::contentWidth() const { return contentFixed_ ? contentW_ : owner_->ChildrenBounds().width; }
float ScrollPane::contentHeight() const { return contentFixed_ ? contentH_ : owner_->ChildrenBounds().height; }

// From here on the given size counts and the children's bounds are no longer asked.
void ScrollPane::SetContentSize(float w, float h) {
    contentFixed_ = true;
    contentW_ = w;
    contentH_ = h;
    ContentChanged();
}

float ScrollPane::maxPosX() const {
    if (scrollType == ScrollType::Vertical) return 0;
    return std::max(0.f, contentWidth() - viewWidth());
}
float ScrollPane::maxPosY() const {
    if (scrollType == ScrollType::Horizontal) return 0;
    return std::max(0.f, contentHeight() - viewHeight());
}

float ScrollPane::percX() const { return maxPosX() > 0 ? posX_ / maxPosX() : 0; }
float ScrollPane::percY() const { return maxPosY() > 0 ? posY_ / maxPosY() : 0; }

bool ScrollPane::isMoving() const { return dragging_ || tween_ || ax_.phase != Axis::Rest || ay_.phase != Axis::Rest; }

// Does not clamp: drags, overruns and bounces go past the edges on purpose, so other callers clamp
// first. An unchanged position sends nothing. The event goes out last, when position and bars
// already agree.
void ScrollPane::MoveTo(float x, float y) {
    if (x == posX_ && y == posY_) return;
    posX_ = x;
    posY_ = y;
    UpdateBars();
    owner_->Invalidate();
    owner_->ScrollChanged();
    EventContext ctx;
    ctx.sender = ctx.initiator = owner_;
    DispatchEvent(EventType::Scroll, ctx);
}

// Moves the position together with all that a drag or glide measures from. If 50 units are
// inserted above a view at 120, it goes to 170 and shows the same content. The samples have to
// shift too, or a release would take the 50 for pointer speed. No Scroll event is sent.
void ScrollPane::ShiftContent(float dx, float dy) {
    if (dx == 0 && dy == 0) return;
    posX_ += dx;
    posY_ += dy;
    pressPos_.x += dx;
    pressPos_.y += dy;
    for (auto& s : samples_) s.p = {s.p.x + dx, s.p.y + dy};
    ax_.p0 += dx;
    ay_.p0 += dy;
    UpdateBars();
    owner_->Invalidate();
}

// Shown bars get their time to hide, and the ticker has to run for that even if nothing moves any
// more.
void ScrollPane::EndScroll() {
    if (barsOn_) {
        barsOffAt_ = Now() + kBarLinger;
        StartTicking();
    }
    EventContext ctx;
    ctx.sender = ctx.initiator = owner_;
    DispatchEvent(EventType::ScrollEnd, ctx);
}

void ScrollPane::SetPos(float x, float y, bool animated) {
    Stop();
    x = std::clamp(x, 0.f, maxPosX());
    y = std::clamp(y, 0.f, maxPosY());
    engine::Runtime* rt = engine::Runtime::Current();
    // An animated call that has no way to go still sends ScrollEnd, so whoever waits for the end
    // gets one. A plain jump sends at most Scroll.
    if (!animated || !rt || scrollDuration <= 0 || (x == posX_ && y == posY_)) {
        MoveTo(x, y);
        if (animated) EndScroll();
        return;
    }
    AnimateTo(x, y, scrollDuration);
}

// Takes the target as it is, so callers clamp it. Without a runtime, a positive duration or a
// distance to cover, it jumps and ends at once.
void ScrollPane::AnimateTo(float x, float y, double duration) {
    Stop();
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt || duration <= 0 || (x == posX_ && y == posY_)) {
        MoveTo(x, y);
        EndScroll();
        return;
    }
    ShowBars(true);
    // The callbacks that move and finish check this weak reference before they touch the pane.
    GObjectRef owner = owner_->weak_from_this();
    tween_ = tween::TweenManager::Of(*rt).To<engine::Vector2>(
        [this]() {
            return engine::Vector2{posX_, posY_};
        },
        [this, owner](const engine::Vector2& v) {
            if (!owner.expired()) MoveTo(v.x, v.y);
        },
        engine::Vector2{x, y}, duration);
    tween_->SetEase(tween::Ease::OutCubic);
    tween_->OnComplete([this, owner]() {
        if (owner.expired()) return;
        // Cleared before EndScroll, so a ScrollEnd handler finds isMoving() false and may start a
        // new scroll without its tween being dropped here.
        tween_.reset();
        EndScroll();
    });
}

// Leaves the content where it is, even past an edge, and sends no ScrollEnd; the caller sees to
// both. The tween is moved out first, so tween_ is already empty while Kill runs.
void ScrollPane::Stop() {
    ax_.phase = ay_.phase = Axis::Rest;
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
}

void ScrollPane::ContentChanged() {
    // Needed even if the position stays: the grip's size depends on the content, and MoveTo
    // returns early without a change.
    UpdateBars();
    // A drag or a glide goes past the edges on purpose; they settle against the new size.
    if (!isMoving()) MoveTo(std::clamp(posX_, 0.f, maxPosX()), std::clamp(posY_, 0.f, maxPosY()));
}

int ScrollPane::currentPageX() const {
    float w = viewWidth();
    // Rounds to the nearest page: with a width of 300, position 440 is page 1 and 460 is page 2.
    return w > 0 ? static_cast<int>(std::floor(posX_ / w + 0.5f)) : 0;
}
int ScrollPane::currentPageY() const {
    float h = viewHeight();
    return h > 0 ? static_cast<int>(std::floor(posY_ / h + 0.5f)) : 0;
}
void ScrollPane::SetCurrentPageX(int page, bool animated) { SetPos(page * viewWidth(), posY_, animated); }
void ScrollPane::SetCurrentPageY(int page, bool animated) { SetPos(posX_, page * viewHeight(), animated); }

// Moves as little as needed. A view of 400 at y 100 shows up to 500; a rectangle from 450 to 550
// takes it to 150. One that begins above the view is aligned at its top, even if it is taller than
// the view.
void ScrollPane::ScrollToView(const engine::Rect& r, bool animated) {
    float x = posX_, y = posY_;
    if (r.y < y)
        y = r.y;
    else if (r.y + r.height > y + viewHeight())
        y = r.y + r.height - viewHeight();
    if (r.x < x)
        x = r.x;
    else if (r.x + r.width > x + viewWidth())
        x = r.x + r.width - viewWidth();
    SetPos(x, y, animated);
}

void ScrollPane::ScrollToView(const GObject* child, bool animated) {
    // A direct child is required, as its x and y are taken as positions in this pane's content.
    if (!child || child->parent() != owner_) return;
    ScrollToView(engine::Rect{child->x(), child->y(), child->width(), child->height()}, animated);
}

// --- dragging ---

void ScrollPane::OnTouchBegin(EventContext& ctx) {
    // A touch on moving content holds it where it is, and is no tap on what lies there.
    bool wasMoving = isMoving();
    // Comes after isMoving() was read, since it puts both axes to rest. The ScrollEnd still owed
    // for the stopped movement follows from Release when the touch ends.
    Stop();
    stoppedByPress_ = wasMoving;
    if (wasMoving) GRoot::inst().ClaimTouch(ctx.inputEvent.touchId, owner_);
    pressed_ = true;
    dragging_ = false;
    pressLocal_ = owner_->RootToLocal(GRoot::inst().ScreenToRoot(ctx.inputEvent.position));
    // Content caught past an edge is converted back to the pull that would show it there. With a
    // view of 400, content at -86 starts from about -200, so the first move does not make it jump.
    pressPos_ = {Inelastic(posX_, maxPosX(), viewWidth()), Inelastic(posY_, maxPosY(), viewHeight())};
    samples_.clear();
    samples_.push_back({Now(), pressPos_});
}

void ScrollPane::OnTouchMove(EventContext& ctx) {
    if (!pressed_) return;
    GRoot& root = GRoot::inst();
    engine::Vector2 p = owner_->RootToLocal(root.ScreenToRoot(ctx.inputEvent.position));
    float dx = p.x - pressLocal_.x, dy = p.y - pressLocal_.y;
    if (!dragging_) {
        float along = scrollType == ScrollType::Vertical     ? std::abs(dy)
                      : scrollType == ScrollType::Horizontal ? std::abs(dx)
                                                             : std::max(std::abs(dx), std::abs(dy));
        // Movement across the pane's direction does not count, which leaves a sideways drag in a
        // vertical pane to others. If the root refuses the claim, the next move tries again.
        if (along < GRoot::kDragThreshold || !root.ClaimTouch(ctx.inputEvent.touchId, owner_)) return;
        dragging_ = true;
        ShowBars(true);
    }
    // Moving the content changes the local point of the pointer; take the press point as fixed.
    engine::Vector2 raw{Horizontal() ? pressPos_.x - dx : pressPos_.x, Vertical() ? pressPos_.y - dy : pressPos_.y};
    double now = Now();
    // The position without edges is stored, so the speed is the pointer's even where resistance or
    // clamping holds the content back. Trimming leaves one sample at least a window old, if there
    // was one, for ReleaseVelocity to measure from.
    samples_.push_back({now, raw});
    while (samples_.size() > 2 && samples_[1].t <= now - kVelocityWindow) samples_.pop_front();
    float mx = maxPosX(), my = maxPosY();
    float x = bounceBack && Horizontal() ? Elastic(raw.x, mx, viewWidth()) : std::clamp(raw.x, 0.f, mx);
    float y = bounceBack && Vertical() ? Elastic(raw.y, my, viewHeight()) : std::clamp(raw.y, 0.f, my);
    MoveTo(x, y);
}

void ScrollPane::OnTouchEnd(EventContext&) {
    if (!pressed_) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        Release();
    } else if (stoppedByPress_) {
        // Held still and let go: what was stopped past an edge goes back.
        samples_.clear();
        // With no samples the speed is zero: page mode goes to the nearest page, content past an
        // edge bounces, and otherwise ScrollEnd is sent.
        Release();
    }
    stoppedByPress_ = false;
}

// For samples at 2.00, 2.06 and 2.12 s with y 100, 130 and 190, the reference is the one at 2.00,
// as it is at least 0.1 s older than the last: 90 / 0.12 = 750 units per second.
engine::Vector2 ScrollPane::ReleaseVelocity(double now) const {
    if (samples_.size() < 2) return {};
    const Sample& last = samples_.back();
    if (now - last.t > kVelocityWindow) return {};  // the pointer rested before it let go
    // From the newest move at least a window older than the last one (or the oldest there is).
    const Sample* ref = &samples_.front();
    for (const Sample& s : samples_)
        if (s.t <= last.t - kVelocityWindow) ref = &s;
    double span = last.t - ref->t;
    // Samples taken within one frame share its time; this avoids dividing by zero.
    if (span <= 0) return {};
    return {static_cast<float>((last.p.x - ref->p.x) / span), static_cast<float>((last.p.y - ref->p.y) / span)};
}

void ScrollPane::StartAxis(Axis& axis, float pos, float speed, double now) {
    // Clears what an earlier movement left. The caller then sets the phase, and for a glide the
    // braking.
    axis = Axis{};
    axis.t0 = now;
    axis.p0 = pos;
    axis.v0 = speed;
}

void ScrollPane::Release() {
    double now = Now();
    engine::Vector2 v = inertia ? ReleaseVelocity(now) : engine::Vector2{};
    samples_.clear();
    float mx = maxPosX(), my = maxPosY();
    if (pageMode) {
        auto target = [&](float pos, float speed, float view, float max) {
            if (view <= 0) return std::clamp(pos, 0.f, max);
            float page = pos / view;
            // With pages of 300 and position 130, a flick at 250 goes on to page 1 and one at -250
            // back to page 0; a slow release rounds 0.43 to page 0. The clamp below holds the
            // result within the content.
            float p = std::abs(speed) >= kPageFlickSpeed ? (speed > 0 ? std::floor(page) + 1 : std::ceil(page) - 1)
                                                         : std::round(page);
            return std::clamp(p * view, 0.f, max);
        };
        AnimateTo(target(posX_, v.x, viewWidth(), mx), target(posY_, v.y, viewHeight(), my), scrollDuration);
        return;
    }
    float speed = std::hypot(v.x, v.y);
    bool glide = speed >= kMinGlideSpeed;
    auto start = [&](Axis& axis, float pos, float vel, float max) {
        // Past an edge the release speed is dropped and the content just goes back.
        if (pos < 0 || pos > max) {
            StartAxis(axis, pos, 0, now);
            axis.phase = Axis::Bounce;
        } else if (glide && vel != 0) {
            // For a speed of (300, 400) and a deceleration of 1000, the axes brake at 600 and 800
            // and both stop after 0.5 s. Since vel is not zero and the deceleration at least 1,
            // axis.a is above zero, as AdvanceAxis needs to divide by it.
            StartAxis(axis, pos, vel, now);
            axis.phase = Axis::Glide;
            // Each axis brakes by its share, so the glide runs straight.
            axis.a = std::max(1.f, deceleration) * std::abs(vel) / speed;
        }
    };
    start(ax_, posX_, Horizontal() ? v.x : 0, mx);
    start(ay_, posY_, Vertical() ? v.y : 0, my);
    if (ax_.phase == Axis::Rest && ay_.phase == Axis::Rest) {
        EndScroll();
        return;
    }
    StartTicking();
}

// Computes the position from the time since the phase began, not from the last frame, so the path
// does not depend on the frame rate. When a phase ends within the frame, the loop goes on with the
// next one, begun at the exact moment of the change.
float ScrollPane::AdvanceAxis(Axis& axis, float pos, float max, float view, double now) {
    for (int step = 0; step < 4; ++step) {  // at most: glide, past the edge, bounce, rest
        double tau = std::max(0.0, now - axis.t0);
        if (axis.phase == Axis::Bounce) {
            // Clamped against the present size, so content that grows or shrinks during a bounce
            // changes where it comes to rest.
            double target = std::clamp<double>(axis.p0, 0, max);
            double u = bounceDuration > 0 ? tau / bounceDuration : 1;
            if (u >= 1) {
                axis.phase = Axis::Rest;
                return static_cast<float>(target);
            }
            // Fast at first, then slowing: halfway through the time e is 0.875, and a bounce from
            // -80 to 0 is at -10.
            double e = 1 - (1 - u) * (1 - u) * (1 - u);
            return static_cast<float>(axis.p0 + (target - axis.p0) * e);
        }
        if (axis.phase != Axis::Glide && axis.phase != Axis::Over) return pos;
        double dir = axis.v0 < 0 ? -1 : 1;
        double stopT = std::abs(axis.v0) / axis.a;
        // Held at the stopping time; beyond it the formula would run the content backwards.
        double t = std::min(tau, stopT);
        double p = axis.p0 + axis.v0 * t - dir * axis.a * t * t / 2;
        if (axis.phase == Axis::Glide && (dir < 0 ? p < 0 : p > max)) {
            // It reached the edge: when, and how fast.
            double edge = dir < 0 ? 0 : max;
            // Speed squared left at the edge. From 625 at speed 1000, braking at 1000 towards an
            // edge at 1000: 1000000 - 2 * 1000 * 375 = 250000, so the speed there is 500, reached
            // after 0.5 s.
            double disc = axis.v0 * axis.v0 - 2 * axis.a * std::abs(edge - axis.p0);
            double tc = (std::abs(axis.v0) - std::sqrt(std::max(0.0, disc))) / axis.a;
            double vc = axis.v0 - dir * axis.a * tc;
            if (!bounceBack || vc == 0) {
                axis.phase = Axis::Rest;
                return static_cast<float>(edge);
            }
            Axis over;
            over.phase = Axis::Over;
            over.t0 = axis.t0 + tc;
            over.p0 = edge;
            over.v0 = vc;
            double overrun = Rubber(static_cast<float>(std::abs(vc) * kOverrunTime), view);
            if (overrun <= 0) {
                axis.phase = Axis::Rest;
                return static_cast<float>(edge);
            }
            // The braking that brings speed vc to rest over the distance overrun. At 500 in a view
            // of 400, the pull of 50 shows about 26, so the stop takes roughly 0.1 s.
            over.a = vc * vc / (2 * overrun);
            axis = over;
            continue;
        }
        if (tau < stopT) return static_cast<float>(p);
        if (axis.phase == Axis::Over) {
            Axis back;
            back.phase = Axis::Bounce;
            back.t0 = axis.t0 + stopT;
            back.p0 = p;
            axis = back;
            continue;
        }
        axis.phase = Axis::Rest;
        return static_cast<float>(p);
    }
    return pos;
}

// The speed of a glide or its overrun, for example 600 - 1200 * 0.2 = 360 after 0.2 s. Drags,
// bounces and tweens read as zero.
engine::Vector2 ScrollPane::velocity() const {
    double now = Now();
    auto speed = [&](const Axis& a) {
        if (a.phase != Axis::Glide && a.phase != Axis::Over) return 0.f;
        double t = std::min(std::max(0.0, now - a.t0), std::abs(a.v0) / a.a);
        return static_cast<float>(a.v0 - (a.v0 < 0 ? -1 : 1) * a.a * t);
    };
    return {speed(ax_), speed(ay_)};
}

bool ScrollPane::Advance(double now) {
    if (ax_.phase != Axis::Rest || ay_.phase != Axis::Rest) {
        float x = ax_.phase != Axis::Rest ? AdvanceAxis(ax_, posX_, maxPosX(), viewWidth(), now) : posX_;
        float y = ay_.phase != Axis::Rest ? AdvanceAxis(ay_, posY_, maxPosY(), viewHeight(), now) : posY_;
        MoveTo(x, y);
        if (ax_.phase == Axis::Rest && ay_.phase == Axis::Rest) EndScroll();
    }
    // A negative barsOffAt_ means that no hiding is due.
    if (!isMoving() && barsOn_ && barsOffAt_ >= 0 && now >= barsOffAt_) ShowBars(false);
    bool more = ax_.phase != Axis::Rest || ay_.phase != Axis::Rest || (barsOn_ && barsOffAt_ >= 0);
    // The ticker drops this entry when false is returned, so the flag has to be cleared for
    // StartTicking to add a new one. EndScroll above found it still set and added no second entry.
    if (!more) ticking_ = false;
    return more;
}

void ScrollPane::StartTicking() {
    if (ticking_) return;
    engine::Runtime* rt = engine::Runtime::Current();
    GObjectRef owner = owner_->weak_from_this();
    if (!rt || owner.expired()) return;
    ticking_ = true;
    rt->Singleton<ScrollTicker>().Add(*rt, std::move(owner), this);
}

// --- the mouse wheel ---

bool ScrollPane::Wheel(float dx, float dy) {
    // A pane that scrolls one way only takes the usual wheel for it.
    float hx = scrollType == ScrollType::Horizontal && dx == 0 ? -dy : dx;
    // In the direction of the position: a turn towards the user has negative dy and raises posY_.
    // With a wheelStep of 40, three notches add 120.
    float along[2] = {Horizontal() ? hx : 0, Vertical() ? -dy : 0};
    float mx = maxPosX(), my = maxPosY();
    float x = std::clamp(posX_, 0.f, mx), y = std::clamp(posY_, 0.f, my);
    if (pageMode) {
        // One notch is one page, counted from the nearest page; a part of a notch that rounds to
        // the same page does not turn it.
        if (viewWidth() > 0) x = std::round(x / viewWidth() + along[0]) * viewWidth();
        if (viewHeight() > 0) y = std::round(y / viewHeight() + along[1]) * viewHeight();
    } else {
        x += along[0] * wheelStep;
        y += along[1] * wheelStep;
    }
    x = std::clamp(x, 0.f, mx);
    y = std::clamp(y, 0.f, my);
    // False says the wheel changed nothing, as at an edge or when the content fits. A glide under
    // way is not stopped then.
    if (x == posX_ && y == posY_) return false;
    if (pageMode) {
        AnimateTo(x, y, scrollDuration);
        return true;
    }
    Stop();
    ShowBars(true);
    MoveTo(x, y);
    EndScroll();
    return true;
}

// --- scroll bars ---

void ScrollPane::SetVtScrollBar(std::shared_ptr<GObject> bar) {
    // Anything but a GComponent is dropped, which the static casts in the getters and in
    // UpdateBars rely on.
    if (bar && !dynamic_cast<GComponent*>(bar.get())) bar.reset();
    vtBar_ = std::move(bar);
    // The grip's height at this moment becomes its least height, so it has to be read before
    // UpdateBars resizes it.
    if (vtBar_)
        if (GObject* grip = static_cast<GComponent*>(vtBar_.get())->GetChild("grip")) vtGripMin_ = grip->height();
    UpdateBars();
    owner_->Invalidate();
}

void ScrollPane::SetHzScrollBar(std::shared_ptr<GObject> bar) {
    if (bar && !dynamic_cast<GComponent*>(bar.get())) bar.reset();
    hzBar_ = std::move(bar);
    if (hzBar_)
        if (GObject* grip = static_cast<GComponent*>(hzBar_.get())->GetChild("grip")) hzGripMin_ = grip->width();
    UpdateBars();
    owner_->Invalidate();
}

GComponent* ScrollPane::vtScrollBar() const { return static_cast<GComponent*>(vtBar_.get()); }
GComponent* ScrollPane::hzScrollBar() const { return static_cast<GComponent*>(hzBar_.get()); }

void ScrollPane::ShowBars(bool on) {
    // Cancels a pending hide even if the bars are already on, so they don't vanish during a new
    // scroll; EndScroll sets the next time.
    barsOffAt_ = -1;
    if (barsOn_ == on) return;
    barsOn_ = on;
    if (vtBar_ || hzBar_) {
        UpdateBars();
        owner_->Invalidate();
    }
}

void ScrollPane::UpdateBars() {
    auto place = [&](GObject* obj, bool vertical, float gripMin) {
        if (!obj) return;
        auto* bar = static_cast<GComponent*>(obj);
        float max = vertical ? maxPosY() : maxPosX();
        // With nothing to scroll the bar is hidden in either display mode, and the return below
        // keeps the later division by max away from zero.
        bar->SetVisible(max > 0 && (scrollBarDisplay == ScrollBarDisplay::Always || barsOn_));
        if (!bar->visible()) return;
        if (vertical) {
            bar->SetXY(viewWidth() - bar->width(), 0);
            bar->SetHeight(viewHeight());
        } else {
            bar->SetXY(0, viewHeight() - bar->height());
            bar->SetWidth(viewWidth());
        }
        GObject* grip = bar->GetChild("grip");
        if (!grip) return;
        GObject* track = bar->GetChild("bar");
        float start = track ? (vertical ? track->y() : track->x()) : 0;
        float length =
            track ? (vertical ? track->height() : track->width()) : (vertical ? bar->height() : bar->width());
        float view = vertical ? viewHeight() : viewWidth();
        float content = std::max(view, vertical ? contentHeight() : contentWidth());
        // A track of 400 for a view of 400 and content of 1600 gives a grip of 100; at half the
        // scroll range it sits 150 along the 300 left over. Long content stops at gripMin, and the
        // grip never exceeds the track.
        float g = content > 0 ? std::min(length, std::max(gripMin, length * view / content)) : length;
        // Clamped so the grip stays on its track while the content is past an edge.
        float perc = std::clamp((vertical ? posY_ : posX_) / max, 0.f, 1.f);
        float at = start + (length - g) * perc;
        if (vertical) {
            grip->SetXY(grip->x(), at);
            grip->SetHeight(g);
        } else {
            grip->SetXY(at, grip->y());
            grip->SetWidth(g);
        }
    };
    place(vtBar_.get(), true, vtGripMin_);
    place(hzBar_.get(), false, hzGripMin_);
}

// Disposes the bars as well as letting them go. The pointers are empty afterwards, so a second
// call finds no bars.
void ScrollPane::Dispose() {
    Stop();
    for (auto* bar : {&vtBar_, &hzBar_})
        if (*bar) {
            (*bar)->Dispose();
            bar->reset();
        }
}

}  // namespace vandra::ui
