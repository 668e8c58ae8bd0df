/*
 * Start turns the delay into a game-time deadline; Update clears it before destroying the object,
 * so it fires once.
 */
#include "engine/AutoDestroy.h"

#include "engine/Runtime.h"

namespace vandra::engine {

void AutoDestroy::Start() {
    if (seconds >= 0) due_ = runtime().GetTime().time + seconds;
}

void AutoDestroy::Update() {
    if (due_ >= 0 && runtime().GetTime().time + 1e-9 >= due_) {
        due_ = -1;
        runtime().Destroy(gameObject());
    }
}

}  // namespace vandra::engine
