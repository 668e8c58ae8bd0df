#include "core/GlobalController.h"

namespace vandra::core {
GlobalController* GlobalController::mInst = nullptr;
}
