/*
 * Holds callbacks in the order they were added and calls them in that order. Removal marks an
 * entry, and Compact erases the marked ones when no dispatch is counted as running. Call raises
 * that count and a local guard lowers it, so nested dispatches leave the erasing to the outermost
 * one.
 */
#include "ui/EventListener.h"

#include <algorithm>

namespace vandra::ui {

int EventListener::Add(EventCallback callback) {
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->callback = std::move(callback);
    entries_.push_back(std::move(entry));
    return entries_.back()->id;
}

int EventListener::Add(std::function<void()> callback) {
    // The wrapper itself is never empty, so the check in Call cannot catch an empty callback; it
    // is tested here.
    return Add(EventCallback([cb = std::move(callback)](EventContext&) {
        if (cb) cb();
    }));
}

bool EventListener::Remove(int id) {
    for (auto& e : entries_) {
        // An entry marked during a dispatch is still in the list, so a second Remove of its id
        // must return false.
        if (e->id == id && !e->removed) {
            e->removed = true;
            needsCompact_ = true;
            Compact();
            return true;
        }
    }
    return false;
}

void EventListener::Clear() {
    for (auto& e : entries_) e->removed = true;
    needsCompact_ = true;
    Compact();
}

int EventListener::Count() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->removed; }));
}

void EventListener::Call(EventContext& context) {
    ++dispatching_;
    struct Done {
        EventListener& self;
        // Runs also when a callback throws; otherwise the count would stay raised and block
        // compaction for good.
        ~Done() {
            --self.dispatching_;
            self.Compact();
        }
    } done{*this};
    const size_t n = entries_.size();
    for (size_t i = 0; i < n && i < entries_.size(); ++i) {
        std::shared_ptr<Entry> entry = entries_[i];  // stays alive if the list changes meanwhile
        if (entry->removed) continue;
        // A removed entry keeps its callback until compaction, so one that clears its own
        // list while it runs is not destroyed under itself.
        if (entry->callback) entry->callback(context);
    }
}

void EventListener::Compact() {
    if (dispatching_ > 0 || !needsCompact_) return;
    std::erase_if(entries_, [](const auto& e) { return e->removed; });
    needsCompact_ = false;
}

}  // namespace vandra::ui
