// Resource bundles: loading one template of 1,000 objects from a bundle (open, read, parse,
// check every kind and field) against parsing the same JSON with nlohmann-json alone (read
// from its own file); and a warm bundle-cache hit through the bundle service against opening
// the cached bundle file alone. Folder: $VANDRA_BENCH_DIR, else /tmp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/archive/Bundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/Bundles.h"
#include "engine/ComponentKinds.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/archive/UpkWriter.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

// 1,000 objects: 10 groups of 10 rows of 9 leaves, each object with a transform and two
// components with their fields.
nlohmann::json Node(const std::string& name, int depth, int& count) {
    // The fields vary with count, the object's number in creation order. Object 100 gets layer 100
    // % 32 = 4, x = 50, a speed of 10 + 100 % 90 = 20 and 105 seconds.
    nlohmann::json n = {{"name", name},
                        {"tag", "Untagged"},
                        {"layer", count % 32},
                        {"position", {count * 0.5, 1.0, -2.0}},
                        {"components",
                         {{{"kind", "Rotator"}, {"fields", {{"speed", {0, 10 + count % 90, 0}}, {"unscaled", false}}}},
                          {{"kind", "AutoDestroy"}, {"fields", {{"seconds", 5.0 + count}}}}}}};
    // Counted before the children are built, so parents are numbered ahead of their children and
    // the limit in the loop below already includes this object.
    ++count;
    static const int fan[] = {10, 10, 9};
    // Objects at depth 3 are leaves. The test also keeps depth inside fan, which has three
    // entries.
    if (depth < 3) {
        nlohmann::json kids = nlohmann::json::array();
        // The full tree would have 1 + 10 + 100 + 900 = 1,011 objects, so the limit trims its end.
        // Root and nine groups of 101 make 910; the last group gets eight full rows and a ninth
        // with 8 leaves, which brings count to exactly 1,000.
        for (int i = 0; i < fan[depth] && count < 1000; ++i)
            kids.push_back(Node(name + "_" + std::to_string(i), depth + 1, count));
        n["children"] = std::move(kids);
    }
    return n;
}

// Holds the input files that the benchmarks share. The constructor writes them in order of need:
// the JSON, the staged bundle contents, the packed bundle, then its hash.
struct Data {
    fs::path root;
    std::string bundleFile, jsonFile, cacheFolder, hash;
    size_t objects = 0;

    Data() {
        // Done before any bundle is opened, since the template names the component kinds Rotator
        // and AutoDestroy.
        vandra::engine::ComponentKinds::RegisterEngine();
        const char* base = std::getenv("VANDRA_BENCH_DIR");
        root = fs::path(base ? base : "/tmp") / "vandra-bench-bundles";
        // Clears what an earlier run left, including its bundle cache. Only this subfolder is
        // deleted, not the base folder that holds it.
        fs::remove_all(root);
        fs::create_directories(root / "stage");
        int count = 0;
        std::string json = Node("Root", 0, count).dump();
        objects = static_cast<size_t>(count);
        jsonFile = (root / "big.json").string();
        vandra::engine::Files::WriteAtomic(jsonFile, json);
        // The same string goes into the loose file and the bundle, so both benchmarks parse
        // identical JSON.
        vandra::engine::Files::WriteAtomic((root / "stage/big.json").string(), json);
        // The manifest ties the name Big to big.json; BM_TemplateFromBundle asks for the asset by
        // that name and type.
        vandra::engine::Files::WriteAtomic((root / "stage/bundle.json").string(),
                                           R"({"assets":[{"name":"Big","type":"template","path":"big.json"}]})");
        bundleFile = (root / "big.varnik3d").string();
        vandra::engine::archive::UpkWriter::Pack(root / "stage", bundleFile);
        // Taken after packing, because it covers the finished file. Fetch receives it, and the
        // name of the cached file is built from it.
        hash = vandra::engine::archive::Sha256HexOfFile(bundleFile);
        cacheFolder = (root / "cache").string();
    }
    ~Data() { fs::remove_all(root); }
};

// The files are made on the first call. Each benchmark calls this before its timed loop, so that
// work stays out of the measurements, and the folder is removed at program exit.
Data& D() {
    static Data d;
    return d;
}

void BM_TemplateFromBundle(benchmark::State& state) {
    Data& d = D();
    for (auto _ : state) {
        auto bundle = vandra::engine::archive::Bundle::Open(d.bundleFile, "big.varnik3d");
        auto asset = bundle->LoadAsset("Big", vandra::engine::archive::AssetType::Template);
        // The null test comes first so that a failed load is reported without touching the asset.
        // The object count shows that the whole tree was loaded.
        if (!asset || asset->GetTemplate()->ObjectCount() != d.objects) state.SkipWithError("wrong template");
        benchmark::DoNotOptimize(asset);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = static_cast<double>(d.objects);
}

void BM_JsonParseAlone(benchmark::State& state) {
    Data& d = D();
    for (auto _ : state) {
        // The file is read in each iteration because the bundle side also opens and reads its file
        // each time.
        auto text = vandra::engine::Files::ReadAll(d.jsonFile);
        auto j = nlohmann::json::parse(*text);
        benchmark::DoNotOptimize(j);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CacheHit(benchmark::State& state) {
    Data& d = D();
    vandra::engine::Runtime rt;
    rt.GetSettings().Set("bundles.cache_folder", d.cacheFolder);
    vandra::engine::archive::Bundles& bundles = vandra::engine::archive::Bundles::Of(rt);
    {  // warm the cache
        auto r = bundles.Fetch(d.bundleFile, "big.varnik3d", d.hash);
        // Fetch finishes over engine frames, so the runtime has to be ticked. The limit of 1,000
        // ticks of 16 ms ends the wait after 16 seconds of engine time if the request never
        // completes.
        for (int i = 0; i < 1000 && !r->IsDone(); ++i) rt.Tick(0.016);
        if (!r->bundle()) state.SkipWithError("no bundle");
    }
    // Read after the warm-up, so a higher number at the end means that a timed request was not
    // answered from the cache.
    int64_t downloads = bundles.downloads();
    for (auto _ : state) {
        auto r = bundles.Fetch(d.bundleFile, "big.varnik3d", d.hash);
        // A request gets a single frame. A hit that needs more is reported as an error, which
        // keeps the measured time that of one request and one tick.
        rt.Tick(0.016);
        if (!r->bundle()) state.SkipWithError("not served in one frame");
        benchmark::DoNotOptimize(r);
    }
    if (bundles.downloads() != downloads) state.SkipWithError("the cache was not used");
    state.SetItemsProcessed(state.iterations());
}

void BM_OpenFileAlone(benchmark::State& state) {
    Data& d = D();
    vandra::engine::Runtime rt;
    std::string cached = d.cacheFolder + "/big.varnik3d/" + d.hash + ".upk";
    for (auto _ : state) {
        auto b = vandra::engine::archive::Bundle::Open(cached, "big.varnik3d");
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}

// The order matters: BM_OpenFileAlone opens the cache file that BM_CacheHit leaves behind, so
// BM_CacheHit has to run before it.
BENCHMARK(BM_TemplateFromBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonParseAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFileAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleLevel(vandra::engine::LogLevel::Error);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_TemplateFromBundle", "BM_JsonParseAlone",
                        "1,000-object template from a bundle / the same JSON parsed alone (target <= 2)");
    reporter.PrintRatio("BM_CacheHit", "BM_OpenFileAlone",
                        "warm bundle-cache hit / opening the file alone (target <= 1.5)");
    benchmark::Shutdown();
    return 0;
}
