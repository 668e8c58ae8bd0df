#pragma once

namespace vandra::app {
// Registers every subsystem's component kinds and script bindings. Idempotent.
void InstallSubsystems();
}  // namespace vandra::app
