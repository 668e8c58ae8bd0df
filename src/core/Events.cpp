/*
 * Keeps a list of listeners per event name and calls them synchronously. Units and lists are
 * recycled through pools but freed only with the bus, so a pointer noted by a running dispatch
 * stays valid even if a listener unregisters. An event has a map entry only while it has
 * listeners: adding creates the entry, and removing the last listener erases it and returns its
 * list.
 */
#include "core/Events.h"

#include <algorithm>

namespace vandra::core {

Events::~Events() = default;

void Events::Awake() {
    msInst = this;
    unitPool_.clear();
    listPool_.clear();
    for (int i = 0; i < kInitialLists; ++i) {
        lists_.push_back(std::make_unique<EUnitList>());
        listPool_.push_back(lists_.back().get());
    }
    listeners_.clear();
}

// Units are taken from the front and returned to the back, so a freed one is reused as late as
// possible. An empty pool just grows.
EUnit* Events::BorrowEUnit() {
    if (unitPool_.empty()) {
        units_.push_back(std::make_unique<EUnit>());
        return units_.back().get();
    }
    EUnit* u = unitPool_.front();
    unitPool_.pop_front();
    return u;
}

void Events::ReturnEUnit(EUnit* unit) {
    if (!unit) return;
    unit->Reset();
    unitPool_.push_back(unit);
}

EUnitList* Events::BorrowList() {
    if (listPool_.empty()) {
        lists_.push_back(std::make_unique<EUnitList>());
        return lists_.back().get();
    }
    EUnitList* l = listPool_.front();
    listPool_.pop_front();
    return l;
}

// Also returns the units still in the list. Callers erase the map entry first, so no event points
// to a pooled list.
void Events::ReturnList(EUnitList* list) {
    if (!list) return;
    for (EUnit* u : *list) ReturnEUnit(u);
    list->clear();
    listPool_.push_back(list);
}

// Without an owner the tag is 0, so only removal by event and callback can reach this listener.
void Events::AddEventListener(std::string_view evt, const GameEventCallBack& callback) {
    AddEventListener(evt, callback, nullptr);
}

void Events::AddEventListener(std::string_view evt, const GameEventCallBack& callback, const void* owner) {
    auto it = listeners_.find(evt);
    if (it == listeners_.end()) it = listeners_.emplace(std::string(evt), BorrowList()).first;
    EUnitList& list = *it->second;
    for (EUnit* u : list)
        if (u->callback == callback) return;  // the first registration and its owner stay
    EUnit* unit = BorrowEUnit();
    unit->Set(owner ? OwnerHash(owner) : 0, callback);
    list.push_back(unit);
}

void Events::RemoveEventListener(std::string_view evt, const GameEventCallBack& callback) {
    auto it = listeners_.find(evt);
    if (it == listeners_.end()) return;
    EUnitList* list = it->second;
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i]->callback == callback) {
            EUnit* u = (*list)[i];
            // The unit leaves the list before it is pooled; otherwise its next user would appear
            // under this event as well.
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            ReturnEUnit(u);
            break;
        }
    }
    if (list->empty()) {
        listeners_.erase(it);
        ReturnList(list);
    }
}

void Events::RemoveEventListener(const void* owner) {
    if (!owner) return;
    std::uintptr_t tag = OwnerHash(owner);
    bool restart = true;
    // Each restart follows the removal of one map entry, so the loop ends.
    while (restart) {
        restart = false;
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            EUnitList* list = it->second;
            for (size_t i = 0; i < list->size();) {
                if ((*list)[i]->hashcode == tag) {
                    EUnit* u = (*list)[i];
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
                    ReturnEUnit(u);
                } else {
                    // Moves on only when the unit stays, since an erase shifts the next unit into
                    // position i.
                    ++i;
                }
            }
            if (list->empty()) {
                listeners_.erase(it);
                ReturnList(list);
                restart = true;  // the map changed under the walk
                break;
            }
        }
    }
}

void Events::DispatchEvent(std::string_view evt, const std::any& param) {
    auto it = listeners_.find(evt);
    if (it == listeners_.end()) return;
    // Walk the units registered when the dispatch began, newest first. A unit removed during
    // the walk is skipped; one reused for a listener added during it is not called.
    const EUnitList& list = *it->second;
    // Nested dispatches share one vector: if the outer one noted 3 units at 0 to 2, the inner
    // starts at 3.
    size_t start = dispatching_.size();
    for (EUnit* u : list) dispatching_.emplace_back(u, u->serial);
    // The list is not touched after this point, because a listener may empty it and send it back
    // to the pool.
    size_t n = list.size();
    struct Unwind {
        std::vector<std::pair<EUnit*, std::uint64_t>>& v;
        size_t start;
        // Drops this dispatch's part even when a listener throws.
        ~Unwind() { v.resize(start); }
    } unwind{dispatching_, start};
    for (size_t k = n; k-- > 0;) {
        // Copied by value, since a nested dispatch can reallocate the vector.
        auto [unit, serial] = dispatching_[start + k];
        // Both tests are needed. Reset keeps the serial, so a removed unit shows only by its empty
        // callback, while a reused unit has a callback but a newer serial.
        if (unit->serial != serial || !unit->callback) continue;
        GameEventCallBack cb = unit->callback;  // the unit may be reset by its own listener
        cb(param);
    }
}

}  // namespace vandra::core
