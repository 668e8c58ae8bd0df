#pragma once

namespace script {
class Host;
}

namespace shell {

// Timers and interval events for scripts: Vandra.TimerManager and TimeManager.
void registerTimingBindings(script::Host& host);

}  // namespace shell
