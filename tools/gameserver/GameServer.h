#pragma once
// A small demo game server: speaks the client's packet framing (12-byte request
// headers, 13-byte reply headers, big-endian) on loopback. It answers each
// request with a reply of the same service and callback id whose body echoes the
// request body, and offers control services that tests and the demo use to make
// it compress, push, split, close, refuse connections or send raw bytes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gameserver {

using Bytes = std::vector<std::uint8_t>;

// Service ids the server treats as commands rather than requests.
// Bodies use the little-endian integers of the client's byte buffer.
enum Control : std::uint32_t {
    kClose = 900001,     // no body: close this connection at once, no reply
    kPush = 900002,      // int32 count, uint32 service, rest = payload: send count
                         // unrequested messages (callback id 0) after the ack
    kRefuse = 900003,    // int32 ms: stop accepting for that long (connects are refused)
    kSplit = 900004,     // int32 n[, int32 ms]: write this connection's later packets n bytes
                         // per write (0: whole), waiting ms between writes
    kCompress = 900005,  // byte 0/1: compress this connection's later replies
    kRaw = 900006,       // rest = bytes written to the socket as they are
    kReset = 900007,     // no body: reset this connection (the client's receive fails)
};

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;  // 0 picks a free port
    bool compress = false;   // compress every reply body
    std::size_t chunk = 0;   // 0 writes each packet whole
    std::chrono::milliseconds chunkDelay{0};
    std::uint32_t pushService = 0;  // with pushInterval: periodic unrequested messages
    std::chrono::milliseconds pushInterval{0};
    std::chrono::milliseconds refuseFor{0};  // refuse connections for this long at start
    std::size_t closeAfter = 0;              // close a connection after this many replies
    std::uint32_t maxBody = 16u << 20;       // larger requests close the connection
    bool verbose = false;
};

// The reply framing: 13-byte header (size, callback id, service, flag) + body.
Bytes Frame(std::uint32_t service, std::uint32_t callbackId, const Bytes& body, bool compress);

class GameServer {
public:
    explicit GameServer(Options options = {});
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts serving on a thread of its own; throws when it cannot bind.
    void Start();
    void Stop();
    std::uint16_t Port() const;

    void RefuseFor(std::chrono::milliseconds ms);
    // Sends an unrequested message to every open connection.
    void PushAll(std::uint32_t service, const Bytes& body, bool compress = false);
    // Writes raw bytes to every open connection.
    void SendRawAll(const Bytes& bytes);
    // The same without a copy: every connection writes the one buffer.
    void SendRawAll(std::shared_ptr<const Bytes> bytes);
    void CloseAll();

    std::size_t Accepted() const;
    std::size_t Requests() const;
    std::size_t OpenConnections() const;

    struct Impl;  // defined in GameServer.cpp

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace gameserver
