/*
 * Fills the shared kind table with the start-up core's own components and then the engine's, so
 * that the start-up tables can create them by class name.
 */
#include "core/ComponentKinds.h"

#include "core/Events.h"
#include "core/GameManager.h"
#include "core/GlobalController.h"
#include "framework/LuaManager.h"
#include "framework/ThreadManager.h"

namespace shell {

void ComponentKinds::RegisterCore() {
    // The static initializer runs once per process, so repeated calls register nothing again.
    static const bool done = [] {
        Register<Events>("Events");
        Register<GlobalController>("GlobalController");
        Register<Vandra::LuaManager>("LuaManager");
        Register<Vandra::ThreadManager>("ThreadManager");
        Register<GameManager>("GameManager");
        engine::ComponentKinds::RegisterEngine();
        return true;
    }();
    (void)done;
}

}  // namespace shell
