#pragma once
// A behaviour attached to a scene object. The runtime calls the lifecycle hooks in its
// fixed frame order; `Awake` runs inside SceneObject::AddComponent.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Task.h"

namespace vandra::engine {

class Runtime;
class SceneObject;

using TaskId = uint64_t;

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    SceneObject& gameObject() const { return *object_; }
    Runtime& runtime() const { return *runtime_; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The per-frame hooks. A kind that does not override one has nothing to do there: the
    // empty body notes that, and the frame loop stops visiting this component for that step.
    // So an override never calls these empty bodies (one that did would be taken as empty).
    virtual void Update() { idleHooks_ |= kIdleUpdate; }
    virtual void FixedUpdate() { idleHooks_ |= kIdleFixedUpdate; }
    virtual void LateUpdate() { idleHooks_ |= kIdleLateUpdate; }
    virtual void OnGUI() { idleHooks_ |= kIdleOnGUI; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}

    // A fresh copy of this component's settings for Runtime::Instantiate, or null when the
    // kind cannot be copied (the copy of the object then goes without it).
    virtual std::shared_ptr<Component> Clone() const { return nullptr; }

    // Stepwise tasks, stopped when this component goes.
    TaskId StartCoroutine(Task task);
    void StopCoroutine(TaskId id);
    void StopAllCoroutines();

    // Delayed calls by name (game time). They fire even while the object is inactive.
    void RegisterInvoke(const std::string& name, std::function<void()> step);
    void Invoke(const std::string& name, double delay);
    void InvokeRepeating(const std::string& name, double delay, double rate);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    // Methods that platform code calls by name with one text (an SDK's answers sent to a
    // named scene object). ReceiveMessage is false when this component has no such method.
    void RegisterMessage(const std::string& name, std::function<void(const std::string&)> handler);
    bool ReceiveMessage(const std::string& name, const std::string& text);

private:
    friend class SceneObject;
    friend class Runtime;
    SceneObject* object_ = nullptr;
    Runtime* runtime_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    bool destroyed_ = false;
    bool destroyQueued_ = false;
    bool enableNotified_ = false;  // OnEnable ran and OnDisable has not
    enum : unsigned char { kIdleUpdate = 1, kIdleFixedUpdate = 2, kIdleLateUpdate = 4, kIdleOnGUI = 8 };
    unsigned char idleHooks_ = 0;  // per-frame hooks this kind leaves empty (seen once called)
    std::unordered_map<std::string, std::function<void()>> invokables_;
    std::unordered_map<std::string, std::function<void(const std::string&)>> messages_;
};

}  // namespace vandra::engine
