#include "fx/AidDelay.h"

#include "engine/SceneObject.h"

namespace vandra::fx {

void AidDelay::Awake() {
    RegisterInvoke("DelayFunc", [this] { DelayFunc(); });
}

void AidDelay::Start() {
    gameObject().SetActive(false);
    // Own delay, plus every AidDelay on this object and its ancestors that is on an active
    // object now (this one's object has just gone inactive, so its own is counted once).
    float total = delayTime;
    for (engine::SceneObject* o = &gameObject(); o; o = o->parent()) {
        if (!o->activeInHierarchy()) continue;
        for (auto* d : o->GetComponents<AidDelay>())
            if (!d->destroyed()) total += d->delayTime;
    }
    totalDelay_ = total;
    Invoke("DelayFunc", total);
}

void AidDelay::DelayFunc() {
    gameObject().SetActive(true);
    CancelInvoke("DelayFunc");
}

}  // namespace vandra::fx
