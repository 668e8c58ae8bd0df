#pragma once

namespace vandra::script {
class Host;
}

namespace vandra::timing {

// Timers and interval events for scripts: Vandra.TimerManager and TimeManager.
void registerTimingBindings(script::Host& host);

}  // namespace vandra::timing
