// Packets decoded and dispatched to a Lua listener per second, over loopback from the
// game server, against a plain socket client that only reads the same bytes and
// counts the packets. Each iteration asks the server to send back one prebuilt stream.
#include "net_ratio.h"

#include "GameServer.h"
#include "config/bindings.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "net/SocketClientProxy.h"
#include "net/bindings.h"
#include "script/Bind.h"
#include "script/Host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kService = 77;
constexpr std::size_t kStreamBytes = 1u << 20;

std::size_t PacketsFor(std::size_t body) { return kStreamBytes / (13 + body); }

// The reply stream: `count` packets of `body` bytes, and the request that makes the
// server write it back as it is.
Bytes Request(std::size_t body, std::size_t count) {
    Bytes packet = gameserver::Frame(kService, 0, Bytes(body, 'b'), false);
    Bytes stream;
    stream.reserve(packet.size() * count);
    for (std::size_t i = 0; i < count; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
    Bytes req(12);
    auto put = [&](std::size_t at, std::uint32_t v) {
        req[at] = std::uint8_t(v >> 24), req[at + 1] = std::uint8_t(v >> 16), req[at + 2] = std::uint8_t(v >> 8),
        req[at + 3] = std::uint8_t(v);
    };
    put(0, static_cast<std::uint32_t>(stream.size()));
    put(4, 1);
    put(8, gameserver::kRaw);
    req.insert(req.end(), stream.begin(), stream.end());
    return req;
}

void BM_DispatchToLua(benchmark::State& state) {
    const std::size_t body = state.range(0), count = PacketsFor(body);
    engine::Log::SetConsoleEnabled(false);
    gameserver::GameServer server;
    server.Start();
    engine::Runtime runtime;
    script::Host host;
    shell::registerConfigBindings(host);
    GameFramework::registerNetBindings(host);
    host.DoString("n = 0 function listener(serverType, sd) n = n + 1 end");
    auto s = std::make_shared<GameFramework::SocketClientProxy>(1);
    s->AddListener(kService, script::Function(host.GetGlobal("listener").AsRef()));
    s->Connect("127.0.0.1", server.Port());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!s->IsConnected(false) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    s->Loop();
    // The request without its 12-byte header: Send frames it again.
    Bytes req = Request(body, count);
    Bytes raw(req.begin() + 12, req.end());
    double expected = 0;
    for (auto _ : state) {
        s->SocketClient::Send(raw, static_cast<std::int32_t>(gameserver::kRaw));
        expected += static_cast<double>(count);
        while (host.GetGlobal("n").AsNumber() < expected) s->Loop();
    }
    state.SetItemsProcessed(state.iterations() * count);
    s->Clear();
}

void BM_ReadAndCount(benchmark::State& state) {
    const std::size_t body = state.range(0), count = PacketsFor(body);
    gameserver::GameServer server;
    server.Start();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Bytes req = Request(body, count);
    std::vector<std::uint8_t> buf(1 << 16);
    for (auto _ : state) {
        for (std::size_t off = 0; off < req.size();) {
            ssize_t n = ::send(fd, req.data() + off, req.size() - off, 0);
            if (n <= 0) throw std::runtime_error("send");
            off += static_cast<std::size_t>(n);
        }
        // Count packets by walking their headers across reads.
        std::size_t packets = 0, skip = 0, headerHave = 0;
        std::uint8_t header[13];
        while (packets < count) {
            ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) throw std::runtime_error("recv");
            std::size_t i = 0, len = static_cast<std::size_t>(n);
            while (i < len) {
                if (skip) {
                    std::size_t k = std::min(skip, len - i);
                    skip -= k, i += k;
                    if (!skip) ++packets;
                    continue;
                }
                header[headerHave++] = buf[i++];
                if (headerHave == 13) {
                    headerHave = 0;
                    skip = (std::size_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
                    if (!skip) ++packets;
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    ::close(fd);
}

BENCHMARK(BM_DispatchToLua)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_ReadAndCount)->Arg(64)->Arg(4096)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return netbench::RunWithRatios(
        argc, argv,
        {{"dispatch to Lua vs read-and-count, 64-byte bodies", {"BM_DispatchToLua/64/real_time", "BM_ReadAndCount/64/real_time"}},
         {"dispatch to Lua vs read-and-count, 4 KiB bodies",
          {"BM_DispatchToLua/4096/real_time", "BM_ReadAndCount/4096/real_time"}}});
}
