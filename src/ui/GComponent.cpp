/*
 * Owns the children, controllers, transitions and optional scroll pane of a component and keeps
 * them consistent as they change. Adding, moving and removing children go through a few
 * index-based methods that keep the sorting order, the parent link and the on-stage state in step.
 * Page changes and stage changes are passed down to the children, and changes of size, page or
 * child state reach the scroll pane as a content change. Loops that may run outside code work on a
 * copy of the child list and skip children that have left meanwhile.
 */
#include "ui/GComponent.h"

#include <algorithm>
#include <limits>

#include "ui/GButton.h"
#include "ui/ScrollPane.h"
#include "ui/Transition.h"

namespace vandra::ui {

GComponent::GComponent() = default;

GComponent::~GComponent() {
    for (auto& t : transitions_) t->Stop(false, false);
    // A child still held elsewhere outlives the component and must not keep pointing to it as its
    // parent.
    for (auto& c : children_) c->SetParentInternal(nullptr);
}

// Children with sorting order 0 come first, in the order asked for; the rest follow by ascending
// order, and equal orders keep the order of insertion. With orders 0, 0, 5, 9, a new child of
// order 0 wanted at 10 lands at 2, and one of order 5 lands at 3, after its equal.
int GComponent::InsertPositionFor(int sortingOrder, int wanted) const {
    int n = numChildren();
    if (sortingOrder == 0) {
        int firstSorted = n;
        for (int i = 0; i < n; ++i)
            if (children_[i]->sortingOrder() != 0) {
                firstSorted = i;
                break;
            }
        return std::clamp(wanted, 0, firstSorted);
    }
    for (int i = 0; i < n; ++i)
        if (children_[i]->sortingOrder() > sortingOrder) return i;
    return n;
}

GObject* GComponent::AddChild(const GObjectPtr& child) { return AddChildAt(child, std::numeric_limits<int>::max()); }

GObject* GComponent::AddChildAt(const GObjectPtr& child, int index) {
    if (!child || child.get() == this || child->isDisposed()) return nullptr;
    // Putting a component under its own descendant would make a cycle, and walks up the parents
    // would never end.
    if (auto* asCom = dynamic_cast<GComponent*>(child.get()); asCom && asCom->IsAncestorOf(this)) return nullptr;
    GObjectPtr hold = child;
    if (child->parent() == this) {
        SetChildIndex(child.get(), index);
        return child.get();
    }
    if (child->parent()) child->parent()->RemoveChild(child.get());
    int pos = InsertPositionFor(child->sortingOrder(), index);
    children_.insert(children_.begin() + pos, child);
    child->SetParentInternal(this);
    // Comes after the parent is set, so stage listeners already see the child in its new place.
    if (onStage()) child->SetOnStage(true);
    ChildrenChanged();
    child->Invalidate();
    return child.get();
}

GObjectPtr GComponent::RemoveChild(GObject* child, bool dispose) {
    int index = GetChildIndex(child);
    if (index < 0) return nullptr;
    return RemoveChildAt(index, dispose);
}

GObjectPtr GComponent::RemoveChildAt(int index, bool dispose) {
    if (index < 0 || index >= numChildren()) return nullptr;
    GObjectPtr child = children_[index];
    // What the child covered goes back to what lies under it.
    if (child->onStage() && !child->screenBounds.empty() && DisplayHooks::erase)
        DisplayHooks::erase(DisplayHooks::context, child->screenBounds);
    children_.erase(children_.begin() + index);
    child->SetParentInternal(nullptr);
    child->SetOnStage(false);
    ChildrenChanged();
    // Disposed last, when the child is already out of the list and has no parent.
    if (dispose) child->Dispose();
    return child;
}

void GComponent::RemoveChildren(bool dispose) {
    while (!children_.empty()) RemoveChildAt(numChildren() - 1, dispose);
}

GObject* GComponent::GetChild(std::string_view name) const {
    for (auto& c : children_)
        if (c->name() == name) return c.get();
    return nullptr;
}

GObject* GComponent::GetChildAt(int index) const {
    return index >= 0 && index < numChildren() ? children_[index].get() : nullptr;
}

int GComponent::GetChildIndex(const GObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

void GComponent::SetChildIndex(GObject* child, int index) {
    int old = GetChildIndex(child);
    if (old < 0) return;
    // Erasing drops the list's own reference, so this one keeps the child alive until it is
    // inserted again.
    GObjectPtr hold = children_[old];
    children_.erase(children_.begin() + old);
    // Worked out with the child already taken out, so the index means its final place: in A, B, C,
    // moving A to 2 gives B, C, A.
    int pos = InsertPositionFor(hold->sortingOrder(), index);
    children_.insert(children_.begin() + pos, hold);
    if (pos != old) {
        ChildrenChanged();
        hold->Invalidate();
    }
}

// Asking for the end places a child whose order became 0 behind the other zeros; for other orders
// the wanted index is ignored.
void GComponent::ChildSortingChanged(GObject* child) { SetChildIndex(child, numChildren()); }

bool GComponent::IsAncestorOf(const GObject* object) const {
    // Starts at the object itself, so a component counts as its own ancestor.
    for (const GObject* o = object; o; o = o->parent())
        if (o == this) return true;
    return false;
}

Controller* GComponent::AddController(std::string name, std::vector<std::string> pages) {
    controllers_.push_back(std::make_unique<Controller>(this, std::move(name), std::move(pages)));
    return controllers_.back().get();
}

Controller* GComponent::GetController(std::string_view name) const {
    for (auto& c : controllers_)
        if (c->name() == name) return c.get();
    return nullptr;
}

Transition* GComponent::AddTransition(std::unique_ptr<Transition> transition) {
    transitions_.push_back(std::move(transition));
    return transitions_.back().get();
}

Transition* GComponent::GetTransition(std::string_view name) const {
    for (auto& t : transitions_)
        if (t->name() == name) return t.get();
    return nullptr;
}

ScrollPane* GComponent::EnsureScrollPane() {
    if (!scrollPane_) scrollPane_ = std::make_unique<ScrollPane>(this);
    return scrollPane_.get();
}

bool GComponent::clipChildren() const { return clip_ || scrollPane_ != nullptr; }

engine::Vector2 GComponent::childOffset() const {
    if (!scrollPane_) return {};
    // Scrolling forward moves the children back: a vertical position of 30 draws them 30 higher.
    return {-scrollPane_->posX(), -scrollPane_->posY()};
}

engine::Rect GComponent::ChildrenBounds() const {
    // Both maxima start at 0, so the rectangle begins at the origin and children at negative
    // positions do not widen it. A child at x 10, 50 wide and scaled by 2, reaches 110.
    float maxX = 0, maxY = 0;
    for (auto& c : children_) {
        if (!c->IsShown()) continue;
        maxX = std::max(maxX, c->x() + c->width() * c->scaleX());
        maxY = std::max(maxY, c->y() + c->height() * c->scaleY());
    }
    return {0, 0, maxX, maxY};
}

void GComponent::Dispose() {
    if (isDisposed()) return;
    // Keeps the component alive to the end of this method, even if stopping transitions or
    // removing children drops the last outside reference.
    auto hold = weak_from_this().lock();
    for (auto& t : transitions_) t->Stop(false, false);
    if (scrollPane_) scrollPane_->Dispose();
    // Children go first, back to front, each with its own listeners and tweens.
    while (!children_.empty()) RemoveChildAt(numChildren() - 1, true);
    GObject::Dispose();
}

void GComponent::ChildStateChanged(GObject*) {
    if (scrollPane_) scrollPane_->ContentChanged();
}

void GComponent::ControllerChanged(Controller* controller) {
    // Only the children shown by page come or go.
    for (auto& c : children_)
        if (c->gearController() == controller) c->Invalidate();
    // The children's gears of the controller take the page's values; radio buttons bound to it
    // follow its page.
    std::vector<GObjectPtr> kids = children_;
    // Gears may run code that moves children away, so each one's parent is checked again before it
    // is touched; the copied list keeps them alive.
    for (auto& c : kids)
        if (c->parent() == this) c->ApplyGears(controller, true);
    for (auto& c : kids)
        if (auto* b = dynamic_cast<GButton*>(c.get()); b && c->parent() == this) b->RadioControllerChanged(controller);
    // A page may show or hide children or move them through gears, which changes the extent to
    // scroll.
    if (scrollPane_) scrollPane_->ContentChanged();
}

void GComponent::SetOnStage(bool onStage) {
    // The component changes state before its children, so they find their parent already on or off
    // the stage.
    GObject::SetOnStage(onStage);
    // A copy: a listener of the stage events may change the children.
    std::vector<GObjectPtr> kids = children_;
    for (auto& c : kids)
        if (c->parent() == this) c->SetOnStage(onStage);
}

void GComponent::OnSizeChanged(float, float) {
    if (scrollPane_) scrollPane_->ContentChanged();
}

}  // namespace vandra::ui
