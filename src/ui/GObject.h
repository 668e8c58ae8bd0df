#pragma once
// The base of every UI object: geometry, look, name, text and icon, relations to the size of
// another object (normally the parent or the root), per-page visibility by a controller,
// events and property tweens.
//
// Objects are shared: a component owns its children, the root owns the views shown on it.
// Code outside the toolkit keeps GObjectRef (a weak reference): once an object is disposed
// the reference no longer locks, so it never points at a freed object.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "render/PixelRect.h"
#include "tween/Tween.h"
#include "ui/EventDispatcher.h"

namespace vandra::ui {

class GComponent;
class GObject;
class Controller;
class Gear;
enum class GearType;
using GObjectPtr = std::shared_ptr<GObject>;
using GObjectRef = std::weak_ptr<GObject>;

enum class ObjectKind {
    Object,
    Component,
    Button,
    Label,
    TextField,
    RichTextField,
    TextInput,
    ProgressBar,
    Slider,
    List,
    ComboBox,
    Image,
    Loader,
    Graph,
    Root,
};
const char* ObjectKindName(ObjectKind kind);

// How an object follows its relation target (its parent or a sibling). Size relations take
// the same change in width, height or both. Side relations keep one side of the object
// (first word) at the same distance from one side of the target (second word): left, center
// and right across, top, middle and bottom down. With a left and a right relation to the same
// target both sides follow, so the object stretches.
enum class RelationType {
    Width,
    Height,
    Size,
    LeftLeft,
    LeftCenter,
    LeftRight,
    CenterLeft,
    CenterCenter,
    CenterRight,
    RightLeft,
    RightCenter,
    RightRight,
    TopTop,
    TopMiddle,
    TopBottom,
    MiddleTop,
    MiddleMiddle,
    MiddleBottom,
    BottomTop,
    BottomMiddle,
    BottomBottom,
};
// "left-right", "width", ... (the names packages use); false for an unknown name.
bool RelationTypeByName(std::string_view name, RelationType* type);

class GObject : public EventDispatcher, public std::enable_shared_from_this<GObject> {
public:
    GObject();
    ~GObject() override;

    // Every UI object ever made in this process (benchmarks count recycling with it).
    static uint64_t instancesCreated;

    virtual ObjectKind kind() const { return ObjectKind::Object; }
    bool IsKind(ObjectKind k) const { return kind() == k; }

    // Identity.
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The package item this object was made from ("ui://Package/Item"), if any.
    std::string resourceURL;

    // Geometry, in the parent's units (design pixels).
    float x() const { return x_; }
    float y() const { return y_; }
    engine::Vector2 xy() const { return {x_, y_}; }
    void SetX(float v) { SetXY(v, y_); }
    void SetY(float v) { SetXY(x_, v); }
    void SetXY(float x, float y);
    float z() const { return z_; }
    void SetZ(float z) { z_ = z; }
    float width() const { return width_; }
    float height() const { return height_; }
    void SetWidth(float w) { SetSize(w, height_); }
    void SetHeight(float h) { SetSize(width_, h); }
    virtual void SetSize(float w, float h);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void SetScale(float sx, float sy);
    float rotation() const { return rotation_; }  // degrees, clockwise
    void SetRotation(float degrees);
    // The point (0..1 of the size) that scale and rotation turn around.
    engine::Vector2 pivot() const { return pivot_; }
    void SetPivot(float px, float py);

    // Look.
    float alpha() const { return alpha_; }
    void SetAlpha(float a);
    bool visible() const { return visible_; }
    void SetVisible(bool v);
    bool grayed() const { return grayed_; }
    virtual void SetGrayed(bool g);
    bool touchable() const { return touchable_; }
    void SetTouchable(bool t) { touchable_ = t; }
    // Enabled: not grayed and touchable. Disabling grays the object and lets touches pass it
    // (a disabled button fires no click); grayed alone is only a look.
    bool enabled() const { return !grayed_ && touchable_; }
    void SetEnabled(bool e) {
        SetGrayed(!e);
        SetTouchable(e);
    }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order);
    bool draggable() const { return draggable_; }
    void SetDraggable(bool d) { draggable_ = d; }
    // Visible and allowed by its controller page (what is drawn and hit).
    bool IsShown() const;

    // Text and icon: what a kind shows as its text (a title, a label's text) and icon address.
    virtual std::string text() const { return text_; }
    virtual void SetText(const std::string& text);
    virtual std::string icon() const { return icon_; }
    virtual void SetIcon(const std::string& icon);
    // Tint or text colour of the kinds that have one (images, loaders, texts, graphs).
    virtual engine::Color color() const { return {1, 1, 1, 1}; }
    virtual void SetColor(const engine::Color&) {}

    // Tree.
    GComponent* parent() const { return parent_; }
    bool onStage() const { return onStage_; }
    void RemoveFromParent();
    // Takes the object out of the tree and releases its listeners, relations and tweens.
    virtual void Dispose();
    bool isDisposed() const { return disposed_; }
    // The object's path of names from the root ("View/n4/n8").
    std::string Path() const;

    // Relations, resolved whenever the target moves or changes size (a parent's position does
    // not matter to its children). The distances kept are those when the relation is added.
    void AddRelation(GObject* target, RelationType type);
    void RemoveRelations(GObject* target);
    bool HasRelation(const GObject* target) const;

    // Per-page visibility: shown only while `controller` has one of `pages` selected.
    void SetGearDisplay(Controller* controller, std::vector<int> pages);
    Controller* gearController() const { return gearController_; }
    // Properties set by the pages of a controller of the parent (ui/Gear.h): one gear per
    // controller and type; adding one again replaces it. The gear starts at the object's
    // current value for the pages it gives none.
    Gear& AddGear(GearType type, Controller* controller);
    Gear* GetGear(GearType type, Controller* controller = nullptr) const;
    // Sets what the gears of `controller` give for its page (tweened where they tween).
    void ApplyGears(Controller* controller, bool animate);

    // Coordinates: local (this object's own, origin top-left) to and from the root's.
    engine::Vector2 LocalToRoot(engine::Vector2 p) const;
    engine::Vector2 RootToLocal(engine::Vector2 p) const;
    // A point of the parent's child space (before the parent's scrolling) into local space.
    engine::Vector2 ParentToLocal(engine::Vector2 p) const;
    engine::Vector2 LocalToParent(engine::Vector2 p) const;
    // Local point inside this object's own rectangle.
    virtual bool HitTestLocal(engine::Vector2 p) const;

    // Property tweens on the runtime's tween manager, tagged with this object as target.
    std::shared_ptr<tween::Tween> TweenMove(engine::Vector2 end, double duration);
    std::shared_ptr<tween::Tween> TweenMoveX(float end, double duration);
    std::shared_ptr<tween::Tween> TweenMoveY(float end, double duration);
    std::shared_ptr<tween::Tween> TweenScale(engine::Vector2 end, double duration);
    std::shared_ptr<tween::Tween> TweenScaleX(float end, double duration);
    std::shared_ptr<tween::Tween> TweenScaleY(float end, double duration);
    std::shared_ptr<tween::Tween> TweenResize(engine::Vector2 end, double duration);
    std::shared_ptr<tween::Tween> TweenFade(float end, double duration);
    std::shared_ptr<tween::Tween> TweenRotate(float end, double duration);
    // The tag the tweens above carry.
    tween::TweenTag TweenTarget() const;

    // Redrawing. Call Invalidate() after anything changes how this object or its children
    // look or where they show (a setter, a kind's own state); after the change is enough, and
    // calling it more than once in a frame costs nothing more. Before the next frame is drawn,
    // the painter repaints the area the object and its children covered when last drawn
    // (screenBounds) and the area they cover now (after transforms, scrolling and clipping
    // containers), and leaves the rest of the screen as it was. Adding, removing and reordering
    // children, scrolling, controller pages, relations and the setters here already do it.
    // A kind that draws outside its own rectangle {0, 0, width, height} says how far in
    // UIPainter (ContentBounds, next to the code that draws it); content that changes by itself
    // every frame is registered with GRoot::TrackLiveContent. Objects off stage are not drawn
    // and ignore this.
    void Invalidate() const;
    // Where this object and its children showed when last drawn, in screen pixels (kept by the
    // painter; empty when off stage or hidden).
    render::PixelRect screenBounds;

    // Bubbles an event from this object up through its parents until a listener stops it.
    // Returns true when propagation was stopped.
    bool BubbleEvent(EventType type, EventContext& context);

    // The index a list shows in this object (-1: not a list item).
    int itemIndex = -1;

    // Drawing-layer cache (text layouts and the like), owned by the object.
    std::shared_ptr<void> renderCache;

    // The rectangle the object's children relate to, in its own units: its own box (the root
    // gives its safe area).
    virtual engine::Rect RelationRect() const { return {0, 0, width_, height_}; }

protected:
    friend class GComponent;
    virtual void OnSizeChanged(float dw, float dh) {}
    // Tells the objects that follow this one to resolve their relations to it again.
    void RelationTargetChanged();
    virtual void SetOnStage(bool onStage);
    void SetParentInternal(GComponent* parent);

    std::string text_;
    std::string icon_;

private:
    struct Relation {
        GObject* target;
        RelationType type;
        engine::Rect seen;  // the target's rectangle when last resolved, in this object's parent's units
    };
    // The target's rectangle as this object sees it: the parent's relation rectangle, a
    // sibling's box.
    engine::Rect RectOf(const GObject& target) const;
    void ApplyRelations(GObject* target);
    bool resolving_ = false;
    void DropRelationsAndDependents();

    std::string name_;
    float x_ = 0, y_ = 0, z_ = 0;
    float width_ = 0, height_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    engine::Vector2 pivot_;
    float alpha_ = 1;
    bool visible_ = true;
    bool grayed_ = false;
    bool touchable_ = true;
    bool draggable_ = false;
    int sortingOrder_ = 0;
    bool onStage_ = false;
    bool disposed_ = false;
    GComponent* parent_ = nullptr;
    std::vector<Relation> relations_;   // what this object follows
    std::vector<GObject*> dependents_;  // who follows this object
    Controller* gearController_ = nullptr;
    std::vector<int> gearPages_;
    std::vector<std::shared_ptr<Gear>> gears_;

public:
    // Set while an invalidation waits for the painter (it is queued once).
    mutable bool redrawQueued = false;
};

// Hooks of the drawing layer: `invalidate` when an object on stage changed, `erase` with the
// screen area of an object that leaves the stage.
struct DisplayHooks {
    static void (*invalidate)(void* context, const GObject& object);
    static void (*erase)(void* context, const render::PixelRect& area);
    static void* context;
};

}  // namespace vandra::ui
