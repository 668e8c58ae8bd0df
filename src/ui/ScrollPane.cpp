#include "ui/ScrollPane.h"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.h"
#include "tween/TweenManager.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"

namespace vandra::ui {

ScrollPane::ScrollPane(GComponent* owner) : owner_(owner) {
    owner_->OnInternal(EventType::TouchBegin, [this](EventContext& c) { OnTouchBegin(c); });
    owner_->OnInternal(EventType::TouchMove, [this](EventContext& c) { OnTouchMove(c); });
    owner_->OnInternal(EventType::TouchEnd, [this](EventContext& c) { OnTouchEnd(c); });
}

ScrollPane::~ScrollPane() { Stop(); }

float ScrollPane::viewWidth() const { return owner_->width(); }
float ScrollPane::viewHeight() const { return owner_->height(); }

float ScrollPane::contentWidth() const { return contentFixed_ ? contentW_ : owner_->ChildrenBounds().width; }
float ScrollPane::contentHeight() const { return contentFixed_ ? contentH_ : owner_->ChildrenBounds().height; }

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

void ScrollPane::ApplyPos(float x, float y) {
    x = std::clamp(x, 0.f, maxPosX());
    y = std::clamp(y, 0.f, maxPosY());
    if (x == posX_ && y == posY_) return;
    posX_ = x;
    posY_ = y;
    owner_->Invalidate();
    owner_->ScrollChanged();
    EventContext ctx;
    ctx.sender = ctx.initiator = owner_;
    DispatchEvent(EventType::Scroll, ctx);
}

void ScrollPane::EndScroll() {
    EventContext ctx;
    ctx.sender = ctx.initiator = owner_;
    DispatchEvent(EventType::ScrollEnd, ctx);
}

void ScrollPane::SetPos(float x, float y, bool animated) {
    Stop();
    x = std::clamp(x, 0.f, maxPosX());
    y = std::clamp(y, 0.f, maxPosY());
    engine::Runtime* rt = engine::Runtime::Current();
    if (!animated || !rt || scrollDuration <= 0 || (x == posX_ && y == posY_)) {
        ApplyPos(x, y);
        if (animated) EndScroll();
        return;
    }
    GObjectRef owner = owner_->weak_from_this();
    tween_ = tween::TweenManager::Of(*rt).To<engine::Vector2>(
        [this]() { return engine::Vector2{posX_, posY_}; },
        [this, owner](const engine::Vector2& v) {
            if (!owner.expired()) ApplyPos(v.x, v.y);
        },
        engine::Vector2{x, y}, scrollDuration);
    tween_->SetEase(tween::Ease::OutCubic);
    tween_->OnComplete([this, owner]() {
        if (owner.expired()) return;
        tween_.reset();
        EndScroll();
    });
}

void ScrollPane::Stop() {
    if (tween_) {
        auto t = std::move(tween_);
        t->Kill(false);
    }
}

void ScrollPane::ContentChanged() { ApplyPos(posX_, posY_); }

int ScrollPane::currentPageX() const {
    float w = viewWidth();
    return w > 0 ? static_cast<int>(std::floor(posX_ / w + 0.5f)) : 0;
}
int ScrollPane::currentPageY() const {
    float h = viewHeight();
    return h > 0 ? static_cast<int>(std::floor(posY_ / h + 0.5f)) : 0;
}
void ScrollPane::SetCurrentPageX(int page, bool animated) { SetPos(page * viewWidth(), posY_, animated); }
void ScrollPane::SetCurrentPageY(int page, bool animated) { SetPos(posX_, page * viewHeight(), animated); }

void ScrollPane::ScrollToView(const engine::Rect& r, bool animated) {
    float x = posX_, y = posY_;
    if (r.y < y) y = r.y;
    else if (r.y + r.height > y + viewHeight()) y = r.y + r.height - viewHeight();
    if (r.x < x) x = r.x;
    else if (r.x + r.width > x + viewWidth()) x = r.x + r.width - viewWidth();
    SetPos(x, y, animated);
}

void ScrollPane::ScrollToView(const GObject* child, bool animated) {
    if (!child || child->parent() != owner_) return;
    ScrollToView(engine::Rect{child->x(), child->y(), child->width(), child->height()}, animated);
}

// --- dragging ---

void ScrollPane::OnTouchBegin(EventContext& ctx) {
    Stop();
    pressed_ = true;
    dragging_ = false;
    pressLocal_ = owner_->RootToLocal(GRoot::inst().ScreenToRoot(ctx.inputEvent.position));
    pressPos_ = {posX_, posY_};
}

void ScrollPane::OnTouchMove(EventContext& ctx) {
    if (!pressed_) return;
    GRoot& root = GRoot::inst();
    engine::Vector2 p = owner_->RootToLocal(root.ScreenToRoot(ctx.inputEvent.position));
    float dx = p.x - pressLocal_.x, dy = p.y - pressLocal_.y;
    if (!dragging_) {
        float along = scrollType == ScrollType::Vertical ? std::abs(dy)
                      : scrollType == ScrollType::Horizontal ? std::abs(dx)
                                                              : std::max(std::abs(dx), std::abs(dy));
        if (along < GRoot::kDragThreshold || !root.ClaimTouch(ctx.inputEvent.touchId, owner_)) return;
        dragging_ = true;
    }
    // Moving the content changes the local point of the pointer; take the press point as fixed.
    ApplyPos(pressPos_.x - dx, pressPos_.y - dy);
}

void ScrollPane::OnTouchEnd(EventContext&) {
    if (!pressed_) return;
    pressed_ = false;
    if (!dragging_) return;
    dragging_ = false;
    if (pageMode) {
        float x = viewWidth() > 0 ? std::round(posX_ / viewWidth()) * viewWidth() : posX_;
        float y = viewHeight() > 0 ? std::round(posY_ / viewHeight()) * viewHeight() : posY_;
        SetPos(x, y, true);
    } else {
        EndScroll();
    }
}

}  // namespace vandra::ui
