#pragma once
// The network manager: owns one connection per server type, starts connections
// with four script callbacks, runs every connection's per-frame step, turns the
// connection events into script calls and applies the reconnect policy (one
// attempt per queued server type every 3 seconds, at most 31 attempts between
// two successful connections).

#include "engine/Instance.h"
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
    static inline engine::Instance<NetManager> mInst;
    static constexpr int MAX_RECONNECT_COUNT = 30;
    static constexpr int reConnectCheckTimeout = 3;

    ~NetManager() override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    std::shared_ptr<SocketClientProxy> GetSocket(int serverType);
    void ConnectAsync(int serverType, const std::string& host, int port, script::Function connected,
                      script::Function disconnected, script::Function connectFailed, script::Function reConnectFailed);
    void ReConnect(int serverType, bool isReConnect);
    bool IsReConnect(int serverType, bool isFirstConnect);
    bool IsConnected(int serverType, bool really);
    void AddListener(int serverType, std::uint32_t serviceId, const script::Function& callBack);
    void RemoveListener(int serverType, std::uint32_t serviceId, const script::Function& callBack);
    void SendData(int serverType, const SocketTcp::Bytes* data, std::uint32_t serviceid, script::Value requestData);
    void OnCloseAndClearTcp(int serverType);
    void OnCloseAndClearAllTcp();
    void Clear();
    void ReConnectFail(int serverType);

    // Event-bus listeners; each ignores a parameter that is not a connection.
    void OnConnected(const std::any& socker);
    void OnDisconnected(const std::any& socker);
    void OnConnectFailed(const std::any& socket);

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
