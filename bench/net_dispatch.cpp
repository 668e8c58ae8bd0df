// Packets decoded and dispatched to a Lua listener per second, over loopback from the
// game server, against a plain socket client that only reads the same bytes and
// counts the packets. Each iteration has the server write one prebuilt stream (no request
// is framed or sent by the client), and the client's loop reads the connection's native
// count of dispatched records (no script global is looked up per step).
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
#include <ctime>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kService = 77;
constexpr std::size_t kStreamBytes = 1u << 20;

// Each packet is a 13-byte header plus its body, rounded down to whole packets: 64-byte bodies
// give 1048576 / 77 = 13617 packets, 4096-byte bodies 255.
std::size_t PacketsFor(std::size_t body) { return kStreamBytes / (13 + body); }

// The stream the server writes: `count` packets of `body` bytes of service kService.
Bytes Stream(std::size_t body, std::size_t count) {
    Bytes packet = gameserver::Frame(kService, 0, Bytes(body, 'b'), false);
    Bytes stream;
    stream.reserve(packet.size() * count);
    // One framed packet is repeated, so framing is paid once and the stream ends exactly on a
    // packet boundary.
    for (std::size_t i = 0; i < count; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
    return stream;
}

double ThreadCpuSeconds() {
    timespec ts{};
    // Counts the calling thread alone, so work done on other threads is not charged to the client.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool WaitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Asked once more after the loop, so a condition that came true right at the five-second
    // deadline still counts.
    return done();
}

void BM_DispatchToLua(benchmark::State& state) {
    const std::size_t body = state.range(0), count = PacketsFor(body);
    vandra::engine::Log::SetConsoleEnabled(false);
    gameserver::GameServer server;
    server.Start();
    vandra::engine::Runtime runtime;
    vandra::script::Host host;
    vandra::config::registerConfigBindings(host);
    vandra::net::registerNetBindings(host);
    // The listener a game would write for a push: it looks at the record and counts it.
    host.DoString("local n = 0 function listener(serverType, sd) n = n + 1 end function count() return n end");
    auto s = std::make_shared<vandra::net::SocketClientProxy>(1);
    s->AddListener(kService, vandra::script::Function(host.GetGlobal("listener").AsRef()));
    s->Connect("127.0.0.1", server.Port());
    // A TCP client can be connected before the server has accepted it, so both ends are awaited
    // before a stream is sent.
    if (!WaitFor([&] { return s->IsConnected(false); }) || !WaitFor([&] { return server.OpenConnections() == 1; }))
        throw std::runtime_error("no connection");
    // Runs once before the count and the CPU clock are read, which keeps this first step out of
    // the per-packet figure.
    s->Loop();
    const auto stream = std::make_shared<const Bytes>(Stream(body, count));
    std::uint64_t expected = s->DispatchedCount();
    const double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) {
        server.SendRawAll(stream);
        // A running total over all iterations. The iteration ends once the native count reaches
        // it, so one stream is fully dispatched before the next is sent.
        expected += count;
        while (s->DispatchedCount() < expected) s->Loop();
    }
    host.DoString("dispatched = count()");
    // The Lua counter starts at 0 while expected starts at DispatchedCount(), so they agree only
    // if nothing was dispatched before the first stream.
    if (host.GetGlobal("dispatched").AsNumber() != static_cast<double>(expected))
        state.SkipWithError("the listener did not see every packet");
    state.counters["cpu_ns_per_packet"] = (ThreadCpuSeconds() - cpu0) * 1e9 / double(state.iterations() * count);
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
    if (!WaitFor([&] { return server.OpenConnections() == 1; })) throw std::runtime_error("no connection");
    const auto stream = std::make_shared<const Bytes>(Stream(body, count));
    // A read may return many small packets or only part of one, so the parser below cannot assume
    // that a read starts at a header.
    std::vector<std::uint8_t> buf(1 << 16);
    const double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) {
        server.SendRawAll(stream);
        // Count packets by walking their headers across reads.
        std::size_t packets = 0, skip = 0, headerHave = 0;
        // The header bytes, headerHave and skip live outside the receive loop, so a header or body
        // split between two reads is carried on in the next.
        std::uint8_t header[13];
        while (packets < count) {
            ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            // Zero means the server closed the connection. Without the throw the loop would wait
            // for packets that never come.
            if (n <= 0) throw std::runtime_error("recv");
            std::size_t i = 0, len = static_cast<std::size_t>(n);
            while (i < len) {
                if (skip) {
                    // Body bytes are passed over in one step: with 4096 to skip and 1000 left in
                    // the read, k is 1000 and 3096 remain for the next read.
                    std::size_t k = std::min(skip, len - i);
                    skip -= k, i += k;
                    if (!skip) ++packets;
                    continue;
                }
                header[headerHave++] = buf[i++];
                if (headerHave == 13) {
                    headerHave = 0;
                    // The first four header bytes hold the body length, high byte first and
                    // without the header: 00 00 10 00 is 4096.
                    skip = (std::size_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
                    // A packet with no body is complete here, since the skip branch above would
                    // never run for it.
                    if (!skip) ++packets;
                }
            }
        }
    }
    state.counters["cpu_ns_per_packet"] = (ThreadCpuSeconds() - cpu0) * 1e9 / double(state.iterations() * count);
    state.SetItemsProcessed(state.iterations() * count);
    ::close(fd);
}

// Wall-clock time sets the rate, so waiting for the socket counts. It also adds "/real_time" to
// the benchmark names, which main has to spell out to find the results.
BENCHMARK(BM_DispatchToLua)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_ReadAndCount)->Arg(64)->Arg(4096)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return netbench::RunWithRatios(argc, argv,
                                   {{"dispatch to Lua vs read-and-count, 64-byte bodies",
                                     {"BM_DispatchToLua/64/real_time", "BM_ReadAndCount/64/real_time"}},
                                    {"dispatch to Lua vs read-and-count, 4 KiB bodies",
                                     {"BM_DispatchToLua/4096/real_time", "BM_ReadAndCount/4096/real_time"}}});
}
