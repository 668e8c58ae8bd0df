/*
 * Keeps a component's enabled state and its tables of named handlers, and forwards tasks and
 * delayed calls to the runtime. The runtime pointer is used unchecked, so those calls need a
 * component that is already attached.
 */
#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneObject.h"

namespace vandra::engine {

Component::~Component() = default;

// On an inactive object only the flag changes. Both flags are set before the hook runs, so a hook
// that calls SetEnabled again sees the new state and the two hooks stay paired.
void Component::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (destroyed_ || !object_ || !object_->activeInHierarchy()) return;
    if (value && !enableNotified_) {
        enableNotified_ = true;
        OnEnable();
    } else if (!value && enableNotified_) {
        enableNotified_ = false;
        OnDisable();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

TaskId Component::StartCoroutine(Task task) { return runtime_->StartTask(this, std::move(task)); }
void Component::StopCoroutine(TaskId id) { runtime_->StopTask(id); }
void Component::StopAllCoroutines() { runtime_->StopTasksOf(this); }

void Component::RegisterMessage(const std::string& name, std::function<void(const std::string&)> handler) {
    messages_[name] = std::move(handler);
}

// A destroyed component answers false, as if it had no such handler.
bool Component::ReceiveMessage(const std::string& name, const std::string& text) {
    auto it = messages_.find(name);
    if (it == messages_.end() || destroyed_) return false;
    auto handler = it->second;  // the handler may replace itself
    handler(text);
    return true;
}

void Component::RegisterInvoke(const std::string& name, std::function<void()> step) {
    invokables_[name] = std::move(step);
}

// The rate of -1 marks a single call, where InvokeRepeating passes its period.
void Component::Invoke(const std::string& name, double delay) { runtime_->ScheduleInvoke(this, name, delay, -1); }

void Component::InvokeRepeating(const std::string& name, double delay, double rate) {
    runtime_->ScheduleInvoke(this, name, delay, rate);
}

void Component::CancelInvoke(const std::string& name) { runtime_->CancelInvokes(this, &name); }
// The null name stands for all of this component's delayed calls.
void Component::CancelInvoke() { runtime_->CancelInvokes(this, nullptr); }
bool Component::IsInvoking(const std::string& name) const { return runtime_->HasInvoke(this, name); }

}  // namespace vandra::engine
