/*
 * Keeps one connection per server type, steps them in Update and retries the types queued in
 * reConnectList. Methods that need a connection get it from GetSocket, which creates a missing
 * one. Outcomes arrive as events: Start registers the handlers, which update the queue and then
 * call the script functions given to ConnectAsync. Those functions, reconnectNum and isConnected
 * are shared by all server types, so a new ConnectAsync replaces the callbacks for the others too.
 */
#include "net/NetManager.h"

#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Function.h"

#include <algorithm>
#include <exception>

namespace vandra::net {

namespace {

// The connection behind an event parameter, or null when it is not one.
std::shared_ptr<SocketTcp> ConnectionOf(const std::any& p) {
    // The pointer form of any_cast gives null on a mismatch instead of throwing. It matches the
    // exact type only, so an event must carry a shared_ptr<SocketTcp>, not one to a derived class.
    if (const auto* s = std::any_cast<std::shared_ptr<SocketTcp>>(&p)) return *s;
    return nullptr;
}

// What scripts receive for a connection: the most derived class they know.
script::Value ScriptValue(const std::shared_ptr<SocketTcp>& s) {
    if (auto p = std::dynamic_pointer_cast<SocketClientProxy>(s)) return script::Value(p);
    if (auto c = std::dynamic_pointer_cast<SocketClient>(s)) return script::Value(c);
    return script::Value(s);
}

}  // namespace

NetManager::~NetManager() = default;

void NetManager::Awake() { mInst = this; }

void NetManager::Start() {
    // Without an event hub nothing is registered, and a repeated call does not register the
    // handlers twice.
    if (!core::Events::msInst || listening_) return;
    auto* ev = core::Events::msInst.get();
    ev->AddEventListener(NetState::CONNECT_SUCCEED, core::GameEventCallBack(this, &NetManager::OnConnected), this);
    ev->AddEventListener(NetState::DISCONNECTED, core::GameEventCallBack(this, &NetManager::OnDisconnected), this);
    ev->AddEventListener(NetState::CONNECT_FAILED, core::GameEventCallBack(this, &NetManager::OnConnectFailed), this);
    listening_ = true;
}

void NetManager::OnDestroy() {
    // The handlers go first, so an event raised while the connections are cleared no longer
    // reaches this object.
    if (listening_ && core::Events::msInst) core::Events::msInst->RemoveEventListener(this);
    listening_ = false;
    Clear();
}

void NetManager::OnApplicationQuit() {
    Clear();
    engine::Log::Error("应用程序退出");
}

float NetManager::GameTime() const { return static_cast<float>(runtime().GetTime().time); }

bool NetManager::Queued(int serverType) const {
    return std::find(reConnectList.begin(), reConnectList.end(), serverType) != reConnectList.end();
}

void NetManager::Update() {
    // With reconnectTime at 10 and a timeout of 5, say, the next round of retries starts at 15.
    if (!reConnectList.empty() && GameTime() >= reconnectTime + reConnectCheckTimeout) {
        // Goes by index because a script callback run from IsReConnect may call ReConnect and
        // lengthen the list, which could invalidate an iterator.
        for (std::size_t i = 0; i < reConnectList.size(); ++i) IsReConnect(reConnectList[i], false);
        reconnectTime = GameTime();
    }
    // One connection's failure (a script error in one of its listeners, say) does not
    // keep the others from their step: every connection is stepped, then the first
    // failure goes on to the caller.
    std::exception_ptr failure;
    for (std::size_t i = 0; i < socketList.size(); ++i) {
        auto s = socketList[i];  // kept alive through its own step
        try {
            s->Loop();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Even a mere query such as IsConnected creates the connection object for a type not seen before.
// Since connections are added only here, after the search, a type never appears twice.
std::shared_ptr<SocketClientProxy> NetManager::GetSocket(int serverType) {
    for (auto& s : socketList)
        if (s->ServerType() == serverType) return s;
    auto s = std::make_shared<SocketClientProxy>(serverType);
    socketList.push_back(s);
    return s;
}

void NetManager::ConnectAsync(int serverType, const std::string& host, int port, script::Function connected,
                              script::Function disconnected, script::Function connectFailed,
                              script::Function reConnectFailed) {
    auto s = GetSocket(serverType);
    // The flag and callbacks are set before Connect, so an event raised during that call already
    // meets the new ones.
    isConnected = false;
    onConnected = std::move(connected);
    onDisconnected = std::move(disconnected);
    onConnectFailed = std::move(connectFailed);
    onReConnectFailed = std::move(reConnectFailed);
    s->Connect(host, port);
}

// Only queues the type; the attempt itself is made by a later Update, once the timeout has passed.
void NetManager::ReConnect(int serverType, bool isReConnect) {
    if (isReConnect && !Queued(serverType)) reConnectList.push_back(serverType);
}

bool NetManager::IsReConnect(int serverType, bool isFirstConnect) {
    // The test comes before the count goes up: with a MAX_RECONNECT_COUNT of 3, say, the counts 0
    // to 3 let four attempts through and the fifth call gives up. Successful connections set the
    // count back to 0.
    if (reconnectNum > MAX_RECONNECT_COUNT) {
        ReConnectFail(serverType);
        return false;
    }
    auto s = GetSocket(serverType);
    ++reconnectNum;
    // Restarts the waiting time, so the next round in Update does not follow at once.
    if (isFirstConnect) reconnectTime = GameTime();
    s->ReConnect();
    return true;
}

bool NetManager::IsConnected(int serverType, bool really) { return GetSocket(serverType)->IsConnected(really); }

void NetManager::AddListener(int serverType, std::uint32_t serviceId, const script::Function& callBack) {
    GetSocket(serverType)->AddListener(serviceId, callBack);
}

void NetManager::RemoveListener(int serverType, std::uint32_t serviceId, const script::Function& callBack) {
    GetSocket(serverType)->RemoveListener(serviceId, callBack);
}

void NetManager::SendData(int serverType, const SocketTcp::Bytes* data, std::uint32_t serviceid,
                          script::Value requestData) {
    GetSocket(serverType)->SendData(data, serviceid, std::move(requestData));
}

void NetManager::OnCloseAndClearTcp(int serverType) { GetSocket(serverType)->CloseAndInitTcp(); }

void NetManager::OnCloseAndClearAllTcp() {
    for (std::size_t i = 0; i < socketList.size(); ++i) OnCloseAndClearTcp(socketList[i]->ServerType());
}

void NetManager::Clear() {
    for (auto& s : socketList) s->Clear();
    socketList.clear();
}

void NetManager::ReConnectFail(int serverType) {
    auto it = std::find_if(socketList.begin(), socketList.end(),
                           [&](const auto& s) { return s->ServerType() == serverType; });
    if (it == socketList.end()) return;
    // Holds the connection past its removal from the list. The removal comes before the callback,
    // so a script that connects again from there gets a new connection. A second call for the same
    // type finds nothing and returns without the callback.
    auto s = *it;
    s->Clear();
    socketList.erase(it);
    if (onReConnectFailed) onReConnectFailed.Call(serverType);
}

void NetManager::OnConnected(const std::any& socker) {
    auto s = ConnectionOf(socker);
    if (!s) return;
    // Leaves the queue before the callback runs, so a ReConnect from within the script can queue
    // the type again.
    std::erase(reConnectList, s->ServerType());
    if (onConnected) onConnected.Call(ScriptValue(s));
    reconnectNum = 0;
    isConnected = true;
}

void NetManager::OnDisconnected(const std::any& socker) {
    auto s = ConnectionOf(socker);
    if (!s) return;
    if (!isConnected && !Queued(s->ServerType())) reConnectList.push_back(s->ServerType());
    if (onDisconnected) onDisconnected.Call(ScriptValue(s));
}

void NetManager::OnConnectFailed(const std::any& socket) {
    auto s = ConnectionOf(socket);
    if (!s) return;
    // The type stays queued through further failures and is taken out by OnConnected, so the test
    // keeps it from being tried twice in one round.
    if (!Queued(s->ServerType())) reConnectList.push_back(s->ServerType());
    if (onConnectFailed) onConnectFailed.Call(ScriptValue(s));
}

}  // namespace vandra::net
