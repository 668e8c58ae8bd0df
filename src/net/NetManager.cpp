#include "net/NetManager.h"

#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Function.h"

#include <algorithm>
#include <exception>

namespace vandra::net {

NetManager* NetManager::mInst = nullptr;

namespace {

// The connection behind an event parameter, or null when it is not one.
std::shared_ptr<SocketTcp> ConnectionOf(const std::any& p) {
    if (const auto* s = std::any_cast<std::shared_ptr<SocketTcp>>(&p)) return *s;
    return nullptr;
}

// What scripts receive for a connection: the most derived class they know.
script::Value ScriptValue(const std::shared_ptr<SocketTcp>& s) {
    if (auto p = std::dynamic_pointer_cast<SocketClientProxy>(s)) return script::Value(p);
    if (auto c = std::dynamic_pointer_cast<SocketClient>(s)) return script::Value(c);
    return script::Value(s);
}

} // namespace

NetManager::~NetManager() {
    if (mInst == this) mInst = nullptr;
}

void NetManager::Awake() { mInst = this; }

void NetManager::Start() {
    if (!core::Events::msInst || listening_) return;
    auto* ev = core::Events::msInst;
    ev->AddEventListener(NetState::CONNECT_SUCCEED, core::GameEventCallBack(this, &NetManager::OnConnected), this);
    ev->AddEventListener(NetState::DISCONNECTED, core::GameEventCallBack(this, &NetManager::OnDisconnected), this);
    ev->AddEventListener(NetState::CONNECT_FAILED, core::GameEventCallBack(this, &NetManager::OnConnectFailed), this);
    listening_ = true;
}

void NetManager::OnDestroy() {
    if (listening_ && core::Events::msInst) core::Events::msInst->RemoveEventListener(this);
    listening_ = false;
    Clear();
    if (mInst == this) mInst = nullptr;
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
    if (!reConnectList.empty() && GameTime() >= reconnectTime + reConnectCheckTimeout) {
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

std::shared_ptr<SocketClientProxy> NetManager::GetSocket(int _serverType) {
    for (auto& s : socketList)
        if (s->ServerType() == _serverType) return s;
    auto s = std::make_shared<SocketClientProxy>(_serverType);
    socketList.push_back(s);
    return s;
}

void NetManager::ConnectAsync(int _serverType, const std::string& _host, int _port, script::Function _onConnected,
                              script::Function _onDisconnected, script::Function _onConnectFailed,
                              script::Function _onReConnectFailed) {
    auto s = GetSocket(_serverType);
    isConnected = false;
    onConnected = std::move(_onConnected);
    onDisconnected = std::move(_onDisconnected);
    onConnectFailed = std::move(_onConnectFailed);
    onReConnectFailed = std::move(_onReConnectFailed);
    s->Connect(_host, _port);
}

void NetManager::ReConnect(int _serverType, bool _isReConnect) {
    if (_isReConnect && !Queued(_serverType)) reConnectList.push_back(_serverType);
}

bool NetManager::IsReConnect(int _serverType, bool _isFirstConnect) {
    if (reconnectNum > MAX_RECONNECT_COUNT) {
        ReConnectFail(_serverType);
        return false;
    }
    auto s = GetSocket(_serverType);
    ++reconnectNum;
    if (_isFirstConnect) reconnectTime = GameTime();
    s->ReConnect();
    return true;
}

bool NetManager::IsConnected(int _serverType, bool _really) { return GetSocket(_serverType)->IsConnected(_really); }

void NetManager::AddListener(int _serverType, std::uint32_t _serviceId, const script::Function& _callBack) {
    GetSocket(_serverType)->AddListener(_serviceId, _callBack);
}

void NetManager::RemoveListener(int _serverType, std::uint32_t _serviceId, const script::Function& _callBack) {
    GetSocket(_serverType)->RemoveListener(_serviceId, _callBack);
}

void NetManager::SendData(int _serverType, const SocketTcp::Bytes* _data, std::uint32_t _serviceid,
                          script::Value _requestData) {
    GetSocket(_serverType)->SendData(_data, _serviceid, std::move(_requestData));
}

void NetManager::OnCloseAndClearTcp(int _serverType) { GetSocket(_serverType)->CloseAndInitTcp(); }

void NetManager::OnCloseAndClearAllTcp() {
    for (std::size_t i = 0; i < socketList.size(); ++i) OnCloseAndClearTcp(socketList[i]->ServerType());
}

void NetManager::Clear() {
    for (auto& s : socketList) s->Clear();
    socketList.clear();
}

void NetManager::ReConnectFail(int _serverType) {
    auto it = std::find_if(socketList.begin(), socketList.end(),
                           [&](const auto& s) { return s->ServerType() == _serverType; });
    if (it == socketList.end()) return;
    auto s = *it;
    s->Clear();
    socketList.erase(it);
    if (onReConnectFailed) onReConnectFailed.Call(_serverType);
}

void NetManager::OnConnected(const std::any& _socker) {
    auto s = ConnectionOf(_socker);
    if (!s) return;
    std::erase(reConnectList, s->ServerType());
    if (onConnected) onConnected.Call(ScriptValue(s));
    reconnectNum = 0;
    isConnected = true;
}

void NetManager::OnDisconnected(const std::any& _socker) {
    auto s = ConnectionOf(_socker);
    if (!s) return;
    if (!isConnected && !Queued(s->ServerType())) reConnectList.push_back(s->ServerType());
    if (onDisconnected) onDisconnected.Call(ScriptValue(s));
}

void NetManager::OnConnectFailed(const std::any& _socket) {
    auto s = ConnectionOf(_socket);
    if (!s) return;
    if (!Queued(s->ServerType())) reConnectList.push_back(s->ServerType());
    if (onConnectFailed) onConnectFailed.Call(ScriptValue(s));
}

}  // namespace vandra::net
