/*
 * Ties the UI tree to its runtime and routes input through it. A poller keeps the root at the
 * screen's size, attaches the painter once a frame buffer exists and redraws live content. A press
 * is hit tested and recorded under its touch id; its moves and release then go to the recorded
 * target and to the captor that claimed the touch, wherever the pointer is by then. Keys and text
 * go to the focused object. Listeners may dispose objects or end touches in the middle of a call,
 * so objects are remembered by weak reference and looked up again after events.
 */
#include "ui/GRoot.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "ui/GGraph.h"
#include "ui/GTextInput.h"
#include "ui/ScrollPane.h"
#include "ui/UIPainter.h"

namespace vandra::ui {

GRoot::GRoot() {
    SetName("GRoot");
    opaque = false;
    SetOnStage(true);
}

// The poller's callback captures this, so it has to be gone before the root is.
GRoot::~GRoot() {
    if (runtime_ && poller_) runtime_->RemovePoller(poller_);
    if (painting_) UIPainter::Detach();
}

GRoot& GRoot::Of(engine::Runtime& runtime) {
    bool created = false;
    GRoot& root = runtime.Singleton<GRoot>(&created);
    // Only a new root is attached; doing it on later calls would add another poller each time.
    if (created) root.Attach(runtime);
    return root;
}

GRoot& GRoot::inst() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) throw std::logic_error("the UI needs a runtime");
    return Of(*rt);
}

// Size and display are set up once at once, so the root is usable before the poller first runs.
void GRoot::Attach(engine::Runtime& runtime) {
    runtime_ = &runtime;
    FollowScreen();
    AttachDisplay();
    poller_ = runtime.AddPoller([this]() {
        FollowScreen();
        AttachDisplay();
        RefreshLiveContent();
    });
}

// The scan keeps an object from being listed twice. The list holds weak references and so does not
// keep its objects alive.
void GRoot::TrackLiveContent(GObject* object) {
    for (auto& r : live_)
        if (r.lock().get() == object) return;
    live_.push_back(object->weak_from_this());
}

// Only a graph with a native object, on stage and shown, is invalidated; entries whose object is
// gone are dropped first.
void GRoot::RefreshLiveContent() {
    std::erase_if(live_, [](const GObjectRef& r) { return r.expired(); });
    for (auto& r : live_) {
        GObjectPtr o = r.lock();
        auto* graph = dynamic_cast<GGraph*>(o.get());
        if (!graph || !graph->onStage() || !graph->nativeObject()) continue;
        bool shown = true;
        // A hidden ancestor hides the graph too, so the whole chain up to the root is checked.
        for (GObject* p = graph; p && shown; p = p->parent()) shown = p->IsShown();
        if (shown) graph->Invalidate();
    }
}

void GRoot::AttachDisplay() {
    // The tree draws into the runtime's frame buffer once there is one (a window, screenshots).
    if (painting_ || !runtime_) return;
    if (render::FrameBuffer* fb = render::FrameBuffer::Find(*runtime_)) {
        UIPainter::Attach(*runtime_, *fb);
        painting_ = true;
    }
}

// Divides the screen's pixels by the scale: 1920 pixels at scale 1.5 make 1280 units. A scale of 0
// gives 0 instead of a division by zero.
void GRoot::FollowScreen() {
    if (!runtime_) return;
    const engine::Screen& screen = runtime_->GetScreen();
    float w = scale.x != 0 ? screen.width / scale.x : 0;
    float h = scale.y != 0 ? screen.height / scale.y : 0;
    float safe[4] = {scale.x != 0 ? screen.safeLeft / scale.x : 0, scale.y != 0 ? screen.safeTop / scale.y : 0,
                     scale.x != 0 ? screen.safeRight / scale.x : 0, scale.y != 0 ? screen.safeBottom / scale.y : 0};
    bool insetsChanged = !std::equal(std::begin(safe), std::end(safe), std::begin(safe_));
    // Stored before the size is set, because RelationRect reads these insets when relations
    // resolve against the root.
    std::copy(std::begin(safe), std::end(safe), std::begin(safe_));
    // When only the insets moved, the size stays equal and SetSize is not called, so the relations
    // are notified directly.
    if (w != width() || h != height())
        SetSize(w, h);
    else if (insetsChanged)
        RelationTargetChanged();
}

void GRoot::ShowView(const GObjectPtr& view) {
    if (!view) return;
    AddChild(view);
    // The view is put on the safe area before its relations are added, so they start from a
    // placement that already fits.
    engine::Rect safe = RelationRect();
    view->SetXY(safe.x, safe.y);
    view->SetSize(safe.width, safe.height);
    view->AddRelation(this, RelationType::Size);
    view->AddRelation(this, RelationType::LeftLeft);
    view->AddRelation(this, RelationType::TopTop);
}

// Negative insets count as 0 and the size never drops below 0. With a width of 1280 and insets of
// 40 left and 20 right, the area starts at 40 and is 1220 wide.
engine::Rect GRoot::RelationRect() const {
    float l = std::max(0.f, safe_[0]), t = std::max(0.f, safe_[1]);
    float w = std::max(0.f, width() - l - std::max(0.f, safe_[2]));
    float h = std::max(0.f, height() - t - std::max(0.f, safe_[3]));
    return {l, t, w, h};
}

engine::Vector2 GRoot::ScreenToRoot(engine::Vector2 s) const {
    return {scale.x != 0 ? s.x / scale.x : 0, scale.y != 0 ? s.y / scale.y : 0};
}

engine::Vector2 GRoot::RootToScreen(engine::Vector2 p) const { return {p.x * scale.x, p.y * scale.y}; }

// --- hit testing ---

GObject* GRoot::HitTest(engine::Vector2 screen) {
    GObject* hit = HitTestIn(*this, ScreenToRoot(screen));
    return hit ? hit : this;
}

// p is in com's own units. Children are tried from last to first, since later ones are drawn on
// top, and a hidden or untouchable child takes its whole subtree out of the search. Null means
// that nothing inside com was hit; com itself is left to the caller.
GObject* GRoot::HitTestIn(GComponent& com, engine::Vector2 p) {
    engine::Vector2 off = com.childOffset();
    engine::Vector2 inChildren{p.x - off.x, p.y - off.y};
    const auto& kids = com.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        GObject* child = it->get();
        if (!child->IsShown() || !child->touchable()) continue;
        engine::Vector2 local = child->ParentToLocal(inChildren);
        if (auto* sub = dynamic_cast<GComponent*>(child)) {
            bool inside = sub->HitTestLocal(local);
            // Clipping hides whatever lies outside the component. Without it children may stick
            // out, so they are searched even when the point is outside.
            if (sub->clipChildren() && !inside) continue;
            if (GObject* hit = HitTestIn(*sub, local)) return hit;
            // A component that is not opaque lets the point through to the siblings beneath it.
            if (sub->opaque && inside) return sub;
        } else if (child->HitTestLocal(local)) {
            return child;
        }
    }
    return nullptr;
}

// --- pointer ---

EventContext GRoot::MakeContext(engine::Vector2 screen, int touchId, int button) const {
    EventContext ctx;
    ctx.inputEvent.position = screen;
    ctx.inputEvent.touchId = touchId;
    ctx.inputEvent.button = button;
    return ctx;
}

void GRoot::TouchBegin(engine::Vector2 screen, int touchId, int button) {
    GObject* target = HitTest(screen);
    // Keeps the target alive through the listeners called below, which may remove it from the
    // tree.
    GObjectPtr hold = target->weak_from_this().lock();
    Touch& t = touches_[touchId];
    t = Touch{};
    t.target = hold;
    t.downPos = ScreenToRoot(screen);
    t.button = button;

    EventContext stageCtx = MakeContext(screen, touchId, button);
    stageCtx.sender = this;
    stageCtx.initiator = target;
    // The stage's listeners run before the target's and may dispose it, hence the checks that
    // follow.
    stage_.DispatchEvent(EventType::TouchBegin, stageCtx);

    // A press on no object clears the focus.
    if (!target->isDisposed()) SetFocus(target == this ? nullptr : target);
    if (auto* input = dynamic_cast<GTextInput*>(target); input && !input->isDisposed() && button == 0)
        input->PlaceCaret(input->RootToLocal(t.downPos), false);
    if (!target->isDisposed()) {
        EventContext ctx = MakeContext(screen, touchId, button);
        target->BubbleEvent(EventType::TouchBegin, ctx);
    }
}

void GRoot::TouchMove(engine::Vector2 screen, int touchId) {
    auto it = touches_.find(touchId);
    // No press is recorded under this id, so the pointer is only hovering.
    if (it == touches_.end()) {
        Hover(screen);
        return;
    }
    GObjectPtr target = it->second.target.lock();
    // A disposed target hears nothing more, but a captor still gets the move.
    if (target && target->isDisposed()) target.reset();
    GObjectPtr captor = it->second.captor.lock();
    if (!target && !captor) return;
    DeliverTouch(EventType::TouchMove, target.get(), captor.get(), MakeContext(screen, touchId, it->second.button));

    it = touches_.find(touchId);  // a listener may have ended the touch
    if (it == touches_.end()) return;
    Touch& t = it->second;
    engine::Vector2 p = ScreenToRoot(screen);
    // Dragging over the input pressed selects, unless something took the touch.
    if (auto* input = dynamic_cast<GTextInput*>(target.get());
        input && input->focused() && t.button == 0 && t.dragged.expired() && t.captor.expired())
        input->PlaceCaret(input->RootToLocal(p), true);
    // A drag can start only while nobody has claimed the touch. The distance is a straight line
    // from the press: 5 across and 6 down is about 7.8 and not yet enough, 6 and 6 is about 8.5
    // and starts it.
    if (t.dragged.expired() && t.captor.expired()) {
        float dx = p.x - t.downPos.x, dy = p.y - t.downPos.y;
        if (std::sqrt(dx * dx + dy * dy) < kDragThreshold) return;
        GObject* draggable = nullptr;
        // The nearest draggable object from the target upwards is taken; the root itself is left
        // out.
        for (GObject* o = target.get(); o && o != this; o = o->parent())
            if (o->draggable()) {
                draggable = o;
                break;
            }
        if (!draggable) return;
        // Being the captor as well makes ClaimTouch refuse other owners for the rest of the drag.
        t.captor = t.dragged = draggable->weak_from_this();
        t.clickCancelled = true;
        // Taken from the press and not from the current point, so the object also makes up the
        // distance moved before the drag began.
        t.grab = draggable->RootToLocal(t.downPos);
        EventContext c = MakeContext(screen, touchId, t.button);
        c.sender = c.initiator = draggable;
        GObjectPtr holdDragged = draggable->weak_from_this().lock();
        draggable->DispatchEvent(EventType::DragStart, c);
    }
    // Looked up again, as a DragStart listener may have ended the touch.
    it = touches_.find(touchId);
    if (it == touches_.end()) return;
    if (GObjectPtr dragged = it->second.dragged.lock(); dragged && !dragged->isDisposed()) {
        // Keep the held point under the pointer.
        engine::Vector2 grab = it->second.grab;
        engine::Vector2 inParent = dragged->parent() ? dragged->parent()->RootToLocal(p) : p;
        // Positions of children do not include the parent's child offset, so it is taken off the
        // pointer's point.
        if (GComponent* par = dragged->parent()) {
            engine::Vector2 off = par->childOffset();
            inParent = {inParent.x - off.x, inParent.y - off.y};
        }
        // Where the held point lies now, in the parent's units. If it is at 30, the pointer at 45
        // and the object's x is 10, x becomes 25.
        engine::Vector2 held = dragged->LocalToParent(grab);
        dragged->SetXY(dragged->x() + inParent.x - held.x, dragged->y() + inParent.y - held.y);
        EventContext c = MakeContext(screen, touchId, it->second.button);
        c.sender = c.initiator = dragged.get();
        dragged->DispatchEvent(EventType::DragMove, c);
    }
}

void GRoot::DeliverTouch(EventType type, GObject* target, GObject* captor, const EventContext& context) {
    // The owner of a moving touch hears all of it, also when the object pressed has left its
    // subtree since (an item a virtual list recycled while it scrolled).
    GObjectPtr holdCaptor = captor ? captor->weak_from_this().lock() : nullptr;
    // Found out before the first bubbling, whose listeners may change the tree. A captor above the
    // target is reached by that bubbling and must not get the event twice.
    bool captorInChain = false;
    for (GObject* o = target; o && captor && !captorInChain; o = o->parent()) captorInChain = o == captor;
    if (target) {
        // Each bubbling has its own copy of the context, so what the first one changes in it does
        // not reach the second.
        EventContext ctx = context;
        target->BubbleEvent(type, ctx);
    }
    if (holdCaptor && !captorInChain && !holdCaptor->isDisposed()) {
        EventContext ctx = context;
        holdCaptor->BubbleEvent(type, ctx);
    }
}

void GRoot::TouchEnd(engine::Vector2 screen, int touchId) {
    auto it = touches_.find(touchId);
    if (it == touches_.end()) return;
    // The touch is copied and erased before any event goes out: listeners already see it as up,
    // and a press they start under the same id is not lost.
    Touch t = it->second;
    touches_.erase(it);
    GObjectPtr target = t.target.lock();

    EventContext stageCtx = MakeContext(screen, touchId, t.button);
    stageCtx.sender = this;
    stageCtx.initiator = target ? target.get() : this;
    stage_.DispatchEvent(EventType::TouchEnd, stageCtx);

    if (target && target->isDisposed()) target.reset();
    DeliverTouch(EventType::TouchEnd, target.get(), t.captor.lock().get(), MakeContext(screen, touchId, t.button));

    if (GObjectPtr dragged = t.dragged.lock(); dragged && !dragged->isDisposed()) {
        EventContext c = MakeContext(screen, touchId, t.button);
        c.sender = c.initiator = dragged.get();
        dragged->DispatchEvent(EventType::DragEnd, c);
    }
    // A drag or a claim during the touch rules out the click.
    if (t.clickCancelled || !target || target->isDisposed()) return;
    GObject* up = HitTest(screen);
    auto* targetCom = dynamic_cast<GComponent*>(target.get());
    // The release has to be over the pressed object or something inside it; sliding off before
    // letting go makes no click.
    if (up != target.get() && !(targetCom && targetCom->IsAncestorOf(up))) return;
    EventContext click = MakeContext(screen, touchId, t.button);
    target->BubbleEvent(t.button == 1 ? EventType::RightClick : EventType::Click, click);
}

void GRoot::Hover(engine::Vector2 screen) {
    GObject* over = HitTest(screen);
    GObjectPtr old = hovered_.lock();
    if (old.get() == over) return;
    // Set before the events, so a listener that calls Hover again compares with the new object.
    hovered_ = over->weak_from_this();
    if (old && !old->isDisposed()) {
        EventContext c = MakeContext(screen, 0, 0);
        c.sender = c.initiator = old.get();
        old->DispatchEvent(EventType::RollOut, c);
    }
    // Read again, because a RollOut listener may have changed the hovered object or destroyed it.
    if (GObjectPtr now = hovered_.lock(); now && !now->isDisposed()) {
        EventContext c = MakeContext(screen, 0, 0);
        c.sender = c.initiator = now.get();
        now->DispatchEvent(EventType::RollOver, c);
    }
}

// Climbs from the object hit. A pane that returns false passes the wheel on to the next one around
// it, so an inner list at its end lets the outer one scroll.
void GRoot::Wheel(engine::Vector2 screen, float dx, float dy) {
    for (GObject* o = HitTest(screen); o; o = o->parent()) {
        auto* com = dynamic_cast<GComponent*>(o);
        if (com && com->scrollPane() && com->scrollPane()->Wheel(dx, dy)) return;
    }
}

// Fails when the touch is not down or another living object holds it. The holder may claim again,
// and a captor that has been destroyed no longer blocks others.
bool GRoot::ClaimTouch(int touchId, GObject* owner) {
    auto it = touches_.find(touchId);
    if (it == touches_.end()) return false;
    GObjectPtr captor = it->second.captor.lock();
    if (captor && captor.get() != owner) return false;
    it->second.captor = owner->weak_from_this();
    it->second.clickCancelled = true;
    return true;
}

// --- focus and keys ---

void GRoot::SetFocus(GObject* object) {
    // Any object can hold the focus, but only text inputs are redrawn and get FocusIn and
    // FocusOut.
    GObjectPtr old = focus_.lock();
    if (old.get() == object) return;
    // Changed before FocusOut goes out, so its listeners already see the new focus.
    focus_ = object ? object->weak_from_this() : GObjectRef{};
    if (old && !old->isDisposed() && old->kind() == ObjectKind::TextInput) {
        old->Invalidate();  // the caret goes
        EventContext c;
        c.sender = c.initiator = old.get();
        old->DispatchEvent(EventType::FocusOut, c);
    }
    // Read again, since a FocusOut listener may have moved the focus.
    GObjectPtr now = focus_.lock();
    if (now && now->kind() == ObjectKind::TextInput) {
        now->Invalidate();
        EventContext c;
        c.sender = c.initiator = now.get();
        now->DispatchEvent(EventType::FocusIn, c);
    }
}

namespace {
// The name of a key given only by its code.
std::string NameOf(engine::KeyCode key) {
    using engine::KeyCode;
    switch (key) {
        case KeyCode::Escape: return "Escape";
        case KeyCode::Return: return "Return";
        case KeyCode::Space: return "Space";
        case KeyCode::Backspace: return "Backspace";
        case KeyCode::Tab: return "Tab";
        case KeyCode::UpArrow: return "Up";
        case KeyCode::DownArrow: return "Down";
        case KeyCode::LeftArrow: return "Left";
        case KeyCode::RightArrow: return "Right";
        case KeyCode::F1: return "F1";
        case KeyCode::Home: return "Home";
        case KeyCode::End: return "End";
        case KeyCode::Delete: return "Delete";
        case KeyCode::None: break;
    }
    // A key without a name here gives an empty string, and its KeyDown event then identifies it by
    // its code alone.
    return {};
}

// Text inputs that take the focus from Tab, in the tree's order (drawn order), each shown,
// touchable and editable along its way down.
void CollectInputs(GComponent& com, std::vector<GTextInput*>& out, int depth) {
    // Bounds the recursion in very deep trees; inputs below that depth are not collected.
    if (depth > 256) return;
    for (const GObjectPtr& child : com.children()) {
        if (!child->visible() || !child->touchable()) continue;
        if (auto* input = dynamic_cast<GTextInput*>(child.get())) {
            if (input->editable && input->enabled() && input->IsShown()) out.push_back(input);
        } else if (auto* sub = dynamic_cast<GComponent*>(child.get())) {
            CollectInputs(*sub, out, depth + 1);
        }
    }
}
}  // namespace

// With no live focus the key goes to the root. A focused input handles the key first, and the
// event bubbles afterwards, unless handling it disposed the input.
void GRoot::KeyDown(engine::KeyCode key, const std::string& keyName) {
    GObjectPtr target = focus_.lock();
    if (!target || target->isDisposed()) target = weak_from_this().lock();
    std::string name = keyName.empty() ? NameOf(key) : keyName;
    if (name == "Tab" || name == "Shift+Tab") {
        // Tab is used up only when there is an input to move to; otherwise it bubbles like other
        // keys.
        if (FocusNextInput(name != "Tab")) return;
    } else if (auto* input = dynamic_cast<GTextInput*>(target.get())) {
        input->HandleKey(name);
        if (target->isDisposed()) return;
    }
    EventContext ctx;
    ctx.inputEvent.keyCode = key;
    ctx.inputEvent.keyName = name;
    target->BubbleEvent(EventType::KeyDown, ctx);
}

// The list is collected anew on each call, so it follows changes in the tree.
bool GRoot::FocusNextInput(bool backwards) {
    std::vector<GTextInput*> inputs;
    CollectInputs(*this, inputs, 0);
    if (inputs.empty()) return false;
    // When the focus is empty or not in the list, forwards starts at the first input and backwards
    // at the last.
    auto at = std::find(inputs.begin(), inputs.end(), dynamic_cast<GTextInput*>(focus()));
    // Going back adds n - 1 instead of taking 1 away, which keeps the unsigned index from wrapping
    // below 0: with 3 inputs, back from 0 is (0 + 2) % 3 = 2.
    size_t n = inputs.size(), i;
    if (at == inputs.end())
        i = backwards ? n - 1 : 0;
    else
        i = (size_t(at - inputs.begin()) + (backwards ? n - 1 : 1)) % n;
    GTextInput* next = inputs[i];
    SetFocus(next);
    next->SetSelection(0, int(next->text().size()));  // as a tab into a field selects it
    return true;
}

// Text is dropped when the focus is not a text input.
void GRoot::InputText(const std::string& text) {
    if (auto* input = dynamic_cast<GTextInput*>(focus())) input->InsertText(text);
}

void GRoot::InputComposition(const std::string& text, int cursor) {
    if (auto* input = dynamic_cast<GTextInput*>(focus())) input->SetComposition(text, cursor);
}

// Reading and writing check their own callback, so each one falls back on the root's own text
// separately.
std::string GRoot::ReadClipboard() const { return clipboard.read ? clipboard.read() : clipboardText_; }

void GRoot::WriteClipboard(const std::string& text) {
    if (clipboard.write)
        clipboard.write(text);
    else
        clipboardText_ = text;
}

}  // namespace vandra::ui
