#pragma once
// One TCP connection to one game server, identified by its server type. Connects
// and sends asynchronously (completions on the network worker), receives on the
// main thread and reports its state on the event bus under the NetState names.

#include "net/ByteBuffer.h"
#include "net/NetState.h"
#include "net/TcpLink.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace vandra::net {

// A socket failure that the caller must handle (raised out of the receive step).
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SocketTcp : public std::enable_shared_from_this<SocketTcp> {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit SocketTcp(int serverType);
    virtual ~SocketTcp();
    SocketTcp(const SocketTcp&) = delete;
    SocketTcp& operator=(const SocketTcp&) = delete;

    void SetAddress(const std::string& host, int port);
    virtual void Connect(const std::string& host, int port);
    // The receive hook: each chunk read from the socket.
    virtual void DoReceive(const std::uint8_t* data, int len);
    // Appends to the cache of sent bytes, then DoSend.
    virtual void Send(const Bytes& data);
    // Send completion, on the worker thread: touches only the cache of sent bytes.
    static void SendCallback(ConnectionShared& shared, std::size_t sent, const std::error_code& ec);
    virtual void OnDisConnect();
    // The per-frame step: announces a failed or a finished connect.
    virtual void Loop();
    virtual void ReConnect();
    virtual void Connect();
    virtual void Clear();

    void CloseAndInitTcp();
    void DoSend(const Bytes& data);
    bool IsConnected(bool really);
    int CheckReceive();
    void ClearCachedData();
    void ReSendCachedData();

    int Port() const { return port; }
    const std::string& Host() const { return host; }
    int ServerType() const { return serverType; }
    const std::string& ErrorMessage() const { return errorMessage; }
    bool IsStartConnect() const { return isStartConnect; }

    // Native-side inspection (tests, the network manager).
    bool HasSocket() const { return socket != nullptr; }
    bool SocketIsV6() const { return socket && socket->IsV6(); }
    std::int64_t SentCacheLength();
    // Bytes received and not read yet (0 without a connected socket).
    std::size_t BytesWaiting() const;

protected:
    // Send for a packet made for the purpose: the same steps, and the bytes handed to
    // the socket are the packet itself rather than a copy.
    // True when the packet was handed to the socket.
    bool SendPacket(Bytes&& packet);
    // The checks in front of a send (liveness test, closed socket), with their reports.
    bool SendAllowed();
    // Dispatches a NetState event with this connection as its parameter.
    void Dispatch(const char* event);
    void DropSocket(bool silent);
    // What one receive takes: a step reads, decodes and dispatches a chunk at a time.
    static constexpr std::size_t kReceiveChunk = 64 * 1024;
    // One receive of at most `max` bytes handed to DoReceive; the count, 0 when nothing was
    // there, -1 after a loss (reported).
    int ReceiveChunk(std::size_t max);
    // The receive found the connection broken: logged, and "DISCONNECTED".
    int ReceiveLost(const std::string& message);
    // Called before a receive writes into the receive buffer again (or moves it): whatever
    // still points into what the last receive brought must take its own copy now.
    virtual void BeforeReceiveBufferReused() {}
    // Whether `bytes` lie within what the last receive brought (valid until the next receive).
    bool InReceiveBuffer(std::span<const std::uint8_t> bytes) const {
        const std::uint8_t* begin = receiveBuffer_.data();
        return bytes.data() >= begin && bytes.data() + bytes.size() <= begin + receiveBuffer_.size();
    }

    std::shared_ptr<TcpLink> socket;
    std::string host;
    int port = 0;
    int serverType;
    std::string errorMessage;
    bool isStartConnect = false;
    bool responseConnect = true;
    std::shared_ptr<ConnectionShared> shared;

private:
    Bytes receiveBuffer_;        // reused by every receive
    unsigned lossReports_ = 0;   // OnDisConnect calls, so one loss is reported once
    bool loopbackPeer_ = false;  // the server is on this host's loopback interface
};

}  // namespace vandra::net
