/*
 * Keeps public and internal listener lists by event type and creates a list when something first
 * binds to it. Removal, queries and dispatch look a list up through Find and treat a null slot as
 * an empty list. Dispatch writes the type into the context and then runs the two lists one after
 * the other.
 */
#include "ui/EventDispatcher.h"

#include <stdexcept>

namespace vandra::ui {

EventListener* EventDispatcher::Find(EventType type, bool internal) const {
    auto index = static_cast<size_t>(type);
    if (index >= public_.size()) throw std::out_of_range("unknown event type");
    return internal ? internal_[index].get() : public_[index].get();
}

EventListener& EventDispatcher::Listeners(EventType type) {
    auto index = static_cast<size_t>(type);
    if (index >= public_.size()) throw std::out_of_range("unknown event type");
    auto& slot = public_[index];
    if (!slot) slot = std::make_unique<EventListener>();
    return *slot;
}

bool EventDispatcher::Off(EventType type, int id) {
    EventListener* list = Find(type, false);
    return list && list->Remove(id);
}

void EventDispatcher::ClearListeners(EventType type) {
    if (EventListener* list = Find(type, false)) list->Clear();
}

bool EventDispatcher::HasListeners(EventType type) const {
    EventListener* a = Find(type, false);
    EventListener* b = Find(type, true);
    return (a && !a->IsEmpty()) || (b && !b->IsEmpty());
}

int EventDispatcher::OnInternal(EventType type, EventCallback callback) {
    auto& slot = internal_[static_cast<size_t>(type)];
    if (!slot) slot = std::make_unique<EventListener>();
    return slot->Add(std::move(callback));
}

bool EventDispatcher::DispatchEvent(EventType type, EventContext& context) {
    context.type = type;
    // Internal behaviour first; callers keep the object alive while its listeners run.
    if (EventListener* list = Find(type, true)) list->Call(context);
    // Looked up only now, so a public listener bound by an internal one just above still runs in
    // this dispatch. A stop set by an internal listener does not skip this list; it is only
    // reported to the caller.
    if (EventListener* list = Find(type, false)) list->Call(context);
    return context.isPropagationStopped();
}

void EventDispatcher::RemoveAllListeners() {
    // The lists are emptied, not freed, so a dispatch running on one of them keeps a valid object.
    for (auto& l : public_)
        if (l) l->Clear();
    for (auto& l : internal_)
        if (l) l->Clear();
}

}  // namespace vandra::ui
