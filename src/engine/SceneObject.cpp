#include "engine/SceneObject.h"

#include <algorithm>

#include "engine/ComponentKinds.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::engine {

SceneObject::SceneObject(Runtime& runtime, std::string name) : runtime_(&runtime), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void SceneObject::SetActive(bool active) {
    if (active == active_) return;
    bool before = activeInHierarchy();
    active_ = active;
    if (before != activeInHierarchy()) NotifyActiveChanged();
}

// Runs OnEnable/OnDisable on this subtree after its effective activity changed.
void SceneObject::NotifyActiveChanged() {
    bool now = activeInHierarchy();
    auto comps = components_;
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
    auto kids = children_;
    for (auto& k : kids)
        if (k->active_) k->NotifyActiveChanged();
}

void SceneObject::SetParent(SceneObject* parent) {
    if (parent == parent_) return;
    auto self = shared_from_this();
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
    active_ = from.active_;  // before the components, so that they wake in the right state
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
