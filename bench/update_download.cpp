// A 64 MiB version archive downloaded from the devserver on loopback with the shell's
// resumable downloader, against libcurl alone fetching the same file into a file in the same
// process (the baseline: no process start-up, no shell in the way).
//
//   back to back   one 262144-byte read per step, steps back to back: the transfer path itself
//   60fps paced    the default pacing (one read of at most 262144 bytes every 0.5 s) at 60
//                  frames a second: what a player waits today (simulated frame time: the
//                  data is always there when read)
//   60fps fast     the fast download mode (everything that has arrived each frame, within a
//                  per-frame budget; progress every 0.5 s) at 60 real frames a second, with
//                  the longest frame
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DevServer.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "support/RatioReporter.h"
#include "update/BreakpointDownload.h"
#include "update_frames.h"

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

void Check(benchmark::State& state, const fs::path& out) {
    if (fs::file_size(out) != static_cast<uintmax_t>(kSize)) state.SkipWithError("short download");
    fs::remove(out);
}

size_t ToFile(char* p, size_t size, size_t n, void* fd) {
    size_t len = size * n;
    return ::write(*static_cast<int*>(fd), p, len) == static_cast<ssize_t>(len) ? len : 0;
}

void BM_LibcurlDownload(benchmark::State& state) {
    Site& site = TheSite();
    fs::path out = site.root / "curl.out";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, site.url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, ToFile);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &fd);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
        if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(e);
        ::close(fd);
        state.PauseTiming();
        Check(state, out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_DownloadBackToBack(benchmark::State& state) {
    Site& site = TheSite();
    vandra::engine::Log::SetConsoleEnabled(false);
    vandra::engine::http::Http http;
    vandra::update::BreakpointDownload dl(&http);
    fs::path out = site.root / "shell.out";
    for (auto _ : state) {
        if (!dl.CheckDownload(out.string(), site.url)) state.SkipWithError(dl.LastError().c_str());
        while (dl.Progress() < 1.0f) {
            if (dl.Failed()) {
                state.SkipWithError(dl.LastError().c_str());
                break;
            }
            dl.WaitForChunk(100);
        }
        dl.Close();
        state.PauseTiming();
        Check(state, out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

// The download as the download queue runs it, inside a runtime at 60 frames a second.
vandra::engine::Task Paced(vandra::update::BreakpointDownload& dl, bool fast, bool* done) {
    co_await vandra::engine::WaitSeconds{fast ? 0.0 : 0.5};  // after "DOWNLOAD_FILE_SIZE"
    for (;;) {
        float p = fast ? dl.Drain(vandra::update::BreakpointDownload::kFastFrameBudget) : dl.Progress();
        if (dl.Failed()) break;
        if (p >= 1.0f) break;
        if (fast) {
            co_await vandra::engine::NextFrame{};
        } else {
            co_await vandra::engine::WaitSeconds{0.5};
        }
    }
    *done = true;
}

struct Owner : vandra::engine::Component {};

void Download60(benchmark::State& state, bool fast) {
    Site& site = TheSite();
    vandra::engine::Log::SetConsoleEnabled(false);
    vandra::engine::Runtime rt;
    auto& owner = rt.CreateObject("GameManager").AddComponent<Owner>();
    auto& http = vandra::engine::http::Http::Of(rt);
    vandra::update::BreakpointDownload dl(&http);
    if (fast) dl.SetFastMode(true);
    fs::path out = site.root / "shell.out";
    double longest = 0;
    long long frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!dl.BeginDownload(out.string(), site.url)) state.SkipWithError(dl.LastError().c_str());
        while (dl.PollOpen() == vandra::update::BreakpointDownload::Open::Pending) http.WaitForActivity(10);
        double open = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bool done = false;
        owner.StartCoroutine(Paced(dl, fast, &done));
        auto s = updatebench::RunAt60(
            rt, [&] { return done; }, fast,
            [&] {
                if (!fast) dl.WaitForChunk(1000);  // the half second between reads brings the chunk
            });
        if (dl.Failed()) state.SkipWithError(dl.LastError().c_str());
        dl.Close();
        state.SetIterationTime(open + s.seconds);
        longest = std::max(longest, s.longest);
        frames += s.frames;
        Check(state, out);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["longest_frame_ms"] = longest * 1000;
}

void BM_Download60fpsPaced(benchmark::State& s) { Download60(s, false); }
void BM_Download60fpsFast(benchmark::State& s) { Download60(s, true); }

BENCHMARK(BM_LibcurlDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DownloadBackToBack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Download60fpsPaced)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Download60fpsFast)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    for (const char* name : {"BM_DownloadBackToBack", "BM_Download60fpsPaced", "BM_Download60fpsFast"}) {
        if (!reporter.Has(name)) continue;
        std::printf("%s: %.2fx the time of libcurl alone (64 MiB); longest frame %.1f ms%s\n", name,
                    reporter.Ratio(name, "BM_LibcurlDownload"), reporter.counters[name]["longest_frame_ms"],
                    std::string(name) == "BM_Download60fpsFast" ? " (targets: 2x, 20 ms)" : "");
    }
    benchmark::Shutdown();
    return 0;
}
