#pragma once
// A node of the scene: name, tag, layer, active flag, parent and children, components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace vandra::engine {

class Runtime;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    SceneObject(Runtime& runtime, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string tag = "Untagged";
    int layer = 0;

    // A tiny transform: enough for the helpers that place and scale objects.
    Vector3 localPosition;
    Vector3 localScale{1, 1, 1};
    Vector3 localEulerAngles;

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
    void SetParent(SceneObject* parent);
    // A direct child by name, or a path of names separated by "/".
    SceneObject* FindChild(std::string_view path) const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    // Attaches a component made elsewhere (a kind created by name, its fields already set);
    // its Awake runs now.
    Component& AddComponent(std::shared_ptr<Component> c) {
        Component& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyQueued_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    Runtime& runtime() const { return *runtime_; }
    bool destroyed() const { return destroyed_; }

private:
    friend class Runtime;
    // Takes over tag, layer, transform, active flag and copyable components (Instantiate).
    void CopyFrom(const SceneObject& from);
    void Attach(std::shared_ptr<Component> c);
    void NotifyActiveChanged();
    // Sets the own flag without OnEnable/OnDisable (an object being made).
    void SetActiveSilently(bool active);

    Runtime* runtime_;
    std::string name_;
    bool active_ = true;
    // activeInHierarchy, remembered until activity changes anywhere.
    mutable bool activeInHierarchy_ = true;
    mutable unsigned long activeGeneration_ = 0;
    bool destroyed_ = false;
    bool destroyQueued_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<std::shared_ptr<SceneObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

}  // namespace vandra::engine
