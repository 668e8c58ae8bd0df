#pragma once
// Scrolls a component's children inside its rectangle: positions, pages (page mode), the
// view and content sizes, animated scrolling, dragging with the pointer, the mouse wheel, and
// the scroll and scroll-end events (dispatched on the pane, with the component as sender).
//
// How it feels: a drag that ends while the pointer still moves hands its speed (taken from the
// moves of the last tenth of a second) to a glide that slows down by `deceleration` units per
// second every second of game time, so where it stops depends on the speed alone, never on the
// frame rate. Past an edge the content follows the pointer with growing resistance and springs
// back on release (`bounceBack`); a glide that reaches an edge runs on a little past it and
// springs back too. Page mode snaps to the page the speed points at. Scroll end fires once,
// when the content comes to rest.
//
// Scroll bars are components of a package with a child "grip" (and optionally "bar", the track
// the grip runs in; the whole bar otherwise). They float over the content at the right edge
// (vertical) or the bottom edge (horizontal), are drawn above the children and take no touches;
// they show while the content moves (and half a second after) or always, and never when all the
// content fits in the view.
#include <deque>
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
enum class ScrollBarDisplay { Scrolling, Always };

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
    // A drag released while moving glides on, slowing by `deceleration` units per second each
    // second.
    bool inertia = true;
    float deceleration = 2000;
    // Elastic edges: the content may be pulled past them and springs back in bounceDuration.
    bool bounceBack = true;
    double bounceDuration = 0.3;
    // Units one notch of the mouse wheel scrolls (a page in page mode).
    float wheelStep = 60;
    ScrollBarDisplay scrollBarDisplay = ScrollBarDisplay::Scrolling;

    // The shown position: past the edges (below 0, above the maximum) while pulled or bouncing.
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
    // Dragged, gliding, bouncing or in an animated scroll.
    bool isMoving() const;
    // The glide's speed now (units per second, signed like the position), zero when none.
    engine::Vector2 velocity() const;
    // Stops an animated scroll or a glide where it is.
    void Stop();
    // The content changed size: positions are clamped again (not while the pane moves).
    void ContentChanged();
    // Moves the content by (dx, dy) under everything that moves it now (a drag, a glide), with
    // no events: content above the view that changed size keeps what shows in place.
    void ShiftContent(float dx, float dy);

    // One mouse wheel movement in notches (SDL's sense: dy > 0 is away from the user, towards
    // the top). False when the pane cannot move that way (the wheel goes on to the panes around).
    bool Wheel(float dx, float dy);

    // Scroll bars (components with a child "grip"); null takes one away.
    void SetVtScrollBar(std::shared_ptr<GObject> bar);
    void SetHzScrollBar(std::shared_ptr<GObject> bar);
    GComponent* vtScrollBar() const;
    GComponent* hzScrollBar() const;

    // Runs the glide, the bounce and the scroll bars' hiding for the game time `now` (the
    // runtime calls it each frame while there is something to run); false once nothing is left.
    bool Advance(double now);
    // Gives the scroll bars away (the owner is disposed).
    void Dispose();

private:
    // One axis of a glide: it slows to rest, may run past an edge and then springs back there.
    struct Axis {
        enum Phase { Rest, Glide, Over, Bounce } phase = Rest;
        double t0 = 0;  // game time the phase began
        double p0 = 0;  // position then
        double v0 = 0;  // speed then (signed)
        double a = 0;   // deceleration (positive)
    };
    bool Vertical() const { return scrollType != ScrollType::Horizontal; }
    bool Horizontal() const { return scrollType != ScrollType::Vertical; }
    void MoveTo(float x, float y);
    void AnimateTo(float x, float y, double duration);
    void EndScroll();
    void OnTouchBegin(struct EventContext& ctx);
    void OnTouchMove(struct EventContext& ctx);
    void OnTouchEnd(struct EventContext& ctx);
    void Release();
    engine::Vector2 ReleaseVelocity(double now) const;
    void StartAxis(Axis& axis, float pos, float speed, double now);
    // Where the axis is at `now`; moves it through its phases. `max`: the axis's maximum,
    // `view`: the view's length along it.
    float AdvanceAxis(Axis& axis, float pos, float max, float view, double now);
    void StartTicking();
    void UpdateBars();
    void ShowBars(bool on);
    double Now() const;

    GComponent* owner_;
    float posX_ = 0, posY_ = 0;
    bool contentFixed_ = false;
    float contentW_ = 0, contentH_ = 0;
    std::shared_ptr<tween::Tween> tween_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool stoppedByPress_ = false;  // the press held content that was moving
    engine::Vector2 pressLocal_;
    engine::Vector2 pressPos_;  // the position the drag started from, without the edges' resistance
    struct Sample {
        double t;
        engine::Vector2 p;
    };
    std::deque<Sample> samples_;
    Axis ax_, ay_;
    std::shared_ptr<GObject> vtBar_, hzBar_;
    float vtGripMin_ = 0, hzGripMin_ = 0;
    bool barsOn_ = false;
    double barsOffAt_ = -1;  // game time the bars hide after the content came to rest
    bool ticking_ = false;
};

}  // namespace vandra::ui
