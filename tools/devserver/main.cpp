// devserver: the local update server. See DevServer.h for what it serves.
//
//   devserver --settings FILE [--host 127.0.0.1] [--port 0] [--port-file FILE] [--log FILE] [--control]
//             [--refuse-range] [--cut-after N] [--fail-next N] [--delay-ms N] [--quiet]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <pthread.h>
#include <signal.h>

#include "DevServer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: devserver --settings FILE [--host ADDR] [--port N] [--port-file FILE] [--log FILE]\n"
                 "                 [--control] [--refuse-range] [--cut-after N] [--fail-next N]\n"
                 "                 [--delay-ms N] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string settingsFile, host = "127.0.0.1", portFile, logFile;
    int port = 0;
    bool control = false, quiet = false, refuse = false;
    long long cut = -1, failNext = 0, delay = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        try {
            if (a == "--settings" && (v = next())) settingsFile = v;
            else if (a == "--host" && (v = next())) host = v;
            else if (a == "--port" && (v = next())) port = std::stoi(v);
            else if (a == "--port-file" && (v = next())) portFile = v;
            else if (a == "--log" && (v = next())) logFile = v;
            else if (a == "--control") control = true;
            else if (a == "--quiet") quiet = true;
            else if (a == "--refuse-range") refuse = true;
            else if (a == "--cut-after" && (v = next())) cut = std::stoll(v);
            else if (a == "--fail-next" && (v = next())) failNext = std::stoll(v);
            else if (a == "--delay-ms" && (v = next())) delay = std::stoll(v);
            else return Usage();
        } catch (const std::exception&) {
            std::fprintf(stderr, "devserver: %s needs a number\n", a.c_str());
            return 2;
        }
    }
    if (settingsFile.empty()) return Usage();
    try {
        devserver::DevServer server(devserver::Settings::Load(settingsFile));
        auto& f = server.GetFaults();
        f.refuseRange = refuse;
        f.cutAfter = cut;
        f.failNext = static_cast<int>(failNext);
        f.delayMs = static_cast<int>(delay);
        server.EnableControl(control);
        std::FILE* log = nullptr;
        if (!logFile.empty() && !(log = std::fopen(logFile.c_str(), "a"))) {
            std::fprintf(stderr, "devserver: cannot write %s\n", logFile.c_str());
            return 1;
        }
        if (log) server.SetLog(log);
        if (quiet) server.SetLog(nullptr);
        // Block the stop signals before any thread starts, then wait for one of them.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        int bound = server.Start(host, port);
        if (!portFile.empty()) {
            std::string tmp = portFile + ".tmp";
            std::ofstream(tmp) << bound << "\n";
            std::rename(tmp.c_str(), portFile.c_str());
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
