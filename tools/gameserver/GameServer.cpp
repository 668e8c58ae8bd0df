/*
 * Runs a loopback-style TCP server whose whole state lives on one io thread. Listen binds and
 * starts the accept chain; each accepted connection becomes a Session that reads, cuts its input
 * into requests, handles them and queues replies, which are written one at a time. The public
 * methods that act on a running server do not touch connections directly but post work to that
 * thread, so the sessions need no locks; only the port and the counters are atomic for outside
 * readers. Start must come before Stop, which closes everything on the io thread and joins it.
 */
#include "GameServer.h"

#include <asio.hpp>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <set>
#include <stdexcept>
#include <thread>

namespace gameserver {

namespace {

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void PutBE32(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

std::uint32_t BE32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Returns 0 when fewer than four bytes remain at the offset, so a control request with a short
// body acts as if the missing number were 0.
std::uint32_t LE32(const Bytes& b, std::size_t at) {
    if (b.size() < at + 4) return 0;
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

Bytes Deflate(const Bytes& body) {
    // compressBound gives the worst-case size. compress2 then overwrites n with the size really
    // used, and the buffer is cut down to it.
    uLongf n = compressBound(body.size());
    Bytes out(n);
    if (compress2(out.data(), &n, body.data(), body.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("gameserver: compress failed");
    out.resize(n);
    return out;
}

}  // namespace

Bytes Frame(std::uint32_t service, std::uint32_t callbackId, const Bytes& body, bool compress) {
    // An empty body stays empty even when compression is on: there is nothing to inflate.
    Bytes wire = compress && !body.empty() ? Deflate(body) : body;
    Bytes out;
    // 13 is three 4-byte integers plus the flag byte.
    out.reserve(13 + wire.size());
    // This is the size on the wire, after compression, because the receiver uses it to find the
    // end of the packet. A plain 5-byte body gives 00 00 00 05 and 18 bytes in all.
    PutBE32(out, std::uint32_t(wire.size()));
    PutBE32(out, callbackId);
    PutBE32(out, service);
    out.push_back(compress && !body.empty() ? 1 : 0);
    out.insert(out.end(), wire.begin(), wire.end());
    return out;
}

struct Session;

// Handlers started here capture a shared pointer to this object, so it stays alive until the last
// of them has run.
struct GameServer::Impl : std::enable_shared_from_this<GameServer::Impl> {
    Options opt;
    // Declared before the guard, acceptor, timers and sessions that use it, so that it is
    // destroyed after them.
    asio::io_context io;
    // Keeps io.run() from returning when nothing is pending; Stop releases it.
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    asio::ip::tcp::acceptor acceptor{io};
    // The address really bound, kept so that listening again after a refusal takes the same port
    // even if the system chose it.
    asio::ip::tcp::endpoint bound;
    asio::steady_timer refuseTimer{io};
    asio::steady_timer pushTimer{io};
    // Keeps open connections alive; Session::Close removes the entry.
    std::set<std::shared_ptr<Session>> sessions;
    std::thread thread;
    std::atomic<std::uint16_t> port{0};
    std::atomic<std::size_t> accepted{0}, requests{0}, open{0};
    std::uint32_t pushCount = 0;
    bool stopping = false;  // io thread only

    void Log(const std::string& s) {
        if (opt.verbose) std::fprintf(stderr, "gameserver: %s\n", s.c_str());
    }
    void Listen();
    void Accept();
    void Refuse(std::chrono::milliseconds ms);
    void SchedulePush();
};

struct Session : std::enable_shared_from_this<Session> {
    GameServer::Impl& srv;
    asio::ip::tcp::socket sock;
    asio::steady_timer chunkTimer;
    Bytes in;
    // Bytes of in already handled. They are erased together after the parse loop rather than
    // shifted out after each request.
    std::size_t inUsed = 0;
    std::uint8_t readBuf[16384];
    // The front packet stays queued until its write has finished, because asio only refers to its
    // memory.
    std::deque<std::shared_ptr<const Bytes>> out;  // shared: one stream can go to many connections
    bool writing = false;
    bool closing = false;  // close once the queued writes are out
    // This and the two chunk settings start from the server options; control requests then change
    // them for this connection alone.
    bool compress;
    std::size_t chunk;
    std::chrono::milliseconds chunkDelay;
    std::size_t replies = 0;

    Session(GameServer::Impl& s, asio::ip::tcp::socket so)
        : srv(s),
          sock(std::move(so)),
          chunkTimer(s.io),
          compress(s.opt.compress),
          chunk(s.opt.chunk),
          chunkDelay(s.opt.chunkDelay) {}

    void Start() {
        asio::error_code ec;
        sock.set_option(asio::ip::tcp::no_delay(true), ec);
        Read();
    }

    // `reset` aborts the connection (RST) instead of closing it in order.
    void Close(bool reset = false) {
        // A second call does nothing, so the open counter drops once per connection however many
        // paths lead here.
        if (!sock.is_open()) return;
        asio::error_code ec;
        if (reset)
            sock.set_option(asio::socket_base::linger(true, 0), ec);
        else
            sock.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        sock.close(ec);
        chunkTimer.cancel();
        srv.open--;
        // May drop the last stored owner; the caller's own shared pointer keeps the session alive
        // until it returns.
        srv.sessions.erase(shared_from_this());
    }

    void Read() {
        auto self = shared_from_this();
        sock.async_read_some(asio::buffer(readBuf), [self](asio::error_code ec, std::size_t n) {
            if (ec) {
                self->Close();
                return;
            }
            self->in.insert(self->in.end(), self->readBuf, self->readBuf + n);
            // The next read starts only after parsing, so readBuf and in are never filled by two
            // reads at once.
            if (!self->Parse()) return;
            self->Read();
        });
    }

    // Handles every whole request in the input; false when the connection closed.
    bool Parse() {
        while (in.size() - inUsed >= 12) {
            const std::uint8_t* h = in.data() + inUsed;
            std::uint32_t len = BE32(h), cb = BE32(h + 4), svc = BE32(h + 8);
            // Checked on the header alone, before the body is gathered, so an oversized request
            // cannot fill memory first.
            if (len > srv.opt.maxBody) {
                srv.Log("request body of " + std::to_string(len) + " bytes is over the limit; closing");
                Close();
                return false;
            }
            // The loop condition guarantees at least 12 unread bytes, so this cannot wrap. With 14
            // bytes held and len 5, only 2 of the body are there; the request waits for the next
            // read.
            if (in.size() - inUsed - 12 < len) break;
            Bytes body(h + 12, h + 12 + len);
            inUsed += 12 + len;
            if (!Handle(svc, cb, body)) return false;
        }
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(inUsed));
        inUsed = 0;
        return true;
    }

    bool Handle(std::uint32_t svc, std::uint32_t cb, const Bytes& body) {
        srv.requests++;
        srv.Log("request service " + std::to_string(svc) + " callback " + std::to_string(cb) + ", " +
                std::to_string(body.size()) + " bytes");
        switch (svc) {
            case kClose: Close(); return false;
            case kReset: Close(true); return false;
            case kRefuse:
                Queue(Frame(svc, cb, {}, false));
                srv.Refuse(std::chrono::milliseconds(LE32(body, 0)));
                return true;
            case kSplit:
                // Set before the acknowledgement is queued, so that reply is split as well: with n
                // = 5 its 13 bytes go out as 5, 5 and 3. A body without the second number keeps
                // the earlier delay.
                chunk = LE32(body, 0);
                if (body.size() >= 8) chunkDelay = std::chrono::milliseconds(LE32(body, 4));
                Queue(Frame(svc, cb, {}, false));
                return true;
            case kCompress:
                compress = !body.empty() && body[0] != 0;
                Queue(Frame(svc, cb, {}, false));
                return true;
            case kRaw: Queue(Bytes(body.begin(), body.end())); return true;
            case kPush: {
                std::uint32_t count = LE32(body, 0), service = LE32(body, 4);
                // The size test keeps the start from passing the end of a short body; the payload
                // is then empty.
                Bytes payload(body.size() > 8 ? body.begin() + 8 : body.end(), body.end());
                Queue(Frame(svc, cb, {}, false));
                // The acknowledgement was queued first, so it precedes the pushed messages. The
                // loop stops at 100000 whatever count asks for.
                for (std::uint32_t i = 0; i < count && i < 100000; ++i) Queue(Frame(service, 0, payload, compress));
                return true;
            }
            default:
                Queue(Frame(svc, cb, body, compress));
                // Only echoed replies count, not control answers. Queue merely starts an
                // asynchronous write, so closing is set in time for Write to see it when the queue
                // runs empty.
                if (srv.opt.closeAfter && ++replies >= srv.opt.closeAfter) closing = true;
                return true;
        }
    }

    void Queue(Bytes packet) { Queue(std::make_shared<const Bytes>(std::move(packet))); }

    void Queue(std::shared_ptr<const Bytes> packet) {
        if (!sock.is_open()) return;
        if (chunk == 0 || packet->size() <= chunk) {
            out.push_back(std::move(packet));
        } else {
            // Each slice owns its bytes; a 30-byte packet with chunk 13 becomes 13, 13 and 4.
            for (std::size_t off = 0; off < packet->size(); off += chunk)
                out.push_back(std::make_shared<const Bytes>(
                    packet->begin() + static_cast<std::ptrdiff_t>(off),
                    packet->begin() + static_cast<std::ptrdiff_t>(std::min(packet->size(), off + chunk))));
        }
        // One write chain runs at a time, or packets could interleave. writing stays true during a
        // chunk delay, so a new packet waits its turn.
        if (!writing) Write();
    }

    void Write() {
        if (out.empty()) {
            writing = false;
            if (closing) Close();
            return;
        }
        writing = true;
        auto self = shared_from_this();
        asio::async_write(sock, asio::buffer(*out.front()), [self](asio::error_code ec, std::size_t) {
            if (ec) {
                self->Close();
                return;
            }
            self->out.pop_front();
            // The pause applies between any two queued pieces while splitting is on. Close cancels
            // the timer, which ends the chain.
            if (self->chunk && self->chunkDelay.count() > 0 && !self->out.empty()) {
                self->chunkTimer.expires_after(self->chunkDelay);
                self->chunkTimer.async_wait([self](asio::error_code e) {
                    if (!e) self->Write();
                });
            } else {
                self->Write();
            }
        });
    }
};

void GameServer::Impl::Listen() {
    // The first call uses the options; later ones reuse the bound address.
    asio::ip::tcp::endpoint ep =
        bound.port() ? bound : asio::ip::tcp::endpoint(asio::ip::make_address(opt.host), opt.port);
    acceptor.open(ep.protocol());
    // Lets the port be bound again while earlier connections on it are still winding down.
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    if (ep.protocol() == asio::ip::tcp::v6()) acceptor.set_option(asio::ip::v6_only(true));
    acceptor.bind(ep);
    acceptor.listen();
    bound = acceptor.local_endpoint();
    port = bound.port();
    Accept();
}

void GameServer::Impl::Accept() {
    auto self = shared_from_this();
    acceptor.async_accept([self](asio::error_code ec, asio::ip::tcp::socket s) {
        if (ec) return;  // closed for refusing, or stopping
        if (self->stopping) {
            // Accepted just before the stop: do not keep the server running for it.
            asio::error_code ignore;
            s.close(ignore);
            return;
        }
        self->accepted++;
        self->open++;
        auto sess = std::make_shared<Session>(*self, std::move(s));
        self->sessions.insert(sess);
        sess->Start();
        self->Accept();
    });
}

void GameServer::Impl::Refuse(std::chrono::milliseconds ms) {
    Log("refusing connections for " + std::to_string(ms.count()) + " ms");
    asio::error_code ec;
    acceptor.close(ec);
    auto self = shared_from_this();
    // Setting a new expiry cancels a pending wait, whose handler then returns on its error; a
    // repeated refusal therefore counts from the latest call.
    refuseTimer.expires_after(ms);
    refuseTimer.async_wait([self](asio::error_code e) {
        if (e || self->stopping) return;
        // An exception escaping here would leave io.run() on its thread and terminate the program.
        try {
            self->Listen();
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "gameserver: cannot listen again: %s\n", ex.what());
        }
    });
}

void GameServer::Impl::SchedulePush() {
    if (!opt.pushService || opt.pushInterval.count() <= 0) return;
    auto self = shared_from_this();
    pushTimer.expires_after(opt.pushInterval);
    pushTimer.async_wait([self](asio::error_code e) {
        if (e) return;
        std::string text = "push " + std::to_string(++self->pushCount);
        Bytes body;
        // A 16-bit little-endian length precedes the text: "push 1" is sent as 06 00 and six
        // characters.
        body.push_back(std::uint8_t(text.size()));
        body.push_back(std::uint8_t(text.size() >> 8));
        body.insert(body.end(), text.begin(), text.end());
        auto copy = self->sessions;
        for (auto& s : copy) s->Queue(Frame(self->opt.pushService, 0, body, s->compress));
        self->SchedulePush();
    });
}

GameServer::GameServer(Options options) : impl_(std::make_shared<Impl>()) { impl_->opt = std::move(options); }

GameServer::~GameServer() { Stop(); }

void GameServer::Start() {
    // Binding happens on the caller's thread, so a failure is thrown to the caller and Port() is
    // valid on return. Refusing comes after it, once the port is known.
    impl_->Listen();
    if (impl_->opt.refuseFor.count() > 0) impl_->Refuse(impl_->opt.refuseFor);
    impl_->SchedulePush();
    auto impl = impl_;
    impl_->thread = std::thread([impl] { impl->io.run(); });
}

void GameServer::Stop() {
    // True before Start, after a failed Start and after an earlier Stop, so the destructor can
    // call this unconditionally.
    if (!impl_->thread.joinable()) return;
    auto impl = impl_;
    asio::post(impl->io, [impl] {
        impl->stopping = true;
        asio::error_code ec;
        impl->acceptor.close(ec);
        impl->refuseTimer.cancel();
        impl->pushTimer.cancel();
        // Close erases from sessions, so the loop must walk a copy.
        auto copy = impl->sessions;
        for (auto& s : copy) s->Close();
        // With the acceptor, timers and sockets closed and the guard gone, run() finishes its last
        // handlers and returns, which lets the join end.
        impl->guard.reset();
    });
    impl_->thread.join();
}

std::uint16_t GameServer::Port() const { return impl_->port; }

void GameServer::RefuseFor(std::chrono::milliseconds ms) {
    // Only posts the work, so the call may return before the acceptor has closed.
    auto impl = impl_;
    asio::post(impl->io, [impl, ms] { impl->Refuse(ms); });
}

void GameServer::PushAll(std::uint32_t service, const Bytes& body, bool compress) {
    auto impl = impl_;
    // The body is copied into the handler, so the caller may free its own at once. The compress
    // argument applies here, not each connection's setting.
    asio::post(impl->io, [impl, service, body, compress] {
        auto copy = impl->sessions;
        for (auto& s : copy) s->Queue(Frame(service, 0, body, compress));
    });
}

void GameServer::SendRawAll(const Bytes& bytes) { SendRawAll(std::make_shared<const Bytes>(bytes)); }

void GameServer::SendRawAll(std::shared_ptr<const Bytes> bytes) {
    auto impl = impl_;
    asio::post(impl->io, [impl, bytes = std::move(bytes)] {
        auto copy = impl->sessions;
        // A connection whose chunk is smaller than the buffer still cuts it into slices of its
        // own.
        for (auto& s : copy) s->Queue(bytes);
    });
}

void GameServer::CloseAll() {
    auto impl = impl_;
    asio::post(impl->io, [impl] {
        auto copy = impl->sessions;
        for (auto& s : copy) s->Close();
    });
}

std::size_t GameServer::Accepted() const { return impl_->accepted; }
std::size_t GameServer::Requests() const { return impl_->requests; }
std::size_t GameServer::OpenConnections() const { return impl_->open; }

}  // namespace gameserver
