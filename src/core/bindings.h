#pragma once
namespace vandra::script {
class Host;
}

namespace vandra::core {
void registerCoreBindings(script::Host& host);
}
