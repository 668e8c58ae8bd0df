#pragma once
// Component kinds by class name for the start-up tables. The table itself is the engine's
// (engine/ComponentKinds.h), shared with template objects; each subsystem registers the
// kinds it provides (src/app/Subsystems.cpp), so the tables create exactly the managers
// this build has.
#include "engine/ComponentKinds.h"

namespace vandra::core {

class ComponentKinds : public engine::ComponentKinds {
public:
    // The kinds of the start-up core itself (the event bus, the framework managers...) and
    // the engine's own. Idempotent; the start-up tables call it before they look kinds up.
    static void RegisterCore();
};

}  // namespace vandra::core
