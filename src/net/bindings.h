#pragma once
namespace script {
class Host;
}

namespace GameFramework {
// The network classes for scripts: GameFramework.ByteBuffer, SocketTcp, SocketClient,
// SocketClientProxy, SessionData and NetManager.
void registerNetBindings(script::Host& host);
}
