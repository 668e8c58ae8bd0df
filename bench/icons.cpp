// A request for an icon that is already pooled, against a plain map lookup of a texture by
// its address. The icon manager serves one request per frame by design, so the request's
// cost is measured as the queueing, the frame step that serves it and the delivery.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/Image.h"
#include "support/BundleFiles.h"
#include "support/TempDir.h"
#include "support/RatioReporter.h"
#include "uibridge/IconManager.h"

namespace {

void BM_PooledIconRequest(benchmark::State& state) {
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    // Set before the icon manager is created, so that it looks for its bundle in the temporary
    // folder written below.
    rt.GetPlatform().dataPath = dir.path();
    auto png = vandra::render::Image::Create(8, 8)->EncodePng();
    testsupport::WriteBundleFile(dir / "StreamingGameAssets/assetbundles/icon.assetbundles",
                                 {{"bundle.json", R"({"assets":[{"name":"pic","type":"texture","path":"pic.png"}]})"},
                                  {"pic.png", std::string(png.begin(), png.end())}});
    auto& icons = rt.CreateObject("Game").AddComponent<vandra::uibridge::IconManager>();
    // Gives the new component one frame before the first request reaches it.
    rt.Tick(1.0 / 60);
    int delivered = 0;
    // Loads the icon once outside the timing, so that later requests find it pooled. Unlike the
    // timed callback, this one does not release the texture.
    icons.LoadIcon(
        "icon", [&](const vandra::ui::NTexturePtr&) { ++delivered; }, nullptr);
    while (delivered == 0) rt.Tick(1.0 / 60);
    for (auto _ : state) {
        icons.LoadIcon(
            "icon",
            [&](const vandra::ui::NTexturePtr& t) {
                ++delivered;
                // Releases the texture on each delivery, so references do not pile up over the
                // iterations.
                t->ReleaseRef();
            },
            nullptr);
        // Computed after LoadIcon returns, so this relies on the delivery coming from a later
        // Tick. If the callback ran inside LoadIcon, the count would already be raised and the
        // loop would wait for a delivery that never comes.
        const int want = delivered + 1;
        while (delivered < want) rt.Tick(1.0 / 60);
    }
}
BENCHMARK(BM_PooledIconRequest)->Unit(benchmark::kMicrosecond);

// Ticks the same kind of scene with no request pending, which gives the cost of the frame itself.
void BM_EmptyFrame(benchmark::State& state) {
    vandra::engine::Runtime rt;
    rt.CreateObject("Game").AddComponent<vandra::uibridge::IconManager>();
    for (auto _ : state) rt.Tick(1.0 / 60);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_MapLookup(benchmark::State& state) {
    std::map<std::string, vandra::ui::NTexturePtr> pool;
    for (int i = 0; i < 20; ++i)
        pool["icon" + std::to_string(i)] = std::make_shared<vandra::ui::NTexture>(nullptr, 8, 8);
    // One of the 20 keys stored above, so find succeeds and the iterator may be dereferenced.
    // Building the string out here keeps it out of the timing.
    const std::string key = "icon7";
    for (auto _ : state) {
        auto it = pool.find(key);
        benchmark::DoNotOptimize(it);
        it->second->AddRef();
    }
}
BENCHMARK(BM_MapLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleEnabled(false);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_PooledIconRequest", "BM_MapLookup", "pooled icon request vs map lookup");
    // This second ratio separates the cost of the request from that of the frame serving it.
    reporter.PrintRatio("BM_PooledIconRequest", "BM_EmptyFrame", "pooled icon request vs the frames it waits for");
    return 0;
}
