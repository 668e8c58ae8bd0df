#pragma once

namespace vandra::script {
class Host;
}

namespace vandra::sdk {

// The channel-aggregator bridge's script front (the other SDK layers have no script binding).
void registerSdkBindings(script::Host& host);

}  // namespace vandra::sdk
