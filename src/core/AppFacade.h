#pragma once
// The shell's facade: the framework facade with "StartUp" handled by StartUpCommand from the
// moment it is made.
#include "framework/Facade.h"

namespace vandra::core {

class AppFacade {
public:
    static framework::Facade& Instance();
};

}  // namespace vandra::core
