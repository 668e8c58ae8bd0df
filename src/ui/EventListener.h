#pragma once
// One event's listener list. Listeners may be added, removed or cleared from inside a
// dispatch of the same list: a dispatch calls only the listeners that were there when it
// began and are still there when their turn comes; removed entries are compacted once no
// dispatch of the list is running.
#include <functional>
#include <memory>
#include <vector>

#include "ui/EventContext.h"

namespace vandra::ui {

using EventCallback = std::function<void(EventContext&)>;

class EventListener {
public:
    EventListener() = default;
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Returns an id for Remove: unique within this list, never handed out twice.
    int Add(EventCallback callback);
    int Add(std::function<void()> callback);
    bool Remove(int id);
    void Clear();

    bool IsEmpty() const { return Count() == 0; }
    int Count() const;

    void Call(EventContext& context);

private:
    struct Entry {
        int id;
        EventCallback callback;
        bool removed = false;
    };
    void Compact();

    std::vector<std::shared_ptr<Entry>> entries_;
    int dispatching_ = 0;
    bool needsCompact_ = false;
    int nextId_ = 1;
};

}  // namespace vandra::ui
