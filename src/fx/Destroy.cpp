#include "fx/Destroy.h"

#include "engine/Runtime.h"

namespace vandra::fx {

void Destroy::Awake() {
    // A delayed call fires whether or not the object is active, as a timed destroy does.
    RegisterInvoke("DestroyObject", [this] { runtime().Destroy(gameObject()); });
    Invoke("DestroyObject", lifetime);
}

}  // namespace vandra::fx
