/*
 * Enters the core's component classes under their names, then the engine's, so that components can
 * be created from a string.
 */
#include "core/ComponentKinds.h"

#include "core/Events.h"
#include "core/GameManager.h"
#include "core/GlobalController.h"
#include "framework/LuaManager.h"
#include "framework/ThreadManager.h"

namespace vandra::core {

void ComponentKinds::RegisterCore() {
    // The initialiser of a static local runs once, so repeated calls register nothing again.
    static const bool done = [] {
        Register<Events>("Events");
        Register<GlobalController>("GlobalController");
        Register<framework::LuaManager>("LuaManager");
        Register<framework::ThreadManager>("ThreadManager");
        Register<GameManager>("GameManager");
        engine::ComponentKinds::RegisterEngine();
        return true;
    }();
    (void)done;
}

}  // namespace vandra::core
