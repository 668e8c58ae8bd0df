#pragma once
// A runtime with the event bus and the network manager, a script host with the
// network classes, and a real game server on loopback.

#include "GameServer.h"
#include "config/bindings.h"
#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "net/NetManager.h"
#include "net/bindings.h"
#include "script/Bind.h"
#include "script/Host.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Holds a loopback port where nothing listens (bound, never listening), so connects to
// it are refused and no parallel test can take it meanwhile.
class DeadPort {
public:
    DeadPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~DeadPort() { Release(); }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    std::uint16_t port() const { return port_; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Records the NetState events of the bus in order.
struct EventLog {
    std::vector<std::string> names;
    std::vector<std::shared_ptr<vandra::net::SocketTcp>> sockets;
    void Attach(vandra::core::Events& ev) {
        for (const char* n : {vandra::net::NetState::CONNECT_SUCCEED, vandra::net::NetState::CONNECT_FAILED,
                              vandra::net::NetState::DISCONNECTED}) {
            std::string name = n;
            ev.AddEventListener(n, vandra::core::GameEventCallBack(this, n, [this, name](const std::any& p) {
                                    names.push_back(name);
                                    auto* s = std::any_cast<std::shared_ptr<vandra::net::SocketTcp>>(&p);
                                    sockets.push_back(s ? *s : nullptr);
                                }));
        }
    }
    int Count(const std::string& n) const { return static_cast<int>(std::count(names.begin(), names.end(), n)); }
};

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vandra::engine::Log::SetConsoleEnabled(false);
        auto& obj = runtime.CreateObject("Game");
        events = &obj.AddComponent<vandra::core::Events>();
        net = &obj.AddComponent<vandra::net::NetManager>();
        log.Attach(*events);
        vandra::config::registerConfigBindings(host);
        vandra::net::registerNetBindings(host);
        runtime.Tick(0.02);  // Start: the manager listens on the bus
    }
    void TearDown() override {
        if (net && vandra::net::NetManager::mInst) net->Clear();
        server.reset();
    }

    void StartServer(gameserver::Options o = {}) {
        server = std::make_unique<gameserver::GameServer>(std::move(o));
        server->Start();
    }

    // Runs frames (game time `dt` each) until `done` holds; real network I/O needs a few.
    bool TickUntil(const std::function<bool()>& done, double dt = 0.02, double wallSeconds = 5) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            runtime.Tick(dt);
            if (done()) return true;
            std::this_thread::yield();
        }
        return done();
    }

    // The server side of a connection exists only once the server has accepted it.
    bool WaitServerConnections(std::size_t n) {
        return TickUntil([&] { return server->OpenConnections() == n; }, 0.0);
    }

    // Runs a chunk and gives back the global "result".
    vandra::script::Value Lua(const std::string& code) {
        host.DoString(code);
        return host.GetGlobal("result");
    }

    vandra::engine::LogCapture logs;
    vandra::engine::Runtime runtime;
    vandra::script::Host host;
    vandra::core::Events* events = nullptr;
    vandra::net::NetManager* net = nullptr;
    EventLog log;
    std::unique_ptr<gameserver::GameServer> server;
};

// Little-endian helpers for control-service bodies.
inline std::vector<std::uint8_t> LE32(std::initializer_list<std::uint32_t> vs) {
    std::vector<std::uint8_t> out;
    for (auto v : vs)
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    return out;
}

}  // namespace nettest
