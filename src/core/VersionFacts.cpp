/*
 * Starts with no provider, so both queries return their defaults.
 */
#include "core/VersionFacts.h"

namespace shell {
VersionFacts* VersionFacts::live = nullptr;
}
