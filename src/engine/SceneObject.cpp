#include "engine/SceneObject.h"

#include <algorithm>

#include "engine/ComponentKinds.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::engine {

SceneObject::SceneObject(Runtime& runtime, std::string name) : runtime_(&runtime), name_(std::move(name)) {}

namespace {
// Moves on whenever an object's own flag or place changes, which may change the activity of
// a whole subtree: every remembered answer of activeInHierarchy older than it is stale.
unsigned long g_activityGeneration = 1;
}  // namespace

SceneObject::~SceneObject() {
    // A deep tree must not release its children one destructor inside the other: take the
    // grandchildren out of each child this releases for the last time, in a loop.
    std::vector<std::shared_ptr<SceneObject>> pending = std::move(children_);
    while (!pending.empty()) {
        std::shared_ptr<SceneObject> o = std::move(pending.back());
        pending.pop_back();
        if (o.use_count() == 1) {
            for (auto& k : o->children_) pending.push_back(std::move(k));
            o->children_.clear();
        }
    }
}

bool SceneObject::activeInHierarchy() const {
    if (activeGeneration_ == g_activityGeneration) return activeInHierarchy_;
    // Up to the nearest object whose answer is current, then the answers on the way down: each
    // object asks its parent at most once per change, however deep the tree.
    static thread_local std::vector<const SceneObject*> path;
    path.clear();
    const SceneObject* o = this;
    for (; o && o->activeGeneration_ != g_activityGeneration; o = o->parent_) path.push_back(o);
    bool active = o ? o->activeInHierarchy_ : true;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        active = active && (*it)->active_;
        (*it)->activeInHierarchy_ = active;
        (*it)->activeGeneration_ = g_activityGeneration;
    }
    return active;
}

void SceneObject::SetActiveSilently(bool active) {
    active_ = active;
    if (children_.empty())
        activeGeneration_ = 0;  // only this object's answer changes
    else
        ++g_activityGeneration;
}

void SceneObject::SetActive(bool active) {
    if (active == active_) return;
    bool before = activeInHierarchy();
    active_ = active;
    ++g_activityGeneration;
    if (before != activeInHierarchy()) NotifyActiveChanged();
}

// Runs OnEnable/OnDisable on this subtree after its effective activity changed: parents
// before children, siblings in order, with a stack of its own however deep the tree is.
// Objects that are inactive themselves keep their subtree as it was.
void SceneObject::NotifyActiveChanged() {
    std::vector<std::shared_ptr<SceneObject>> stack{shared_from_this()};
    while (!stack.empty()) {
        std::shared_ptr<SceneObject> o = std::move(stack.back());
        stack.pop_back();
        // Read afresh for each object: a callback may have changed activity meanwhile.
        bool now = o->activeInHierarchy();
        auto comps = o->components_;
        for (auto& c : comps) {
            if (c->destroyed_ || !c->enabled_) continue;
            if (now && !c->enableNotified_) {
                c->enableNotified_ = true;
                c->OnEnable();
            } else if (!now && c->enableNotified_) {
                c->enableNotified_ = false;
                c->OnDisable();
            }
        }
        const auto& kids = o->children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->active_) stack.push_back(*it);
    }
}

void SceneObject::SetParent(SceneObject* parent) {
    if (parent == parent_) return;
    auto self = shared_from_this();
    ++g_activityGeneration;
    auto& from = parent_ ? parent_->children_ : runtime_->roots_;
    std::erase(from, self);
    parent_ = parent;
    (parent ? parent->children_ : runtime_->roots_).push_back(self);
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto& c : at->children_)
            if (!c->destroyed_ && c->name_ == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        at = next;
        // For "a/b" the first pass finds "a" and leaves "b"; an empty path returns this node.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

void SceneObject::Attach(std::shared_ptr<Component> c) {
    c->object_ = this;
    c->runtime_ = runtime_;
    components_.push_back(c);
    runtime_->Register(c);
    runtime_->Guard(*c, "Awake", [&] { c->Awake(); });
    // Awake may already have toggled the object and caused OnEnable, hence the second test.
    if (c->isActiveAndEnabled() && !c->enableNotified_) {
        c->enableNotified_ = true;
        runtime_->Guard(*c, "OnEnable", [&] { c->OnEnable(); });
    }
}

void SceneObject::CopyFrom(const SceneObject& from) {
    tag = from.tag;
    layer = from.layer;
    localPosition = from.localPosition;
    localScale = from.localScale;
    localEulerAngles = from.localEulerAngles;
    SetActiveSilently(from.active_);  // before the components, so that they wake in the right state
    for (auto& c : std::vector(from.components_)) {
        if (c->destroyQueued_) continue;
        auto clone = c->Clone();
        if (!clone) clone = ComponentKinds::CloneByFields(*c);
        if (clone) {
            clone->enabled_ = c->enabled_;
            Attach(std::move(clone));
        }
    }
}

}  // namespace vandra::engine
