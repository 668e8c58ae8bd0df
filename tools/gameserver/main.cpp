// gameserver: the demo game server (see GameServer.h for what it speaks).
#include "GameServer.h"

#include "engine/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace {

const char kUsage[] =
    "usage: gameserver [options]\n"
    "  --host ADDR          address to listen on (default 127.0.0.1; ::1 for IPv6)\n"
    "  --port N             port (default 0: any free port)\n"
    "  --port-file FILE     write the port in use to FILE once listening\n"
    "  --compress           compress every reply body (zlib)\n"
    "  --chunk N            write packets N bytes per write\n"
    "  --chunk-delay MS     wait MS milliseconds between chunks\n"
    "  --push SERVICE:MS    push an unrequested message of SERVICE every MS milliseconds\n"
    "  --refuse-for MS      refuse connections for the first MS milliseconds\n"
    "  --close-after N      close a connection after N replies\n"
    "  --max-body N         close connections whose request body exceeds N bytes\n"
    "  --verbose            log requests to standard error\n"
    "control services: 900001 close, 900002 push, 900003 refuse, 900004 split,\n"
    "  900005 compress, 900006 raw, 900007 reset (see tools/gameserver/GameServer.h)\n";

// A whole number from 0 to `max`; anything else (a sign, a fraction, text) ends the program.
unsigned long Number(const char* flag, const std::string& v, unsigned long max = 0xFFFFFFFFul) {
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    // strtoul itself accepts leading spaces and signs and would turn "-1" into a huge number, so
    // only pure digits reach it.
    const bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
    unsigned long n = digits ? std::strtoul(v.c_str(), &end, 10) : 0;
    if (!digits || errno || n > max) {
        std::fprintf(stderr, "gameserver: %s wants a whole number from 0 to %lu, got \"%s\"\n", flag, max, v.c_str());
        std::exit(2);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    gameserver::Options opt;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Ends the program when the value is missing, so callers can use the result without a null
        // check.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gameserver: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--host") {
            opt.host = value();
        } else if (a == "--port") {
            // The limit of 65535 makes the cast to 16 bits lossless.
            opt.port = static_cast<std::uint16_t>(Number("--port", value(), 65535));
        } else if (a == "--port-file") {
            portFile = value();
        } else if (a == "--compress") {
            opt.compress = true;
        } else if (a == "--chunk") {
            opt.chunk = Number("--chunk", value());
        } else if (a == "--chunk-delay") {
            opt.chunkDelay = std::chrono::milliseconds(Number("--chunk-delay", value()));
        } else if (a == "--push") {
            std::string v = value();
            // "7:500" pushes service 7 every 500 ms. An empty part on either side of the colon is
            // refused by Number, and a 0 in either place leaves pushing off.
            auto colon = v.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "gameserver: --push wants SERVICE:MS\n");
                return 2;
            }
            opt.pushService = static_cast<std::uint32_t>(Number("--push", v.substr(0, colon)));
            opt.pushInterval = std::chrono::milliseconds(Number("--push", v.substr(colon + 1)));
        } else if (a == "--refuse-for") {
            opt.refuseFor = std::chrono::milliseconds(Number("--refuse-for", value()));
        } else if (a == "--close-after") {
            opt.closeAfter = Number("--close-after", value());
        } else if (a == "--max-body") {
            // Number's default limit is the largest 32-bit value, so nothing is cut off here.
            opt.maxBody = static_cast<std::uint32_t>(Number("--max-body", value()));
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else {
            std::fprintf(stderr, "gameserver: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    // Block the stop signals before the server thread starts, then wait for one of them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // The server thread inherits this mask. A signal left unblocked could end the process before
    // sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // The options are copied into the server, so opt stays usable for the messages below.
    gameserver::GameServer server(opt);
    try {
        // Covers a port already taken as well as a host that is not a numeric address, since
        // make_address throws for names. After a throw no thread is running, so leaving main is
        // simple.
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gameserver: cannot listen on %s:%u: %s\n", opt.host.c_str(), opt.port, e.what());
        return 1;
    }
    // The port is known only after Start, and with --port 0 it is the one the system picked. With
    // --refuse-for the file can appear while connections are still being refused.
    if (!portFile.empty()) {
        try {
            vandra::engine::Files::WriteAtomic(portFile, std::to_string(server.Port()) + "\n");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gameserver: %s\n", e.what());
            // Returning destroys the server, whose destructor stops and joins its thread.
            return 1;
        }
    }
    // Port() gives the bound port, where opt.port may still be 0.
    if (opt.verbose) std::fprintf(stderr, "gameserver: listening on %s port %u\n", opt.host.c_str(), server.Port());
    int sig = 0;
    // The main thread sleeps here while the server's own thread does the work; either blocked
    // signal wakes it for an orderly stop.
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
}
