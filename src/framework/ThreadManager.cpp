/*
 * Defines the shared instance pointer, which stays null until Awake runs.
 */
#include "framework/ThreadManager.h"

namespace Vandra {
ThreadManager* ThreadManager::mInst = nullptr;
}
