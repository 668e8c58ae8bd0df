// One capture step of the particle exporter on a 1080x1920 screen (two camera renders into
// off-screen targets, two read-backs, the per-pixel alpha pass, PNG encoding) against encoding
// the same picture alone with libpng; each part on its own to show where the time goes; and
// the alpha pass against a plain loop over the same bytes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "fx/ParticleExporter.h"
#include "render/Camera.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "render/SceneRenderer.h"
#include "render/TrailRenderer.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kWidth = 1080, kHeight = 1920;

// An effect like the demo's: a textured, tinted quad and a trail, seen by two cameras.
struct World {
    vandra::engine::Runtime runtime;
    // Both pointers refer to components that runtime owns, so they are valid only as long as this
    // World.
    vandra::render::Camera* black = nullptr;
    vandra::render::Camera* white = nullptr;
    // The two targets and every output image share one size, because the alpha pass and the plain
    // loop walk them pixel by pixel in step.
    std::shared_ptr<vandra::render::RenderTarget> tb = std::make_shared<vandra::render::RenderTarget>(kWidth, kHeight);
    std::shared_ptr<vandra::render::RenderTarget> tw = std::make_shared<vandra::render::RenderTarget>(kWidth, kHeight);

    World() {
        runtime.GetScreen() = {kWidth, kHeight};
        auto texture = vandra::render::Image::Create(64, 64);
        // The largest values are 63 * 4 = 252 and (63 + 63) * 2 = 252, so no component wraps in a
        // uint8_t. The pixel at x 10, y 20 gets 255, 40, 80, 60.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                texture->SetPixel(x, y, {255, uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2)});
        auto& quad = runtime.CreateObject("quad");
        quad.localScale = {4, 4, 1};
        quad.AddComponent<vandra::render::MeshFilter>().mesh =
            std::make_shared<vandra::render::Mesh>(vandra::render::Mesh::Quad());
        auto& r = quad.AddComponent<vandra::render::MeshRenderer>();
        r.material()->mainTexture = texture;
        r.material()->SetColor("_TintColor", {1, 0.6f, 0.2f, 0.8f});
        auto& mover = runtime.CreateObject("spark");
        auto& trail = mover.AddComponent<vandra::render::TrailRenderer>();
        trail.time = 10;
        trail.startWidth = 0.5f;
        trail.trailColor = {0.3f, 0.6f, 1, 0.7f};
        // The trail grows from movement, so each new position is followed by a tick. The 30 ticks
        // of 0.04 s add up to 1.2 s, well under the trail time of 10, so its oldest part has not
        // expired. The path runs from x = -3 to 2.8 and zigzags in y between 0 and 1.8. The
        // benchmarks do not tick again, so they all draw the same trail.
        for (int i = 0; i < 30; ++i) {
            mover.localPosition = {float(i) * 0.2f - 3, float(i % 7) * 0.3f, 0};
            runtime.Tick(0.04);
        }
        // Builds the two cameras with identical views, so their pictures can differ only through
        // the background colour.
        auto camera = [&](const char* name, vandra::engine::Color bg, std::shared_ptr<vandra::render::RenderTarget> t) {
            auto& c = runtime.CreateObject(name).AddComponent<vandra::render::Camera>();
            c.backgroundColor = bg;
            c.orthographicSize = 5.68f;
            c.targetTexture = std::move(t);
            return &c;
        };
        // Two backgrounds make alpha recoverable. With ordinary blending, a colour c of alpha a
        // gives c*a over black and c*a + (1 - a) over white, so the difference is 1 - a: at alpha
        // 0.8 the pictures differ by 0.2, or 51 of 255.
        black = camera("Black Camera", {0, 0, 0, 1}, tb);
        white = camera("White Camera", {1, 1, 1, 1}, tw);
    }
};

// Built once on the first call, which each benchmark makes before its timed loop, so the scene
// setup is not measured.
World& TheWorld() {
    static World w;
    return w;
}

void BM_CaptureStep(benchmark::State& state) {
    World& w = TheWorld();
    auto& scene = vandra::render::SceneRenderer::Of(w.runtime);
    auto out = vandra::render::Image::Create(kWidth, kHeight);
    size_t bytes = 0;
    for (auto _ : state) {
        w.black->Render();
        // ReadPixels takes no target argument, so activeTarget must be switched before each read;
        // otherwise both pictures would come from the same camera.
        scene.activeTarget = w.tb;
        auto texb = scene.ReadPixels();
        w.white->Render();
        scene.activeTarget = w.tw;
        auto texw = scene.ReadPixels();
        // The picture over black goes first and the one over white second. The output image is
        // made once outside the loop, so its allocation is not part of the step.
        vandra::fx::ParticleExporter::ComposeAlpha(*texb, *texw, 0, *out);
        bytes = out->EncodePng().size();
    }
    state.counters["png_bytes"] = double(bytes);
}

void BM_TwoRenders(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        w.black->Render();
        w.white->Render();
    }
}

void BM_TwoReadBacks(benchmark::State& state) {
    World& w = TheWorld();
    auto& scene = vandra::render::SceneRenderer::Of(w.runtime);
    // Only the copying is timed: nothing is rendered here, and the targets are read with whatever
    // they hold.
    for (auto _ : state) {
        scene.activeTarget = w.tb;
        auto a = scene.ReadPixels();
        scene.activeTarget = w.tw;
        auto b = scene.ReadPixels();
        benchmark::DoNotOptimize(a.get());
        benchmark::DoNotOptimize(b.get());
    }
}

void BM_AlphaPass(benchmark::State& state) {
    World& w = TheWorld();
    // Rendered once before timing, so the pass works on real pixels. It reads the targets' images
    // directly, leaving out the read-back copies that BM_CaptureStep pays for.
    w.black->Render();
    w.white->Render();
    auto out = vandra::render::Image::Create(kWidth, kHeight);
    for (auto _ : state) vandra::fx::ParticleExporter::ComposeAlpha(w.tb->image(), w.tw->image(), 0, *out);
}

// The same bytes read and written in a loop that does the least work per pixel.
void BM_PlainLoop(benchmark::State& state) {
    // No render is needed first, since the loop does the same work whatever the pixels hold.
    World& w = TheWorld();
    auto out = vandra::render::Image::Create(kWidth, kHeight);
    for (auto _ : state) {
        const uint8_t* bb = w.tb->image().data();
        const uint8_t* wb = w.tw->image().data();
        uint8_t* ob = out->data();
        // One stride, in bytes, serves all three images, which relies on images of equal size
        // having equal strides.
        int s = out->stride();
        for (int y = 0; y < kHeight; ++y) {
            auto b = reinterpret_cast<const uint32_t*>(bb + size_t(y) * s);
            auto wt = reinterpret_cast<const uint32_t*>(wb + size_t(y) * s);
            auto o = reinterpret_cast<uint32_t*>(ob + size_t(y) * s);
            // The result is not a meaningful picture. Mixing one byte of the white pixel into the
            // black one makes every output pixel depend on both inputs, so neither read can be
            // dropped.
            for (int x = 0; x < kWidth; ++x) o[x] = b[x] ^ (wt[x] & 0xff0000u);
        }
        // The pixels were written through a raw pointer, so the image has to be told of the change
        // explicitly.
        out->MarkChanged();
        benchmark::DoNotOptimize(ob);
    }
}

void BM_EncodeOurs(benchmark::State& state) {
    World& w = TheWorld();
    auto out = vandra::render::Image::Create(kWidth, kHeight);
    w.black->Render();
    w.white->Render();
    // Composes the same picture that BM_LibpngAlone encodes, so the two encoding times can be
    // compared.
    vandra::fx::ParticleExporter::ComposeAlpha(w.tb->image(), w.tw->image(), 0, *out);
    for (auto _ : state) benchmark::DoNotOptimize(out->EncodePng().size());
}

// libpng alone, from straight RGBA rows ready in memory.
void BM_LibpngAlone(benchmark::State& state) {
    World& w = TheWorld();
    auto out = vandra::render::Image::Create(kWidth, kHeight);
    w.black->Render();
    w.white->Render();
    vandra::fx::ParticleExporter::ComposeAlpha(w.tb->image(), w.tw->image(), 0, *out);
    // Rows are packed without padding, 1080 * 4 = 4,320 bytes each, so row y starts at y * kWidth
    // * 4.
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto p = out->GetPixel(x, y);
            // Copies the pixel's four bytes as they lie in memory, so the pixel type must store
            // them in the R, G, B, A order that PNG_COLOR_TYPE_RGB_ALPHA expects.
            std::memcpy(&rgba[(size_t(y) * kWidth + x) * 4], &p, 4);
        }
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Sends the output to memory: libpng hands back the vector's address through
        // png_get_io_ptr, and each chunk of data is appended. The flush callback is empty because
        // nothing is held back.
        png_set_write_fn(
            png, &bytes,
            [](png_structp p, png_bytep d, png_size_t n) {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), d, d + n);
            },
            [](png_structp) {});
        // The level and the header must be set before png_write_info, which writes the header out.
        // Rows then follow from top to bottom, and png_write_end closes the stream.
        png_set_compression_level(png, 6);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgba[size_t(y) * kWidth * 4]);
        png_write_end(png, nullptr);
        // Both structures are made anew in each iteration, so they must be freed in each one too.
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(bytes.size());
    }
}

BENCHMARK(BM_CaptureStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoRenders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoReadBacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleEnabled(false);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_CaptureStep", "BM_LibpngAlone", "capture step vs libpng encoding alone");
    // Adding 3 skips the "BM_" prefix in the printed label. The parts are timed in separate runs,
    // so their shares need not add up to exactly one.
    for (const char* part : {"BM_TwoRenders", "BM_TwoReadBacks", "BM_AlphaPass", "BM_EncodeOurs"})
        reporter.PrintRatio(part, "BM_CaptureStep", std::string("  share of the step: ") + (part + 3));
    reporter.PrintRatio("BM_AlphaPass", "BM_PlainLoop", "alpha pass vs plain loop over the same bytes (target <= 1.2)");
    return 0;
}
