#pragma once
// One TCP socket of a connection, from one connect to its close.
//
// Thread rules: the Asio socket object is only ever touched on the worker thread
// (connect, send, close are posted there), so the two threads never race on it.
// The main thread reads and polls through the descriptor the worker publishes
// once the connect has succeeded, and never after it has asked for the close;
// the descriptor stays open until that close runs on the worker.

#include "net/ByteBuffer.h"

#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace vandra::net {

// What a connection shares with the completions of its sockets on the worker.
// Nothing in here refers to scripts or to the connection object itself, so a
// completion that comes late finds only plain data.
struct ConnectionShared {
    std::atomic<bool> connectFailedPending{false};

    void SetFailure(std::string message) {
        std::lock_guard<std::mutex> lock(failureMutex);
        failure = std::move(message);
    }
    std::string TakeFailure() {
        std::lock_guard<std::mutex> lock(failureMutex);
        return std::move(failure);
    }

    // The cache of sent bytes: the main thread appends, the send completion reads.
    std::mutex sentMutex;
    ByteBuffer sendedData;

private:
    std::mutex failureMutex;
    std::string failure;
};

class TcpLink : public std::enable_shared_from_this<TcpLink> {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Runs on the worker after each whole send with the bytes sent (0 on failure).
    using SendDone = void (*)(ConnectionShared&, std::size_t sent, const std::error_code&);

    TcpLink(asio::io_context& io, std::shared_ptr<ConnectionShared> shared);
    ~TcpLink();

    // Main thread, before anything is started: makes the socket (throws asio::system_error).
    void Open(const asio::ip::tcp& protocol);
    bool IsV6() const { return v6_; }

    // Connects to the endpoints in order; the completion runs on the worker.
    void StartConnect(std::vector<asio::ip::tcp::endpoint> endpoints);
    // Queues a whole packet; packets go out in order, one write after the other.
    void StartSend(std::shared_ptr<const Bytes> data, SendDone done);
    // Closes on the worker. The main thread must not use this link afterwards.
    // A silent close reports no connect failure for a connect it abandons.
    void Close(bool silent = false);

    // Main thread.
    bool Connected() const { return connected_.load(std::memory_order_acquire); }
    bool Closed() const { return closed_.load(std::memory_order_acquire); }
    void MarkBroken() { connected_.store(false, std::memory_order_release); }
    // Bytes ready to read without blocking.
    std::size_t Available(std::error_code& ec) const;
    // Reads up to `len` bytes without blocking; 0 with no error means nothing was there.
    std::size_t Receive(std::uint8_t* buf, std::size_t len, std::error_code& ec);
    // True when a read would not block (data, end of stream or error) within the timeout.
    bool PollReadable(int microseconds, std::error_code& ec) const;
    int NativeHandle() const { return fd_.load(std::memory_order_acquire); }

private:
    // Hands a failed connect to the connection's next step, unless the close was silent.
    void ReportConnectFailure(const asio::error_code& ec);
    void WriteNext();

    asio::ip::tcp::socket socket_;
    std::shared_ptr<ConnectionShared> shared_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> silent_{false};
    std::atomic<int> fd_{-1};
    bool v6_ = false;
    // Worker-only state.
    std::deque<std::pair<std::shared_ptr<const Bytes>, SendDone>> outbox_;
    bool writing_ = false;
};

}  // namespace vandra::net
