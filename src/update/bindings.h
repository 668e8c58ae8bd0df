/*
 * Declares the call that adds the update helpers to a script host.
 */
#pragma once
namespace script {
class Host;
}

namespace shell {
void registerUpdateBindings(script::Host& host);
}
