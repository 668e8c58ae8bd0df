/*
 * Declares the binder for the scripts' Application table, forward-declaring Host.
 */
#pragma once
namespace script {
class Host;
}

namespace app {
void registerAppBindings(script::Host& host);
}
