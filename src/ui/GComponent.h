#pragma once
// An object with children, controllers, transitions and, optionally, a scroll pane that
// scrolls and clips its children.
#include <memory>
#include <string_view>
#include <vector>

#include "ui/Controller.h"
#include "ui/GObject.h"

namespace vandra::ui {

class ScrollPane;
class Transition;

class GComponent : public GObject {
public:
    GComponent();
    ~GComponent() override;
    ObjectKind kind() const override { return ObjectKind::Component; }

    // Children, in drawing order (back to front). Adding a child that has a parent moves it.
    const std::vector<GObjectPtr>& children() const { return children_; }
    int numChildren() const { return static_cast<int>(children_.size()); }
    GObject* AddChild(const GObjectPtr& child);
    GObject* AddChildAt(const GObjectPtr& child, int index);
    // Takes the child out; with `dispose` it is disposed too. Returns it (null when not a child).
    GObjectPtr RemoveChild(GObject* child, bool dispose = false);
    GObjectPtr RemoveChildAt(int index, bool dispose = false);
    void RemoveChildren(bool dispose = false);
    GObject* GetChild(std::string_view name) const;
    GObject* GetChildAt(int index) const;
    int GetChildIndex(const GObject* child) const;
    void SetChildIndex(GObject* child, int index);
    bool IsAncestorOf(const GObject* object) const;

    // Controllers and transitions belong to the component and go with it.
    Controller* AddController(std::string name, std::vector<std::string> pages);
    Controller* GetController(std::string_view name) const;
    const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
    Transition* AddTransition(std::unique_ptr<Transition> transition);
    Transition* GetTransition(std::string_view name) const;
    const std::vector<std::unique_ptr<Transition>>& transitions() const { return transitions_; }

    ScrollPane* scrollPane() const { return scrollPane_.get(); }
    ScrollPane* EnsureScrollPane();
    // Children outside the component's rectangle are cut off (always so with a scroll pane).
    bool clipChildren() const;
    void SetClipChildren(bool clip) { clip_ = clip; }
    // Hit on its empty area too (not only on its children).
    bool opaque = true;
    // The draw-batching flag (kept for scripts; drawing does not depend on it).
    bool fairyBatching = false;

    // Where the children sit relative to the component's origin (moved by scrolling).
    engine::Vector2 childOffset() const;
    // The rectangle the children cover, in the component's units.
    engine::Rect ChildrenBounds() const;

    void Dispose() override;

    // Called by children and controllers.
    virtual void ChildStateChanged(GObject* child);
    void ChildSortingChanged(GObject* child);
    virtual void ControllerChanged(Controller* controller);
    // Called once the children are built: kinds find their parts ("title", "bar", ...).
    virtual void ConstructParts() {}
    // Called by the scroll pane after its position moved.
    virtual void ScrollChanged() {}

protected:
    void SetOnStage(bool onStage) override;
    void OnSizeChanged(float dw, float dh) override;
    // Hook for kinds that lay their children out (lists).
    virtual void ChildrenChanged() {}

    std::vector<GObjectPtr> children_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    std::vector<std::unique_ptr<Transition>> transitions_;
    std::unique_ptr<ScrollPane> scrollPane_;
    bool clip_ = false;

private:
    int InsertPositionFor(int sortingOrder, int wanted) const;
};

}  // namespace vandra::ui
