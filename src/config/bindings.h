#pragma once

namespace vandra::script {
class Host;
}

namespace vandra::config {

// Registers Utility's encryption, random, character and platform helpers
// and the LuaStringBuffer class.
void registerConfigBindings(script::Host& host);

}  // namespace vandra::config
