/*
 * Holds an object's geometry, state and ties to others, and passes each change on. A position or
 * size setter stores the value, queues a redraw, lets the objects related to this one follow, and
 * only then fires its event. Relations are raw pointers kept on both ends (relations_ in the
 * follower, dependents_ in the target), so both ends must be unhooked before either object goes.
 * Events, relations and tweens run foreign code that may drop the object, which is why many steps
 * first take a strong or weak reference. The coordinate methods climb or descend the parent chain
 * with one shared pair of transforms.
 */
#include "ui/GObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Runtime.h"
#include "tween/TweenManager.h"
#include "ui/Controller.h"
#include "ui/GComponent.h"
#include "ui/Gear.h"

namespace vandra::ui {

// Grows with each construction and is not lowered by the destructor: a running total, not the
// number of objects alive.
uint64_t GObject::instancesCreated = 0;
// While this is null, Invalidate does nothing and leaves redrawQueued unset, so objects can be
// used with no display attached.
void (*DisplayHooks::invalidate)(void*, const GObject&) = nullptr;
void (*DisplayHooks::erase)(void*, const render::PixelRect&) = nullptr;
void* DisplayHooks::context = nullptr;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind; a value outside the enum gives "object".
const char* ObjectKindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Object: return "object";
        case ObjectKind::Component: return "component";
        case ObjectKind::Button: return "button";
        case ObjectKind::Label: return "label";
        case ObjectKind::TextField: return "text";
        case ObjectKind::RichTextField: return "richText";
        case ObjectKind::TextInput: return "input";
        case ObjectKind::ProgressBar: return "progressBar";
        case ObjectKind::Slider: return "slider";
        case ObjectKind::List: return "list";
        case ObjectKind::ComboBox: return "comboBox";
        case ObjectKind::Image: return "image";
        case ObjectKind::Loader: return "loader";
        case ObjectKind::Graph: return "graph";
        case ObjectKind::Root: return "root";
    }
    return "object";
}

GObject::GObject() { ++instancesCreated; }

GObject::~GObject() { DropRelationsAndDependents(); }

// Calls the hook once until redrawQueued is reset: three setters in a row on a staged object make
// one request. Off stage the flag stays unset, so it cannot block the first request after the
// object is staged.
void GObject::Invalidate() const {
    if (!onStage_ || redrawQueued || !DisplayHooks::invalidate) return;
    redrawQueued = true;
    DisplayHooks::invalidate(DisplayHooks::context, *this);
}

void GObject::SetXY(float x, float y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    Invalidate();
    // Followers move before the event, so a listener already sees them in their new places.
    RelationTargetChanged();
    if (HasListeners(EventType::PositionChanged)) {
        EventContext ctx;
        ctx.sender = ctx.initiator = this;
        // Keeps the object alive if a listener drops the last reference. Unlike shared_from_this,
        // this gives null instead of throwing when no shared_ptr owns the object.
        auto hold = weak_from_this().lock();
        DispatchEvent(EventType::PositionChanged, ctx);
    }
}

void GObject::SetSize(float w, float h) {
    // Clamped before the comparison, so a width of -5 given to an object already 0 wide counts as
    // no change and fires nothing.
    w = std::max(0.f, w);
    h = std::max(0.f, h);
    if (w == width_ && h == height_) return;
    float dw = w - width_, dh = h - height_;
    width_ = w;
    height_ = h;
    Invalidate();
    RelationTargetChanged();
    // After the followers, so a kind that lays out its parts sees them at their new size.
    OnSizeChanged(dw, dh);
    if (HasListeners(EventType::SizeChanged)) {
        EventContext ctx;
        ctx.sender = ctx.initiator = this;
        auto hold = weak_from_this().lock();
        DispatchEvent(EventType::SizeChanged, ctx);
    }
}

void GObject::SetScale(float sx, float sy) {
    if (sx == scaleX_ && sy == scaleY_) return;
    scaleX_ = sx;
    scaleY_ = sy;
    Invalidate();
}

void GObject::SetRotation(float degrees) {
    if (degrees == rotation_) return;
    rotation_ = degrees;
    Invalidate();
}

void GObject::SetPivot(float px, float py) {
    pivot_ = {px, py};
    Invalidate();
}

void GObject::SetAlpha(float a) {
    // Clamped before the comparison: 1.5 on an opaque object is no change.
    a = std::clamp(a, 0.f, 1.f);
    if (a == alpha_) return;
    alpha_ = a;
    Invalidate();
}

void GObject::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Invalidate();
    // Told after visible_ has changed, so the parent reads the new state when it asks the child.
    if (parent_) parent_->ChildStateChanged(this);
}

void GObject::SetGrayed(bool g) {
    if (g == grayed_) return;
    grayed_ = g;
    Invalidate();
}

void GObject::SetSortingOrder(int order) {
    if (order == sortingOrder_) return;
    sortingOrder_ = order;
    if (parent_) parent_->ChildSortingChanged(this);
    Invalidate();
}

// Looks at this object alone, not at its parents. With a gear controller, the selected page must
// be among gearPages_: for pages 0 and 2, page 1 hides the object, and an empty list hides it on
// every page.
bool GObject::IsShown() const {
    if (!visible_) return false;
    if (gearController_ &&
        std::find(gearPages_.begin(), gearPages_.end(), gearController_->selectedIndex()) == gearPages_.end())
        return false;
    return true;
}

void GObject::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    Invalidate();
}

void GObject::SetIcon(const std::string& icon) {
    if (icon == icon_) return;
    icon_ = icon;
    Invalidate();
}

void GObject::RemoveFromParent() {
    if (parent_) parent_->RemoveChild(this);
}

void GObject::Dispose() {
    if (disposed_) return;
    // Set before anything else, so a listener or parent that calls Dispose again during the steps
    // below returns at once.
    disposed_ = true;
    auto hold = weak_from_this().lock();  // the parent's reference may be the last one
    RemoveFromParent();
    if (auto* rt = engine::Runtime::Current()) tween::TweenManager::Of(*rt).Kill(TweenTarget(), false);
    DropRelationsAndDependents();
    gearController_ = nullptr;
    // Taken out of the member first, so whatever Cancel sets off finds gears_ already empty and
    // cannot disturb this loop.
    auto gears = std::move(gears_);
    for (auto& g : gears) g->Cancel();
    // Last, so listeners can still hear events fired by the steps above.
    RemoveAllListeners();
}

// Built from the inside out, leaving out the root: "ok" in "panel" on the root gives "panel/ok".
// An object with no parent gives just its name.
std::string GObject::Path() const {
    std::string path = name_;
    for (const GComponent* p = parent_; p && p->kind() != ObjectKind::Root; p = p->parent())
        path = p->name() + "/" + path;
    return path;
}

void GObject::SetParentInternal(GComponent* parent) {
    if (parent_ != parent && gearController_ && gearController_->parent() != parent) {
        // The controller belongs to the old parent: its pages mean nothing elsewhere.
        gearController_ = nullptr;
        gearPages_.clear();
    }
    // Gears follow the same rule as the display gear above: those driven by a controller of the
    // new parent stay, the others are cancelled and erased. parent_ is assigned afterwards, so
    // Cancel still runs under the old parent.
    if (parent_ != parent)
        std::erase_if(gears_, [&](const std::shared_ptr<Gear>& g) {
            if (g->controller()->parent() == parent) return false;
            g->Cancel();
            return true;
        });
    parent_ = parent;
}

void GObject::SetOnStage(bool onStage) {
    if (onStage == onStage_) return;
    onStage_ = onStage;
    if (!onStage) screenBounds = {};  // what it covered was erased by whoever took it off
    EventType type = onStage ? EventType::AddedToStage : EventType::RemovedFromStage;
    if (HasListeners(type)) {
        EventContext ctx;
        ctx.sender = ctx.initiator = this;
        DispatchEvent(type, ctx);
    }
}

// --- relations ---

bool RelationTypeByName(std::string_view name, RelationType* type) {
    // The match is exact and case-sensitive; for an unknown name *type is left untouched.
    static const std::pair<std::string_view, RelationType> names[] = {
        {"width", RelationType::Width},
        {"height", RelationType::Height},
        {"size", RelationType::Size},
        {"left-left", RelationType::LeftLeft},
        {"left-center", RelationType::LeftCenter},
        {"left-right", RelationType::LeftRight},
        {"center-left", RelationType::CenterLeft},
        {"center-center", RelationType::CenterCenter},
        {"center-right", RelationType::CenterRight},
        {"right-left", RelationType::RightLeft},
        {"right-center", RelationType::RightCenter},
        {"right-right", RelationType::RightRight},
        {"top-top", RelationType::TopTop},
        {"top-middle", RelationType::TopMiddle},
        {"top-bottom", RelationType::TopBottom},
        {"middle-top", RelationType::MiddleTop},
        {"middle-middle", RelationType::MiddleMiddle},
        {"middle-bottom", RelationType::MiddleBottom},
        {"bottom-top", RelationType::BottomTop},
        {"bottom-middle", RelationType::BottomMiddle},
        {"bottom-bottom", RelationType::BottomBottom},
    };
    for (auto& [n, t] : names)
        if (n == name) {
            *type = t;
            return true;
        }
    return false;
}

void GObject::AddRelation(GObject* target, RelationType type) {
    if (!target || target == this) return;
    for (auto& r : relations_)
        if (r.target == target && r.type == type) return;
    // The target's present rectangle is the baseline that later moves are measured from, so adding
    // a relation moves nothing by itself.
    relations_.push_back({target, type, RectOf(*target)});
    // Listed once however many relation types tie the pair, because one ApplyRelations call
    // handles them all.
    if (std::find(target->dependents_.begin(), target->dependents_.end(), this) == target->dependents_.end())
        target->dependents_.push_back(this);
}

// Null removes nothing, since AddRelation never stores a null target.
void GObject::RemoveRelations(GObject* target) {
    std::erase_if(relations_, [&](const Relation& r) { return r.target == target; });
    if (target) std::erase(target->dependents_, this);
}

bool GObject::HasRelation(const GObject* target) const {
    return std::any_of(relations_.begin(), relations_.end(), [&](const Relation& r) { return r.target == target; });
}

// A child's coordinates lie inside its parent, so the parent answers with its own RelationRect;
// its x and y belong to the space outside it.
engine::Rect GObject::RectOf(const GObject& target) const {
    if (&target == parent_) return target.RelationRect();
    return {target.x(), target.y(), target.width(), target.height()};
}

void GObject::RelationTargetChanged() {
    if (dependents_.empty()) return;
    // A copy: a follower may drop its relation while it resolves.
    std::vector<GObject*> followers = dependents_;
    // An earlier follower may have caused this one to be removed or destroyed. Only a pointer
    // still listed in dependents_ may be used; the search compares addresses without touching the
    // object.
    for (GObject* f : followers)
        if (std::find(dependents_.begin(), dependents_.end(), f) != dependents_.end()) f->ApplyRelations(this);
}

namespace {
// Where side `s` (0: left/top, 1: center/middle, 2: right/bottom) of a span lies.
float Side(float start, float length, int s) { return start + length * 0.5f * s; }

struct SideRule {
    bool horizontal;
    int own;     // the side of the follower
    int target;  // the side of the target it keeps its distance to
};
// Depends on the enumerators' order: from LeftLeft on, nine horizontal then nine vertical, grouped
// by follower side and then target side. Offset 5 gives own 1, target 2 (center to right); offset
// 16 becomes 7 on the vertical axis, own 2, target 1 (bottom to middle). Reordering the enum
// breaks this.
SideRule RuleOf(RelationType t) {
    int i = static_cast<int>(t) - static_cast<int>(RelationType::LeftLeft);
    bool horizontal = i < 9;
    if (!horizontal) i -= 9;
    return {horizontal, i / 3, i % 3};
}
}  // namespace

void GObject::ApplyRelations(GObject* target) {
    // A follower moved by its own relations may move its target back (relations in a loop):
    // that second round only takes note of where the target now is.
    if (resolving_) {
        for (auto& r : relations_)
            if (r.target == target) r.seen = RectOf(*target);
        return;
    }
    resolving_ = true;
    engine::Rect now = RectOf(*target);
    float w = width_, h = height_;
    // How far each side of the target moved, per axis: [follower side] = target side's move.
    float move[2][3] = {};
    // Kept apart from the distances because a tied side that moved by 0 still counts. With left
    // and right both tied and the target widening from 200 to 250 in place, left moves 0 and right
    // 50: the follower grows by 50. Judged by distance alone, it would slide by 50 instead.
    bool moves[2][3] = {};
    for (auto& r : relations_) {
        if (r.target != target) continue;
        const engine::Rect& was = r.seen;
        switch (r.type) {
            case RelationType::Width: w += now.width - was.width; break;
            case RelationType::Height: h += now.height - was.height; break;
            case RelationType::Size:
                w += now.width - was.width;
                h += now.height - was.height;
                break;
            default: {
                SideRule rule = RuleOf(r.type);
                int axis = rule.horizontal ? 0 : 1;
                float before =
                    rule.horizontal ? Side(was.x, was.width, rule.target) : Side(was.y, was.height, rule.target);
                float after =
                    rule.horizontal ? Side(now.x, now.width, rule.target) : Side(now.y, now.height, rule.target);
                // Assigned, not added: if two relations tie the same follower side to this target,
                // the later one in the list decides. Width and height changes above do add up.
                move[axis][rule.own] = after - before;
                moves[axis][rule.own] = true;
                break;
            }
        }
        // Must come after the reads above, because `was` refers to this very field.
        r.seen = now;
    }
    GObjectPtr hold = weak_from_this().lock();  // a listener of the changes below may let it go
    // The growth that is left after clamping: a width of 30 that would become -20 gives -30, not
    // -50, so the position sums below use the real change.
    float dw = std::max(0.f, w) - width_, dh = std::max(0.f, h) - height_;
    // Per axis: the new start and length from the sides that follow.
    float pos[2] = {x_, y_}, len[2] = {width_ + dw, height_ + dh}, grow[2] = {dw, dh};
    // Both outer sides tied set start and length, and a tied center is then ignored. One side tied
    // keeps the length and takes the growth out of the start. If the target's side moves 10 and
    // the follower grows by 4, a tied right side moves the start by 6 and a tied center by 8, so
    // that side or center itself moves exactly 10.
    for (int axis = 0; axis < 2; ++axis) {
        if (moves[axis][0] && moves[axis][2]) {
            pos[axis] += move[axis][0];
            len[axis] += move[axis][2] - move[axis][0];
        } else if (moves[axis][0]) {
            pos[axis] += move[axis][0];
        } else if (moves[axis][2]) {
            pos[axis] += move[axis][2] - grow[axis];
        } else if (moves[axis][1]) {
            pos[axis] += move[axis][1] - grow[axis] / 2;
        }
    }
    SetSize(len[0], len[1]);
    SetXY(pos[0], pos[1]);
    // Cleared only after both setters, since either can set off a chain that comes back here.
    // `hold` keeps the object valid for this write.
    resolving_ = false;
}

// Unhooks both directions, so no other object keeps a pointer to this one. Runs from Dispose and
// again from the destructor, which covers objects destroyed without Dispose; a second run finds
// both lists empty.
void GObject::DropRelationsAndDependents() {
    for (auto& r : relations_) std::erase(r.target->dependents_, this);
    relations_.clear();
    for (GObject* d : dependents_) std::erase_if(d->relations_, [&](const Relation& r) { return r.target == this; });
    dependents_.clear();
}

// A null controller takes the gear off, leaving visibility to visible_ alone.
void GObject::SetGearDisplay(Controller* controller, std::vector<int> pages) {
    gearController_ = controller;
    gearPages_ = std::move(pages);
    Invalidate();
}

// Holds one gear per pair of type and controller. A second call cancels the old gear and puts a
// fresh one in its slot, so references to the old one must not be kept. The returned gear is owned
// by gears_.
Gear& GObject::AddGear(GearType type, Controller* controller) {
    auto gear = std::make_shared<Gear>(this, type, controller);
    for (auto& g : gears_)
        if (g->type() == type && g->controller() == controller) {
            g->Cancel();
            g = gear;
            return *gear;
        }
    gears_.push_back(gear);
    return *gear;
}

// A null controller matches any, giving the first gear of that type in the order they were added.
Gear* GObject::GetGear(GearType type, Controller* controller) const {
    for (auto& g : gears_)
        if (g->type() == type && (!controller || g->controller() == controller)) return g.get();
    return nullptr;
}

void GObject::ApplyGears(Controller* controller, bool animate) {
    auto gears = gears_;  // a setter's listener may change them
    for (auto& g : gears)
        if (g->controller() == controller) g->Apply(animate);
}

// --- coordinates ---

namespace {
// From this object's local space into its parent's space.
engine::Vector2 ToParent(const GObject& o, engine::Vector2 p) {
    // The pivot is a fraction of the size and stays fixed while scale, then rotation, act around
    // it. For a 100 by 40 object at (10, 20) with pivot (0.5, 0.5) and scale 2, local (0, 0) lies
    // (-50, -20) from the pivot, scales to (-100, -40) and lands at (-40, 0).
    float px = o.pivot().x * o.width(), py = o.pivot().y * o.height();
    float lx = (p.x - px) * o.scaleX(), ly = (p.y - py) * o.scaleY();
    if (o.rotation() != 0) {
        double r = o.rotation() * std::numbers::pi / 180.0;
        float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
        float rx = lx * c - ly * s, ry = lx * s + ly * c;
        lx = rx;
        ly = ry;
    }
    return {o.x() + px + lx, o.y() + py + ly};
}
engine::Vector2 FromParent(const GObject& o, engine::Vector2 p) {
    // Undoes ToParent in reverse order: position, then rotation, then scale.
    float px = o.pivot().x * o.width(), py = o.pivot().y * o.height();
    float lx = p.x - o.x() - px, ly = p.y - o.y() - py;
    if (o.rotation() != 0) {
        double r = -o.rotation() * std::numbers::pi / 180.0;
        float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
        float rx = lx * c - ly * s, ry = lx * s + ly * c;
        lx = rx;
        ly = ry;
    }
    // A scale of 0 cannot be undone, so that axis falls back to the pivot instead of dividing by
    // zero.
    lx = o.scaleX() != 0 ? lx / o.scaleX() : 0;
    ly = o.scaleY() != 0 ? ly / o.scaleY() : 0;
    return {lx + px, ly + py};
}
}  // namespace

engine::Vector2 GObject::LocalToRoot(engine::Vector2 p) const {
    const GObject* o = this;
    while (o && o->kind() != ObjectKind::Root) {
        p = ToParent(*o, p);
        const GComponent* parent = o->parent();
        if (!parent) break;
        // The parent's shift of its children is added once the point is in the parent's space. The
        // root's shift counts too, though its own position and scale do not.
        engine::Vector2 off = parent->childOffset();
        p.x += off.x;
        p.y += off.y;
        o = parent;
    }
    return p;
}

engine::Vector2 GObject::RootToLocal(engine::Vector2 p) const {
    std::vector<const GObject*> chain;
    for (const GObject* o = this; o && o->kind() != ObjectKind::Root; o = o->parent()) chain.push_back(o);
    // Goes from the outermost object inward, taking off each parent's shift before the child's
    // transform: the mirror image of LocalToRoot.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const GObject* o = *it;
        if (const GComponent* parent = o->parent()) {
            engine::Vector2 off = parent->childOffset();
            p.x -= off.x;
            p.y -= off.y;
        }
        p = FromParent(*o, p);
    }
    return p;
}

engine::Vector2 GObject::ParentToLocal(engine::Vector2 p) const { return FromParent(*this, p); }
engine::Vector2 GObject::LocalToParent(engine::Vector2 p) const { return ToParent(*this, p); }

// The right and bottom edges are outside: a width of 100 takes 0 up to but not including 100, so
// neighbours do not share an edge and an empty object is never hit.
bool GObject::HitTestLocal(engine::Vector2 p) const { return p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_; }

bool GObject::BubbleEvent(EventType type, EventContext& context) {
    context.initiator = this;
    // Hold every object of the chain: a listener may dispose any of them.
    std::vector<GObjectPtr> chain;
    for (GObject* o = this; o; o = o->parent_)
        if (auto p = o->weak_from_this().lock()) chain.push_back(std::move(p));
    // The route was fixed above, so reparenting by a listener does not change it. The climb ends
    // at an ancestor that has been disposed, or when DispatchEvent returns true; the starting
    // object is tried even if disposed.
    for (auto& o : chain) {
        if (o->disposed_ && o.get() != this) break;
        context.sender = o.get();
        if (o->DispatchEvent(type, context)) return true;
    }
    return false;
}

// --- tweens ---

tween::TweenTag GObject::TweenTarget() const { return tween::TweenTag::Object(this); }

namespace {
// The tween holds only a weak reference, so it does not keep the object alive; once the object is
// gone, the setter does nothing. Returns null when there is no current Runtime, so callers must
// check.
template <class T, class Get, class Set>
std::shared_ptr<tween::Tween> StartTween(GObject* self, Get get, Set set, T end, double duration) {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) return nullptr;
    GObjectRef weak = self->weak_from_this();
    auto t = tween::TweenManager::Of(*rt).To<T>(
        [weak, get]() -> T {
            if (auto o = weak.lock()) return get(*o);
            return T{};
        },
        [weak, set](const T& v) {
            if (auto o = weak.lock()) set(*o, v);
        },
        end, duration);
    // The same tag Dispose passes to Kill; without it a disposed object's tweens would not be
    // found.
    t->SetTarget(self->TweenTarget());
    return t;
}
}  // namespace

std::shared_ptr<tween::Tween> GObject::TweenMove(engine::Vector2 end, double d) {
    return StartTween<engine::Vector2>(
        this, [](GObject& o) { return o.xy(); }, [](GObject& o, const engine::Vector2& v) { o.SetXY(v.x, v.y); }, end,
        d);
}
std::shared_ptr<tween::Tween> GObject::TweenMoveX(float end, double d) {
    return StartTween<float>(
        this, [](GObject& o) { return o.x(); }, [](GObject& o, const float& v) { o.SetX(v); }, end, d);
}
std::shared_ptr<tween::Tween> GObject::TweenMoveY(float end, double d) {
    return StartTween<float>(
        this, [](GObject& o) { return o.y(); }, [](GObject& o, const float& v) { o.SetY(v); }, end, d);
}
std::shared_ptr<tween::Tween> GObject::TweenScale(engine::Vector2 end, double d) {
    return StartTween<engine::Vector2>(
        this,
        [](GObject& o) {
            return engine::Vector2{o.scaleX(), o.scaleY()};
        },
        [](GObject& o, const engine::Vector2& v) { o.SetScale(v.x, v.y); }, end, d);
}
// Reads the other axis afresh at each step, so it can run beside TweenScaleY without undoing its
// progress.
std::shared_ptr<tween::Tween> GObject::TweenScaleX(float end, double d) {
    return StartTween<float>(
        this, [](GObject& o) { return o.scaleX(); }, [](GObject& o, const float& v) { o.SetScale(v, o.scaleY()); }, end,
        d);
}
std::shared_ptr<tween::Tween> GObject::TweenScaleY(float end, double d) {
    return StartTween<float>(
        this, [](GObject& o) { return o.scaleY(); }, [](GObject& o, const float& v) { o.SetScale(o.scaleX(), v); }, end,
        d);
}
// Steps go through SetSize, so followers, layout and SizeChanged listeners run each time the size
// changes, not just at the end.
std::shared_ptr<tween::Tween> GObject::TweenResize(engine::Vector2 end, double d) {
    return StartTween<engine::Vector2>(
        this,
        [](GObject& o) {
            return engine::Vector2{o.width(), o.height()};
        },
        [](GObject& o, const engine::Vector2& v) { o.SetSize(v.x, v.y); }, end, d);
}
// SetAlpha clamps the steps, so an end above 1 reaches full opacity before the duration is over.
std::shared_ptr<tween::Tween> GObject::TweenFade(float end, double d) {
    return StartTween<float>(
        this, [](GObject& o) { return o.alpha(); }, [](GObject& o, const float& v) { o.SetAlpha(v); }, end, d);
}
// Angles are plain numbers and are not wrapped: from 350 to 10 the object turns back through 340
// degrees rather than on through 20.
std::shared_ptr<tween::Tween> GObject::TweenRotate(float end, double d) {
    return StartTween<float>(
        this, [](GObject& o) { return o.rotation(); }, [](GObject& o, const float& v) { o.SetRotation(v); }, end, d);
}

}  // namespace vandra::ui
