#pragma once
// One registration on the event bus: the owner tag and the listener.
#include <cstdint>

#include "core/GameEventCallBack.h"

namespace vandra::core {

class EUnit {
public:
    // The owner's identity (its address): stable while it lives, distinct among live owners,
    // never 0. 0 means "no owner".
    std::uintptr_t hashcode = 0;
    GameEventCallBack callback;
    // Changes with every registration, so a dispatch can tell a unit that was reused for a
    // listener added during it.
    std::uint64_t serial = 0;

    void Set(std::uintptr_t hc, GameEventCallBack cb) {
        hashcode = hc;
        callback = std::move(cb);
        serial = ++lastSerial;
    }
    void Reset() {
        hashcode = 0;
        callback = {};
    }
    void Dispose() { Reset(); }

private:
    static inline std::uint64_t lastSerial = 0;
};

}  // namespace vandra::core
