/*
 * Drives the client end of one TCP connection: it resolves an address and starts the connect,
 * sends packets, and takes received bytes without blocking to hand them to DoReceive. Connect
 * results are polled, so Loop has to run regularly: it turns a failure flag in the shared state,
 * or a socket found connected, into an event. Outgoing packets are also recorded in a cache in
 * that shared state until SendCallback counts them as sent. The cache is guarded by a mutex, which
 * is released before anything that can raise an event.
 */
#include "net/SocketTcp.h"

#include "core/Events.h"
#include "engine/Log.h"
#include "net/NetWorker.h"
#include "net/Reachability.h"

#include <asio/ip/tcp.hpp>

#include <algorithm>
#include <any>
#include <limits>

namespace vandra::net {

namespace {

constexpr const char* kDisconnected = "--------------------NetState.DISCONNECTED--------------------------";
constexpr const char* kIsConnectedLost =
    "--------------------NetState.DISCONNECTED-------------------IsConnected------- ";
constexpr const char* kReceiveLost = "--------------------NetState.DISCONNECTED-------------------CheckReceive------- ";
constexpr const char* kReceiveClosed =
    "--------------------NetState.DISCONNECTED-------------------CheckReceive2------- ";
constexpr const char* kSendClosed = "--------------------DoSend-------------------CheckReceive1------- ";
constexpr const char* kSendRefused = "--------------------DoSend-------------------CheckReceive3------- ";
constexpr const char* kDisposed = "Cannot access a disposed object.";

}  // namespace

SocketTcp::SocketTcp(int serverType_) : serverType(serverType_), shared(std::make_shared<ConnectionShared>()) {}

SocketTcp::~SocketTcp() {
    if (socket) socket->Close(true);
}

void SocketTcp::SetAddress(const std::string& host_, int port_) {
    host = host_;
    port = port_;
}

void SocketTcp::DropSocket(bool silent) {
    if (socket) {
        socket->Close(silent);
        socket.reset();
    }
}

// Name resolution is synchronous and holds up the caller. A failure in here raises CONNECT_FAILED
// at once, while one that comes after StartConnect is picked up by Loop. Success is announced only
// if responseConnect is already true, since this method does not set it.
void SocketTcp::Connect(const std::string& host_, int port_) {
    host = host_;
    port = port_;
    try {
        asio::io_context& io = NetWorker::Instance().io();
        asio::ip::tcp::resolver resolver(io);
        if (port_ < 0 || port_ > 65535) throw std::invalid_argument("port out of range: " + std::to_string(port_));
        auto results = resolver.resolve(host_, std::to_string(port_));
        std::vector<asio::ip::tcp::endpoint> endpoints;
        for (const auto& r : results) endpoints.push_back(r.endpoint());
        if (endpoints.empty()) throw std::runtime_error("No such host is known");
        // The socket's family follows the first address; the others of that family follow it in order.
        const asio::ip::tcp protocol = endpoints.front().protocol();
        // The link is opened for a single protocol, so endpoints of the other family cannot be
        // tried on it. Addresses resolved as v6, v4, v6 leave the two v6 ones.
        std::erase_if(endpoints, [&](const auto& e) { return e.protocol() != protocol; });
        loopbackPeer_ =
            std::all_of(endpoints.begin(), endpoints.end(), [](const auto& e) { return e.address().is_loopback(); });
        // Built and opened before the old socket is dropped: if either step throws, the earlier
        // connection is still in place.
        auto link = std::make_shared<TcpLink>(io, shared);
        link->Open(protocol);
        // A socket left by an earlier connect is closed; its unfinished connect reports nothing.
        DropSocket(true);
        socket = link;
        socket->StartConnect(std::move(endpoints));
    } catch (const std::exception& e) {
        errorMessage = e.what();
        Dispatch(NetState::CONNECT_FAILED);
    }
}

void SocketTcp::Connect() {
    if (!host.empty() && port > 0) Connect(host, port);
}

void SocketTcp::ReConnect() {
    DropSocket(false);
    responseConnect = true;
    Connect();
}

void SocketTcp::CloseAndInitTcp() {
    // Silent: a connect it abandons reports no failure, not even one already on its way.
    DropSocket(true);
    shared->connectFailedPending.store(false, std::memory_order_release);
    responseConnect = true;
}

void SocketTcp::Clear() {
    ClearCachedData();
    errorMessage.clear();
    isStartConnect = false;
    responseConnect = true;
    DropSocket(false);
}

void SocketTcp::DoReceive(const std::uint8_t*, int) {}

void SocketTcp::Send(const Bytes& data) { SendPacket(Bytes(data)); }

// The packet enters the cache before the connection is tested, so a refused one is still there for
// ReSendCachedData. True means it was handed to the socket, not that it has arrived.
bool SocketTcp::SendPacket(Bytes&& packet) {
    {
        std::lock_guard<std::mutex> lock(shared->sentMutex);
        shared->sendedData.WriteBytes(packet);
    }
    if (!SendAllowed()) return false;
    socket->StartSend(std::make_shared<const Bytes>(std::move(packet)), &SocketTcp::SendCallback);
    return true;
}

// Works on the shared state alone and needs no live SocketTcp. With 100 bytes cached and 60 sent,
// 40 stay readable.
void SocketTcp::SendCallback(ConnectionShared& s, std::size_t sent, const std::error_code&) {
    std::lock_guard<std::mutex> lock(s.sentMutex);
    s.sendedData.ReadBytes(
        static_cast<std::int32_t>(std::min<std::size_t>(sent, std::numeric_limits<std::int32_t>::max())));
    if (s.sendedData.ReadableLen() == 0) s.sendedData.Clear();
}

// The test can itself receive, so DoReceive may run from inside a send.
bool SocketTcp::SendAllowed() {
    // If the count goes from 3 to 4 during the test, the loss was already announced and a second
    // event is suppressed. A plain close by the server leaves it at 3, and the event is raised
    // below.
    const unsigned reports = lossReports_;
    if (!IsConnected(true)) {
        engine::Log::Error(kSendRefused);
        // A receive inside the test may already have found the loss and reported it.
        if (lossReports_ == reports) OnDisConnect();
        return false;
    }
    if (!socket || socket->Closed()) {
        errorMessage = kDisposed;
        engine::Log::Error(std::string(kSendClosed) + errorMessage);
        OnDisConnect();
        return false;
    }
    return true;
}

// Unlike SendPacket, this does not add the bytes to the cache.
void SocketTcp::DoSend(const Bytes& data) {
    if (SendAllowed()) socket->StartSend(std::make_shared<const Bytes>(data), &SocketTcp::SendCallback);
}

// The quick form only looks at local state. The thorough form also polls the socket and, when it
// is readable, consumes the data through CheckReceive.
bool SocketTcp::IsConnected(bool really) {
    bool quick = socket && socket->Connected() && Reachability::IsReachable(loopbackPeer_);
    if (!really || !quick) return quick;
    try {
        std::error_code ec;
        bool readable = socket->PollReadable(100, ec);
        if (ec) throw SocketError(ec.message());
        if (!readable) return true;
        // Readable with nothing to read: the server closed the connection.
        int n = CheckReceive();
        // The socket is checked again because DoReceive may have led to its being dropped.
        return n > 0 && socket != nullptr;
    } catch (const std::exception&) {
        engine::Log::Error(std::string(kIsConnectedLost) + "True");
        OnDisConnect();
        return false;
    }
}

int SocketTcp::CheckReceive() {
    // One non-blocking receive takes what is there; only a full chunk asks how much more has
    // come, and takes that in a second receive.
    const int got = ReceiveChunk(kReceiveChunk);
    if (got != static_cast<int>(kReceiveChunk)) return got;
    std::error_code ec;
    const std::size_t more = socket ? socket->Available(ec) : 0;
    if (ec) return ReceiveLost(ec.message());
    if (more == 0) return got;
    // Subtracting what was already received keeps the returned sum within int. If this second
    // receive fails the result is -1, although the first chunk has already been delivered.
    const int rest =
        ReceiveChunk(std::min<std::size_t>(more, static_cast<std::size_t>(std::numeric_limits<int>::max()) - got));
    return rest < 0 ? rest : got + rest;
}

// Returns the number of bytes delivered, 0 when none came (end of stream included), or -1 once a
// loss has been reported.
int SocketTcp::ReceiveChunk(std::size_t max) {
    if (!socket || !socket->Connected()) {
        engine::Log::Error(std::string(kReceiveLost) + "False");
        OnDisConnect();
        return -1;
    }
    if (socket->Closed()) {
        errorMessage = kDisposed;
        engine::Log::Error(std::string(kReceiveClosed) + errorMessage);
        OnDisConnect();
        return -1;
    }
    max =
        std::min<std::size_t>(std::max<std::size_t>(max, 1), static_cast<std::size_t>(std::numeric_limits<int>::max()));
    // Must come before the resize and the receive: undispatched records may hold views into this
    // buffer, which the one can move and the other overwrites.
    BeforeReceiveBufferReused();
    if (receiveBuffer_.size() < max) receiveBuffer_.resize(max);
    // The receive, unlike a count of available bytes, also reports a connection the server
    // reset, so that is noticed in this step rather than by the next send.
    std::error_code ec;
    std::size_t got = socket->Receive(receiveBuffer_.data(), max, ec);
    if (ec && ec != asio::error::eof) return ReceiveLost(ec.message());
    if (got == 0) return 0;
    DoReceive(receiveBuffer_.data(), static_cast<int>(got));
    return static_cast<int>(got);
}

// Needs a non-null socket; both callers get here only with an error that the socket returned.
int SocketTcp::ReceiveLost(const std::string& message) {
    // A reset or another socket error: the connection is gone, reported now rather than
    // by the next send, and nothing is raised out of the caller's step.
    errorMessage = message;
    socket->MarkBroken();
    engine::Log::Error(std::string(kReceiveClosed) + errorMessage);
    OnDisConnect();
    return -1;
}

void SocketTcp::OnDisConnect() {
    ++lossReports_;
    engine::Log::Error(kDisconnected);
    Dispatch(NetState::DISCONNECTED);
}

void SocketTcp::Loop() {
    // The exchange takes the flag and clears it in one step, so each failure is reported once.
    if (shared->connectFailedPending.exchange(false, std::memory_order_acq_rel)) {
        errorMessage = shared->TakeFailure();
        Dispatch(NetState::CONNECT_FAILED);
    }
    if (socket && socket->Connected() && responseConnect) {
        // Cleared before the event, so a handler that calls ReConnect can set it again and have
        // the next success announced.
        responseConnect = false;
        Dispatch(NetState::CONNECT_SUCCEED);
    }
}

void SocketTcp::ClearCachedData() {
    std::lock_guard<std::mutex> lock(shared->sentMutex);
    shared->sendedData.Clear();
}

// The lock covers only the read. DoSend can raise a disconnect event, and a handler that touched
// the cache would deadlock on the same mutex.
void SocketTcp::ReSendCachedData() {
    while (true) {
        Bytes block;
        {
            std::lock_guard<std::mutex> lock(shared->sentMutex);
            std::int64_t n = shared->sendedData.ReadableLen();
            if (n <= 0) return;
            block = shared->sendedData.ReadBytes(
                static_cast<std::int32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max())));
        }
        // Stops the loop if the read yields nothing although bytes were counted.
        if (block.empty()) return;
        DoSend(block);
    }
}

std::int64_t SocketTcp::SentCacheLength() {
    std::lock_guard<std::mutex> lock(shared->sentMutex);
    return static_cast<std::int64_t>(shared->sendedData.Length());
}

std::size_t SocketTcp::BytesWaiting() const {
    if (!socket || !socket->Connected()) return 0;
    std::error_code ec;
    return socket->Available(ec);
}

void SocketTcp::Dispatch(const char* event) {
    if (!core::Events::msInst) return;
    // Holding a shared pointer keeps the connection alive while handlers run. If no shared_ptr
    // owns it, the event still goes out, carrying a null pointer.
    std::shared_ptr<SocketTcp> self = weak_from_this().lock();
    core::Events::msInst->DispatchEvent(event, std::any(self));
}

}  // namespace vandra::net
