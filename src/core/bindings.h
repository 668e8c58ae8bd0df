/*
 * Declares the binding function; the forward declaration spares includers the script headers.
 */
#pragma once
namespace script {
class Host;
}

namespace shell {
void registerCoreBindings(script::Host& host);
}
