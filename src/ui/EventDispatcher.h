#pragma once
// Listener lists per event type. Each object has public lists (what scripts and users bind,
// which they may clear) and internal ones (the toolkit's own behaviour: buttons, lists,
// scroll panes, sliders), which run first and are never cleared by ClearListeners.
#include <array>
#include <memory>

#include "ui/EventListener.h"

namespace vandra::ui {

class EventDispatcher {
public:
    EventDispatcher() = default;
    virtual ~EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    EventListener& Listeners(EventType type);
    int On(EventType type, EventCallback callback) { return Listeners(type).Add(std::move(callback)); }
    int On(EventType type, std::function<void()> callback) { return Listeners(type).Add(std::move(callback)); }
    bool Off(EventType type, int id);
    void ClearListeners(EventType type);
    bool HasListeners(EventType type) const;

    int OnInternal(EventType type, EventCallback callback);

    // Runs the internal, then the public listeners of `type` on this object alone.
    // Returns true when a listener stopped propagation.
    bool DispatchEvent(EventType type, EventContext& context);

protected:
    void RemoveAllListeners();

private:
    EventListener* Find(EventType type, bool internal) const;
    std::array<std::unique_ptr<EventListener>, static_cast<size_t>(EventType::Count)> public_;
    std::array<std::unique_ptr<EventListener>, static_cast<size_t>(EventType::Count)> internal_;
};

}  // namespace vandra::ui
