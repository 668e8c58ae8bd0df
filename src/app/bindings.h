#pragma once
namespace vandra::script {
class Host;
}

namespace vandra::app {
void registerAppBindings(script::Host& host);
}
