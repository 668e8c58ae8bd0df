/*
 * Defines the pointer to the live controller, null until one awakes.
 */
#include "core/GlobalController.h"

namespace shell {
GlobalController* GlobalController::mInst = nullptr;
}
