#pragma once
namespace vandra::script {
class Host;
}

namespace vandra::net {
// The network classes for scripts: GameFramework.ByteBuffer, SocketTcp, SocketClient,
// SocketClientProxy, SessionData and NetManager.
void registerNetBindings(script::Host& host);
}  // namespace vandra::net
