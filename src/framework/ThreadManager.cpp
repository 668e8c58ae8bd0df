#include "framework/ThreadManager.h"

namespace vandra::framework {}
