// Unpacking ".upk" archives with the shell's stepwise unpacker against `cp -r` of the same
// files in the same run, for three archives: 10,000 small files, four large files, and a
// 10,000-file, 64 MiB update (small files and a few large ones).
//
//   back to back   frames run as fast as they go (what the unpack code itself costs)
//   60fps paced    the default pacing (a frame after about every ten files) at 60 frames a
//                  second: what a player waits today
//   60fps fast     the fast unpack mode (an 8 ms budget per frame, large files split across
//                  frames) at 60 frames a second, with the longest frame
//
// Every unpack here is durable (files and folders flushed before the archive goes), as the
// shell ships; `cp -r` and `cp -r` + sync are the baselines. Folder: $VANDRA_BENCH_DIR, else /tmp.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/archive/UpkWriter.h"
#include "support/RatioReporter.h"
#include "update/UtilityUnpack.h"
#include "update_frames.h"

namespace fs = std::filesystem;

namespace {

struct Data {
    fs::path root;
    int64_t bytes[3] = {};

    static void Small(const fs::path& dir, int count, int64_t* total) {
        std::string chunk(4096 * 4, '\0');
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + i / 7);
        for (int i = 0; i < count; ++i) {
            fs::path f = dir / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".bytes");
            fs::create_directories(f.parent_path());
            size_t n = 512 + (i * 977) % 3584;  // 0.5 to 4 KiB
            std::ofstream(f, std::ios::binary).write(chunk.data(), static_cast<std::streamsize>(n));
            *total += static_cast<int64_t>(n);
        }
    }
    static void Large(const fs::path& dir, int count, size_t size, int64_t* total) {
        std::string big(size, '\0');
        for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
        fs::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            std::ofstream(dir / ("big" + std::to_string(i) + ".bin"), std::ios::binary) << big;
            *total += static_cast<int64_t>(big.size());
        }
    }

    Data() {
        const char* base = std::getenv("VANDRA_BENCH_DIR");
        root = fs::path(base ? base : "/tmp") / "vandra-bench-unpack";
        fs::remove_all(root);
        Small(root / "small", 10000, &bytes[0]);
        Large(root / "large", 4, 32 << 20, &bytes[1]);
        // 9,996 small files and four large ones: 64 MiB in all.
        Small(root / "update", 9996, &bytes[2]);
        Large(root / "update/maps", 4, static_cast<size_t>(((64 << 20) - bytes[2]) / 4), &bytes[2]);
        for (const char* which : {"small", "large", "update"})
            vandra::engine::archive::UpkWriter::Pack(root / which, root / (std::string(which) + ".upk"));
    }
    ~Data() { fs::remove_all(root); }
};

Data& TheData() {
    static Data d;
    return d;
}

int64_t Bytes(int which) { return TheData().bytes[which]; }
const char* Name(int which) { return which == 0 ? "small" : which == 1 ? "large" : "update"; }

// cp -r, and with durable set, a sync of the file system afterwards.
void Cp(benchmark::State& state, int which, bool durable) {
    Data& d = TheData();
    fs::path out = d.root / "out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        ::sync();  // nothing left over from the last round to flush
        state.ResumeTiming();
        std::string cmd = "cp -r " + (d.root / Name(which)).string() + " " + out.string();
        if (durable) cmd += " && sync -f " + out.string();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * Bytes(which));
}

vandra::engine::Task RunUnpack(vandra::update::UtilityUnpack& u, std::string archive, std::string out, bool* failed) {
    try {
        co_await u.UnpackFolder(archive, out, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unpack failed: %s\n", e.what());
        *failed = true;
    }
}

enum class Pace { BackToBack, Paced60, Fast60 };

void Unpack(benchmark::State& state, int which, Pace pace, bool durable = true) {
    Data& d = TheData();
    vandra::engine::Log::SetConsoleEnabled(false);
    vandra::engine::Runtime rt;
    auto& events = rt.CreateObject("GameManager").AddComponent<vandra::core::Events>();
    vandra::update::UtilityUnpack unpack;
    unpack.SetDurable(durable && !std::getenv("VANDRA_BENCH_NOT_DURABLE"));
    if (pace == Pace::Fast60) unpack.SetFrameBudget(vandra::update::UtilityUnpack::kFastFrameBudget);
    fs::path out = d.root / "out";
    fs::path work = d.root / "work.upk";
    double longest = 0;
    long long frames = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::copy_file(d.root / (std::string(Name(which)) + ".upk"), work, fs::copy_options::overwrite_existing);
        ::sync();
        bool failed = false;
        auto t0 = std::chrono::steady_clock::now();
        events.StartCoroutine(RunUnpack(unpack, work.string(), out.string() + "/", &failed));
        updatebench::FrameStats s;
        auto done = [&] { return rt.TaskCount() == 0; };
        if (pace == Pace::BackToBack) {
            while (!done()) {
                rt.Tick(0.02);
                ++s.frames;
            }
            s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } else {
            s = updatebench::RunAt60(rt, done, pace == Pace::Fast60);
        }
        if (failed) state.SkipWithError("unpack failed");
        state.SetIterationTime(s.seconds);
        longest = std::max(longest, s.longest);
        frames += s.frames;
    }
    state.SetBytesProcessed(state.iterations() * Bytes(which));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["longest_frame_ms"] = longest * 1000;
}

#define CP_BENCH(name, which, durable)                        \
    void name(benchmark::State& s) { Cp(s, which, durable); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
#define UNPACK_BENCH(name, which, pace, iters)                 \
    void name(benchmark::State& s) { Unpack(s, which, pace); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(iters)->UseManualTime();

CP_BENCH(BM_CpSmallFiles, 0, false)
CP_BENCH(BM_CpSyncSmallFiles, 0, true)
UNPACK_BENCH(BM_UnpackSmallFiles, 0, Pace::BackToBack, 5)
UNPACK_BENCH(BM_UnpackSmallFiles60fpsPaced, 0, Pace::Paced60, 2)
UNPACK_BENCH(BM_UnpackSmallFiles60fpsFast, 0, Pace::Fast60, 5)
CP_BENCH(BM_CpLargeFiles, 1, false)
CP_BENCH(BM_CpSyncLargeFiles, 1, true)
UNPACK_BENCH(BM_UnpackLargeFiles, 1, Pace::BackToBack, 5)
UNPACK_BENCH(BM_UnpackLargeFiles60fpsPaced, 1, Pace::Paced60, 2)
UNPACK_BENCH(BM_UnpackLargeFiles60fpsFast, 1, Pace::Fast60, 5)
CP_BENCH(BM_CpUpdate, 2, false)
CP_BENCH(BM_CpSyncUpdate, 2, true)
UNPACK_BENCH(BM_UnpackUpdate, 2, Pace::BackToBack, 5)
UNPACK_BENCH(BM_UnpackUpdate60fpsPaced, 2, Pace::Paced60, 2)
UNPACK_BENCH(BM_UnpackUpdate60fpsFast, 2, Pace::Fast60, 5)

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    for (const char* set : {"SmallFiles", "LargeFiles", "Update"}) {
        std::string cp = std::string("BM_Cp") + set, cpSync = std::string("BM_CpSync") + set;
        for (const char* how : {"", "60fpsPaced", "60fpsFast"}) {
            std::string ours = std::string("BM_Unpack") + set + how;
            if (!reporter.Has(ours)) continue;
            double longest = reporter.counters[ours]["longest_frame_ms"];
            std::printf("%s: %.2fx the time of cp -r, %.2fx of cp -r + sync; longest frame %.1f ms%s\n", ours.c_str(),
                        reporter.Ratio(ours, cp), reporter.Ratio(ours, cpSync), longest,
                        std::string(how) == "60fpsFast" ? " (targets: 2x of cp -r, 20 ms)" : "");
        }
    }
    benchmark::Shutdown();
    return 0;
}
