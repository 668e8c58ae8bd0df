#pragma once

#include <cstddef>
#include <vector>

#include "timing/TimerBaseInfo.h"

namespace vandra::timing {

// The running timers by key. Keys only ever grow, so the table is a vector kept in key
// order: a new timer is appended, a lookup is a binary search, and a removal leaves a
// hole that is squeezed out later. A walk over the slots that existed when it began
// stays valid while timers are added and removed during it, and nothing allocates
// once the vector has grown to the largest number of timers seen.
class RunningTimers {
public:
    // `key` must be larger than every key added before.
    void Insert(int key, TimerBaseInfo* info);
    TimerBaseInfo* Find(int key) const;
    // Takes the timer out; returns it, or null when `key` is not running.
    TimerBaseInfo* Remove(int key);

    size_t Count() const { return count_; }

    // Walking: slots [0, SlotCount()) in key order; a removed timer leaves a null slot.
    // Holes are only squeezed out while no walk is going on.
    size_t SlotCount() const { return slots_.size(); }
    TimerBaseInfo* InfoAt(size_t slot) const { return slots_[slot].info; }
    void BeginWalk() { ++walking_; }
    void EndWalk();

private:
    struct Slot {
        int key;
        TimerBaseInfo* info;
    };
    size_t IndexOf(int key) const;  // slots_.size() when absent
    void MaybeCompact();

    std::vector<Slot> slots_;
    size_t count_ = 0;
    int walking_ = 0;
};

}  // namespace vandra::timing
