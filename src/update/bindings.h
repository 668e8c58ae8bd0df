/*
 * Declares one function over a script host, which is only forward-declared here.
 */
#pragma once
namespace vandra::script {
class Host;
}

namespace vandra::update {
void registerUpdateBindings(script::Host& host);
}
