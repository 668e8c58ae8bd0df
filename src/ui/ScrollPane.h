#pragma once
// Scrolls a component's children inside its rectangle: positions, pages (page mode), the
// view and content sizes, animated scrolling, dragging with the pointer, and the scroll and
// scroll-end events (dispatched on the pane, with the component as sender).
#include <memory>

#include "engine/Math.h"
#include "ui/EventDispatcher.h"

namespace vandra::tween {
class Tween;
}

namespace vandra::ui {

class GComponent;
class GObject;

enum class ScrollType { Vertical, Horizontal, Both };

class ScrollPane : public EventDispatcher {
public:
    explicit ScrollPane(GComponent* owner);
    ~ScrollPane() override;

    GComponent* owner() const { return owner_; }
    ScrollType scrollType = ScrollType::Vertical;
    // Snap to whole pages (one page = the view size) when a drag ends.
    bool pageMode = false;
    // Seconds an animated scroll takes.
    double scrollDuration = 0.3;

    float posX() const { return posX_; }
    float posY() const { return posY_; }
    void SetPosX(float x, bool animated = false) { SetPos(x, posY_, animated); }
    void SetPosY(float y, bool animated = false) { SetPos(posX_, y, animated); }
    void SetPos(float x, float y, bool animated = false);
    // 0..1 of the scrollable range.
    float percX() const;
    float percY() const;

    float viewWidth() const;
    float viewHeight() const;
    float contentWidth() const;
    float contentHeight() const;
    // Lists set their content size themselves (a virtual list has few children).
    void SetContentSize(float w, float h);
    void ClearContentSize() { contentFixed_ = false; }
    float maxPosX() const;
    float maxPosY() const;

    int currentPageX() const;
    int currentPageY() const;
    void SetCurrentPageX(int page, bool animated = false);
    void SetCurrentPageY(int page, bool animated = false);

    // Scrolls so that a rectangle of the owner's content (content units) is in view.
    void ScrollToView(const engine::Rect& rect, bool animated = false);
    void ScrollToView(const GObject* child, bool animated = false);

    bool isDragging() const { return dragging_; }
    // Stops an animated scroll where it is.
    void Stop();
    // The content changed size: positions are clamped again.
    void ContentChanged();

private:
    void ApplyPos(float x, float y);
    void EndScroll();
    void OnTouchBegin(struct EventContext& ctx);
    void OnTouchMove(struct EventContext& ctx);
    void OnTouchEnd(struct EventContext& ctx);

    GComponent* owner_;
    float posX_ = 0, posY_ = 0;
    bool contentFixed_ = false;
    float contentW_ = 0, contentH_ = 0;
    std::shared_ptr<tween::Tween> tween_;
    bool pressed_ = false;
    bool dragging_ = false;
    engine::Vector2 pressLocal_;
    engine::Vector2 pressPos_;
};

}  // namespace vandra::ui
