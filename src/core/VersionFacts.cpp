/*
 * Defines the shared pointer, null until set, so the defaults hold.
 */
#include "core/VersionFacts.h"

namespace vandra::core {
VersionFacts* VersionFacts::live = nullptr;
}
