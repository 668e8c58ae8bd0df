// A 64 MiB download from the devserver on loopback with the shell's resumable downloader,
// with the default read size (262144 bytes per step) and with an unbounded one, against
// `curl -o` of the same file in the same run. The downloader's half-second pacing is game
// time; here the steps run back to back, so what is measured is the transfer path itself.
#include <benchmark/benchmark.h>
#include "support/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "DevServer.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "update/BreakpointDownload.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSize = 64 << 20;

struct Site {
    fs::path root;
    std::unique_ptr<devserver::DevServer> server;
    std::string url;

    Site() {
        const char* base = std::getenv("VANDRA_BENCH_DIR");
        root = fs::path(base ? base : "/tmp") / "vandra-bench-download";
        fs::remove_all(root);
        fs::create_directories(root / "versions");
        std::string data(static_cast<size_t>(kSize), '\0');
        for (size_t i = 0; i < data.size(); i += 512) data[i] = static_cast<char>(i >> 9);
        std::ofstream(root / "versions/101_67108864_big.upk", std::ios::binary) << data;
        devserver::Settings s;
        s.root = root;
        server = std::make_unique<devserver::DevServer>(s);
        server->SetLog(nullptr);
        server->Start();
        url = server->BaseUrl() + "versions/101_67108864_big.upk";
    }
    ~Site() {
        server->Stop();
        fs::remove_all(root);
    }
};

Site& TheSite() {
    static Site s;
    return s;
}

void BM_CurlDownload(benchmark::State& state) {
    Site& site = TheSite();
    fs::path out = site.root / "curl.out";
    for (auto _ : state) {
        std::string cmd = "curl -s -o " + out.string() + " " + site.url;
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
        state.PauseTiming();
        if (fs::file_size(out) != static_cast<uintmax_t>(kSize)) state.SkipWithError("short download");
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void Download(benchmark::State& state, int64_t readSize) {
    Site& site = TheSite();
    engine::Log::SetConsoleEnabled(false);
    engine::Http http;
    shell::BreakpointDownload dl(&http);
    dl.SetReadSize(readSize);
    fs::path out = site.root / "shell.out";
    int64_t steps = 0;
    for (auto _ : state) {
        if (!dl.CheckDownload(out.string(), site.url)) state.SkipWithError(dl.LastError().c_str());
        while (dl.Progress() < 1.0f) {
            ++steps;
            if (dl.Failed()) {
                state.SkipWithError(dl.LastError().c_str());
                break;
            }
        }
        dl.Close();
        state.PauseTiming();
        if (fs::file_size(out) != static_cast<uintmax_t>(kSize)) state.SkipWithError("short download");
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void BM_ShellDownloadDefaultReadSize(benchmark::State& s) { Download(s, shell::BreakpointDownload::ReadSize); }
void BM_ShellDownloadUnboundedReadSize(benchmark::State& s) { Download(s, 0); }
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ShellDownloadDefaultReadSize)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ShellDownloadUnboundedReadSize)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    for (const char* name : {"BM_ShellDownloadDefaultReadSize", "BM_ShellDownloadUnboundedReadSize"}) {
        // Same bytes both ways: the throughput ratio is the inverse of the time ratio.
        if (double r = reporter.Ratio("BM_CurlDownload", name); r > 0)
            std::printf("%s: %.2fx the throughput of curl -o (64 MiB, steps back to back)\n", name, r);
    }
    benchmark::Shutdown();
    return 0;
}
