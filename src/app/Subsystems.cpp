// The one place that knows every subsystem: their manager kinds (by class name, for the
// start-up tables) and their script bindings.
#include "app/Subsystems.h"

#include "app/bindings.h"
#include "config/bindings.h"
#include "core/ComponentKinds.h"
#include "core/bindings.h"
#include "script/Host.h"
#include "update/bindings.h"

namespace app {

void InstallSubsystems() {
    using script::Host;
    Host::AddBinder(&shell::registerCoreBindings);
    Host::AddBinder(&shell::registerUpdateBindings);
    Host::AddBinder(&shell::registerConfigBindings);
    Host::AddBinder(&app::registerAppBindings);
}

}  // namespace app
