#include "framework/ThreadManager.h"

namespace vandra::framework {
ThreadManager* ThreadManager::mInst = nullptr;
}
