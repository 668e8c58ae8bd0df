#pragma once

namespace script {
class Host;
}

namespace shell {

// Registers Utility's encryption, random, character and platform helpers
// and the LuaStringBuffer class.
void registerConfigBindings(script::Host& host);

} // namespace shell
