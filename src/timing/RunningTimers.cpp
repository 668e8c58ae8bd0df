#include "timing/RunningTimers.h"

#include <algorithm>

namespace vandra::timing {

void RunningTimers::Insert(int key, TimerBaseInfo* info) {
    slots_.push_back({key, info});
    ++count_;
}

size_t RunningTimers::IndexOf(int key) const {
    auto it = std::lower_bound(slots_.begin(), slots_.end(), key, [](const Slot& s, int k) { return s.key < k; });
    if (it == slots_.end() || it->key != key || it->info == nullptr) return slots_.size();
    return static_cast<size_t>(it - slots_.begin());
}

TimerBaseInfo* RunningTimers::Find(int key) const {
    const size_t i = IndexOf(key);
    return i == slots_.size() ? nullptr : slots_[i].info;
}

TimerBaseInfo* RunningTimers::Remove(int key) {
    const size_t i = IndexOf(key);
    if (i == slots_.size()) return nullptr;
    TimerBaseInfo* info = slots_[i].info;
    slots_[i].info = nullptr;
    --count_;
    MaybeCompact();
    return info;
}

void RunningTimers::EndWalk() {
    --walking_;
    MaybeCompact();
}

// Squeezes the holes out once they outnumber the running timers (or all are gone),
// which keeps removals amortised constant time and lookups on a dense vector.
void RunningTimers::MaybeCompact() {
    if (walking_ > 0) return;
    const size_t holes = slots_.size() - count_;
    if (holes == 0 || (holes <= count_ && count_ != 0)) return;
    std::erase_if(slots_, [](const Slot& s) { return s.info == nullptr; });
}

}  // namespace vandra::timing
