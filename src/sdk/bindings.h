#pragma once

namespace script {
class Host;
}

namespace shell {

// The channel-aggregator bridge's script front (the other SDK layers have no script binding).
void registerSdkBindings(script::Host& host);

}  // namespace shell
