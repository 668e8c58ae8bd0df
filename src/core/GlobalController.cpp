#include "core/GlobalController.h"

namespace vandra::core {}
