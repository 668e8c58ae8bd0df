#pragma once
namespace vandra::script {
class Host;
}

namespace vandra::core {
void registerCoreBindings(script::Host& host);
// The engine's form ("WWWForm"), for every subsystem that hands forms to scripts or takes
// them back; registered once, by whichever binder comes first.
void registerFormBinding(script::Host& host);
}  // namespace vandra::core
