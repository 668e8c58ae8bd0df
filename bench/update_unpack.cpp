// Unpacking ".upk" archives with the shell's stepwise unpacker (frames run back to back,
// events on the bus, each file replaced atomically, one sync at the end) against `cp -r` of
// the same files in the same run: an archive of 10,000 small files and one of four large
// files. Folder: $VANDRA_BENCH_DIR, else /tmp.
#include <benchmark/benchmark.h>
#include "support/RatioReporter.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/UpkWriter.h"
#include "update/UtilityUnpack.h"

namespace fs = std::filesystem;

namespace {

struct Data {
    fs::path root;
    int64_t smallBytes = 0, largeBytes = 0;

    Data() {
        const char* base = std::getenv("VANDRA_BENCH_DIR");
        root = fs::path(base ? base : "/tmp") / "vandra-bench-unpack";
        fs::remove_all(root);
        std::string chunk(4096 * 4, '\0');
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + i / 7);
        for (int i = 0; i < 10000; ++i) {
            fs::path f = root / "small" / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".bytes");
            fs::create_directories(f.parent_path());
            size_t n = 512 + (i * 977) % 3584;  // 0.5 to 4 KiB
            std::ofstream(f, std::ios::binary).write(chunk.data(), static_cast<std::streamsize>(n));
            smallBytes += static_cast<int64_t>(n);
        }
        std::string big(32 << 20, '\0');
        for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
        for (int i = 0; i < 4; ++i) {
            fs::create_directories(root / "large");
            std::ofstream(root / "large" / ("big" + std::to_string(i) + ".bin"), std::ios::binary) << big;
            largeBytes += static_cast<int64_t>(big.size());
        }
        engine::UpkWriter::Pack(root / "small", root / "small.upk");
        engine::UpkWriter::Pack(root / "large", root / "large.upk");
    }
    ~Data() { fs::remove_all(root); }
};

Data& TheData() {
    static Data d;
    return d;
}

// cp -r, and with durable set, a sync of the file system afterwards as the unpacker does.
void Cp(benchmark::State& state, const char* which, int64_t bytes, bool durable) {
    Data& d = TheData();
    fs::path out = d.root / "out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        ::sync();  // nothing left over from the last round to flush
        state.ResumeTiming();
        std::string cmd = "cp -r " + (d.root / which).string() + " " + out.string();
        if (durable) cmd += " && sync -f " + out.string();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

engine::Task RunUnpack(shell::UtilityUnpack& u, std::string archive, std::string out, bool* failed) {
    try {
        co_await u.UnpackFolder(archive, out, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unpack failed: %s\n", e.what());
        *failed = true;
    }
}

void Unpack(benchmark::State& state, const char* which, int64_t bytes, bool durable) {
    Data& d = TheData();
    engine::Log::SetConsoleEnabled(false);
    engine::Runtime rt;
    auto& events = rt.CreateObject("GameManager").AddComponent<shell::Events>();
    shell::UtilityUnpack unpack;
    unpack.SetDurable(durable);
    fs::path out = d.root / "out";
    fs::path work = d.root / "work.upk";
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::copy_file(d.root / (std::string(which) + ".upk"), work, fs::copy_options::overwrite_existing);
        ::sync();
        state.ResumeTiming();
        bool failed = false;
        events.StartCoroutine(RunUnpack(unpack, work.string(), out.string() + "/", &failed));
        while (rt.TaskCount() > 0) {
            rt.Tick(0.02);
            ++frames;
        }
        if (failed) state.SkipWithError("unpack failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_CpSmallFiles(benchmark::State& s) { Cp(s, "small", TheData().smallBytes, false); }
void BM_UnpackSmallFiles(benchmark::State& s) { Unpack(s, "small", TheData().smallBytes, false); }
void BM_CpSyncSmallFiles(benchmark::State& s) { Cp(s, "small", TheData().smallBytes, true); }
void BM_DurableUnpackSmallFiles(benchmark::State& s) { Unpack(s, "small", TheData().smallBytes, true); }
void BM_CpLargeFiles(benchmark::State& s) { Cp(s, "large", TheData().largeBytes, false); }
void BM_UnpackLargeFiles(benchmark::State& s) { Unpack(s, "large", TheData().largeBytes, false); }
void BM_CpSyncLargeFiles(benchmark::State& s) { Cp(s, "large", TheData().largeBytes, true); }
void BM_DurableUnpackLargeFiles(benchmark::State& s) { Unpack(s, "large", TheData().largeBytes, true); }
#define UNPACK_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()
UNPACK_BENCH(BM_CpSmallFiles);
UNPACK_BENCH(BM_UnpackSmallFiles);
UNPACK_BENCH(BM_CpSyncSmallFiles);
UNPACK_BENCH(BM_DurableUnpackSmallFiles);
UNPACK_BENCH(BM_CpLargeFiles);
UNPACK_BENCH(BM_UnpackLargeFiles);
UNPACK_BENCH(BM_CpSyncLargeFiles);
UNPACK_BENCH(BM_DurableUnpackLargeFiles);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    for (auto [ours, base] : {std::pair{"BM_UnpackSmallFiles", "BM_CpSmallFiles"},
                              std::pair{"BM_DurableUnpackSmallFiles", "BM_CpSyncSmallFiles"},
                              std::pair{"BM_UnpackLargeFiles", "BM_CpLargeFiles"},
                              std::pair{"BM_DurableUnpackLargeFiles", "BM_CpSyncLargeFiles"}}) {
        // Same bytes both ways: the throughput ratio is the inverse of the time ratio.
        if (double r = reporter.Ratio(base, ours); r > 0)
            std::printf("%s: %.2fx the throughput of %s (target 0.70x or more)\n", ours, r,
                        std::string(base).find("Sync") != std::string::npos ? "cp -r + sync" : "cp -r");
    }
    benchmark::Shutdown();
    return 0;
}
