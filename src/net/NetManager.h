#pragma once
// The network manager: owns one connection per server type, starts connections
// with four script callbacks, runs every connection's per-frame step, turns the
// connection events into script calls and applies the reconnect policy (one
// attempt per queued server type every 3 seconds, at most 31 attempts between
// two successful connections).

#include "engine/Component.h"
#include "net/SocketClientProxy.h"
#include "script/Ref.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace vandra::net {

class NetManager : public engine::Component {
public:
    static NetManager* mInst;
    static constexpr int MAX_RECONNECT_COUNT = 30;
    static constexpr int reConnectCheckTimeout = 3;

    ~NetManager() override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    std::shared_ptr<SocketClientProxy> GetSocket(int _serverType);
    void ConnectAsync(int _serverType, const std::string& _host, int _port, script::Function _onConnected,
                      script::Function _onDisconnected, script::Function _onConnectFailed,
                      script::Function _onReConnectFailed);
    void ReConnect(int _serverType, bool _isReConnect);
    bool IsReConnect(int _serverType, bool _isFirstConnect);
    bool IsConnected(int _serverType, bool _really);
    void AddListener(int _serverType, std::uint32_t _serviceId, const script::Function& _callBack);
    void RemoveListener(int _serverType, std::uint32_t _serviceId, const script::Function& _callBack);
    void SendData(int _serverType, const SocketTcp::Bytes* _data, std::uint32_t _serviceid, script::Value _requestData);
    void OnCloseAndClearTcp(int _serverType);
    void OnCloseAndClearAllTcp();
    void Clear();
    void ReConnectFail(int _serverType);

    // Event-bus listeners; each ignores a parameter that is not a connection.
    void OnConnected(const std::any& _socker);
    void OnDisconnected(const std::any& _socker);
    void OnConnectFailed(const std::any& _socket);

    std::vector<int> reConnectList;
    float reconnectTime = 0;
    int reconnectNum = 0;
    bool isConnected = false;
    script::Function onConnected, onDisconnected, onConnectFailed, onReConnectFailed;
    std::vector<std::shared_ptr<SocketClientProxy>> socketList;

private:
    bool Queued(int serverType) const;
    float GameTime() const;
    bool listening_ = false;
};

}  // namespace vandra::net
