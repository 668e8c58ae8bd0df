// devserver: the local update server. See DevServer.h for what it serves.
//
//   devserver --settings FILE [--host 127.0.0.1] [--port 0] [--port-file FILE] [--log FILE] [--control]
//             [--refuse-range] [--cut-after N] [--fail-next N] [--delay-ms N] [--quiet]
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>
#include <signal.h>

#include "DevServer.h"
#include "engine/Files.h"

namespace {

const char kUsage[] =
    "usage: devserver --settings FILE [--host ADDR] [--port N] [--port-file FILE] [--log FILE]\n"
    "                 [--control] [--refuse-range] [--cut-after N] [--fail-next N]\n"
    "                 [--delay-ms N] [--quiet]\n";

// Exit status 2 marks a bad command line; failures to load, write or start make main return 1
// instead.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A whole decimal number from lo to hi, or a usage error naming the option.
bool Number(const char* option, const char* text, long long lo, long long hi, long long& out) {
    // A missing value arrives as null and is treated like an empty one: v stays 0 and the test
    // below rejects it before end is read. On failure out keeps its old value.
    char* end = nullptr;
    errno = 0;
    long long v = text ? std::strtoll(text, &end, 10) : 0;
    // strtoll stops at the first character it cannot use, so "80x" leaves end at the x and is
    // refused. ERANGE catches numbers too long for a long long, which strtoll would otherwise
    // clamp.
    if (!text || !*text || *end || errno == ERANGE || v < lo || v > hi) {
        std::fprintf(stderr, "devserver: %s needs a whole number from %lld to %lld, got \"%s\"\n", option, lo, hi,
                     text ? text : "");
        return false;
    }
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string settingsFile, host = "127.0.0.1", portFile, logFile;
    long long port = 0;
    bool control = false, quiet = false, refuse = false;
    // cut starts at -1, which --cut-after cannot yield because its range begins at 0, so an
    // explicit 0 stays distinct from the option being absent.
    long long cut = -1, failNext = 0, delay = 0;
    constexpr long long kMax = 1LL << 40;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument, or returns null without moving i when none is left.
        // Options that test the result in their condition then fall through to the last else,
        // while the numeric ones leave the report to Number.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool ok = true;
        // next() must stay to the right of the name test: it runs only once the name has matched,
        // so the other options do not swallow an argument.
        if (a == "--settings" && (v = next()))
            settingsFile = v;
        else if (a == "--host" && (v = next()))
            host = v;
        else if (a == "--port")
            ok = Number("--port", next(), 0, 65535, port);
        else if (a == "--port-file" && (v = next()))
            portFile = v;
        else if (a == "--log" && (v = next()))
            logFile = v;
        else if (a == "--control")
            control = true;
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--refuse-range")
            refuse = true;
        else if (a == "--cut-after")
            ok = Number("--cut-after", next(), 0, kMax, cut);
        else if (a == "--fail-next")
            ok = Number("--fail-next", next(), 0, 1 << 30, failNext);
        else if (a == "--delay-ms")
            ok = Number("--delay-ms", next(), 0, 3600 * 1000, delay);
        else {
            std::fprintf(stderr, "devserver: unknown or incomplete option %s\n", a.c_str());
            return Usage();
        }
        // Number has already printed what was wrong, so the full usage is not shown again.
        if (!ok) return 2;
    }
    if (settingsFile.empty()) {
        std::fprintf(stderr, "devserver: --settings FILE is required\n");
        return Usage();
    }
    // Checked before the server exists, so a mistyped folder fails before any port is bound. An
    // empty parent skips the test.
    if (!portFile.empty()) {
        std::string folder = vandra::engine::Files::Parent(portFile);
        if (!folder.empty() && !vandra::engine::Files::IsDirectory(folder)) {
            std::fprintf(stderr, "devserver: cannot write the port file %s: no folder %s\n", portFile.c_str(),
                         folder.c_str());
            return 1;
        }
    }
    try {
        devserver::DevServer server(devserver::Settings::Load(settingsFile));
        // The faults are set before Start, so they are in place for the first request.
        auto& f = server.GetFaults();
        f.refuseRange = refuse;
        f.cutAfter = cut;
        // The ranges passed to Number, up to 1 << 30 here and 3600000 for the delay, fit an int,
        // so neither cast loses anything.
        f.failNext = static_cast<int>(failNext);
        f.delayMs = static_cast<int>(delay);
        server.EnableControl(control);
        std::FILE* log = nullptr;
        if (!logFile.empty() && !(log = std::fopen(logFile.c_str(), "a"))) {
            std::fprintf(stderr, "devserver: cannot write %s: %s\n", logFile.c_str(), std::strerror(errno));
            return 1;
        }
        if (log) server.SetLog(log);
        // Comes after the log file is set, so --quiet wins when both options are given.
        if (quiet) server.SetLog(nullptr);
        // Block the stop signals before any thread starts, then wait for one of them.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        // New threads inherit this mask. Without it a stop signal would take its default action
        // and end the process instead of waiting for sigwait.
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        int bound = server.Start(host, static_cast<int>(port));
        // Written only after Start has returned, so with --port 0 the file holds the port really
        // bound.
        if (!portFile.empty()) {
            try {
                vandra::engine::Files::WriteAtomic(portFile, std::to_string(bound) + "\n");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "devserver: cannot write the port file: %s\n", e.what());
                server.Stop();
                return 1;
            }
        }
        if (!quiet && !log) std::fprintf(stderr, "devserver: serving %s\n", server.BaseUrl().c_str());
        int sig = 0;
        sigwait(&stop, &sig);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
