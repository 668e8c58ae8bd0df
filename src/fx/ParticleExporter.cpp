/*
 * Captures a running effect as PNG frames with alpha by filming it against black and against
 * white. Start chooses the output folder, fixes the frame step and creates the two cameras; Update
 * then starts one Capture step at a time. A step freezes game time, waits for the end of the
 * frame, obtains both pictures, combines them in ComposeAlpha and saves the result. When enough
 * frames are saved, or one cannot be written, `done` stops further steps and CleanUp drops the
 * images and targets.
 */
#include "fx/ParticleExporter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "render/SceneRenderer.h"

namespace vandra::fx {
namespace fs = std::filesystem;

// The number is joined straight to the name: with "ParticlePng" and "ParticlePng1" present the
// result is "ParticlePng2". A path that cannot be examined counts as free, because exists()
// returns false on an error; creating the folder in Start then reports the problem.
std::string ParticleExporter::ChooseFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return folder;
    for (long long n = 1;; ++n) {
        std::string candidate = folder + std::to_string(n);
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

std::string ParticleExporter::FileName(const std::string& folder, const std::string& animationName, long long frame) {
    char digits[32];
    // Padding is a minimum width, not a limit: frame 7 gives "0007" and frame 12345 gives "12345".
    // The buffer has room for any long long.
    std::snprintf(digits, sizeof digits, "%04lld", frame);
    // The prefix is taken as it stands (no format codes in it are expanded).
    return folder + "/" + animationName + digits + ".png";
}

bool ParticleExporter::SupportsRenderTargets(engine::Runtime& runtime) {
    return runtime.GetSettings().GetBool("render.offscreen_targets", true);
}

namespace {

// One row of the alpha rule on premultiplied ARGB32 pixels (the pictures are opaque). Stored
// premultiplied, black's colour divided by alpha and multiplied back is black's channel
// itself, capped at alpha where the division would pass 255. So per pixel:
//   a = 255 - max(0, white.red - black.red);   out = (a, min(black.r, a), min(black.g, a), min(black.b, a))
// and, since black's alpha is 255, the whole pixel is the byte-wise minimum of black and a.
void AlphaRow(const uint32_t* b, const uint32_t* w, uint32_t* o, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i redMask = _mm_set1_epi32(0xff);
    for (; x + 4 <= n; x += 4) {
        // Unaligned loads are needed because the white row may begin at any column, which need not
        // fall on a 16-byte boundary.
        __m128i bp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i wp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x));
        // The saturating subtraction stops at 0 where white is darker than black. The shift brings
        // red to the lowest byte and the mask removes the alpha difference that lands beside it.
        __m128i d = _mm_and_si128(_mm_srli_epi32(_mm_subs_epu8(wp, bp), 16), redMask);  // red difference, >= 0
        // Copies the low byte upwards in two steps: 0x7f becomes 0x7f7f, then 0x7f7f7f7f.
        d = _mm_or_si128(d, _mm_slli_epi32(d, 8));
        d = _mm_or_si128(d, _mm_slli_epi32(d, 16));        // in every byte
        __m128i a = _mm_xor_si128(d, _mm_set1_epi32(-1));  // 255 - d
        // For black red 100 and white red 227 the difference is 127 and alpha 128, so red stays
        // 100. A channel of 200 in the same pixel would be capped to 128, as premultiplied colour
        // may not exceed its alpha.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_min_epu8(bp, a));
    }
#endif
    // Handles the last pixels when n is not a multiple of 4, or the whole row without SSE2. It
    // must give the same result as the vector loop, or the right edge of a picture would differ.
    for (; x < n; ++x) {
        uint32_t bp = b[x], wp = w[x];
        int d = int((wp >> 16) & 0xff) - int((bp >> 16) & 0xff);
        uint32_t a = uint32_t(255 - (d > 0 ? d : 0));
        uint32_t r = std::min((bp >> 16) & 0xff, a), g = std::min((bp >> 8) & 0xff, a), bl = std::min(bp & 0xff, a);
        o[x] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
}

}  // namespace

void ParticleExporter::ComposeAlpha(const render::Image& black, const render::Image& white, int whiteX,
                                    render::Image& out) {
    // The smallest common area is used, so no row is read or written past its end; the columns
    // skipped by whiteX no longer count towards white's width.
    const int w = std::min({out.width(), black.width(), white.width() - whiteX});
    const int h = std::min({out.height(), black.height(), white.height()});
    const uint8_t* bBase = black.data();
    const uint8_t* wBase = white.data();
    uint8_t* oBase = out.data();
    // Strides are in bytes and may exceed the pixel width, so rows are found on byte pointers
    // before the cast. whiteX is added after the cast because it counts pixels.
    const int bs = black.stride(), ws = white.stride(), os = out.stride();
    for (int y = 0; y < h; ++y)
        AlphaRow(reinterpret_cast<const uint32_t*>(bBase + size_t(y) * bs),
                 reinterpret_cast<const uint32_t*>(wBase + size_t(y) * ws) + whiteX,
                 reinterpret_cast<uint32_t*>(oBase + size_t(y) * os), w);
    // The pixels were written through the raw pointer, so the image has to be told about the
    // change.
    out.MarkChanged();
}

void ParticleExporter::Start() {
    useRenderTexture = SupportsRenderTargets(runtime());
    // A rate of zero or less becomes 1. The default of 25 gives steps of 0.04 seconds, however
    // long a frame takes to save.
    runtime().GetTime().captureFramerate = std::max(1, frameRate);
    realFolder = ChooseFolder(folder);
    std::error_code ec;
    fs::create_directories(realFolder, ec);
    if (ec) engine::Log::Error("ParticleExporter: cannot create " + realFolder + ": " + ec.message());
    // Remembered before the first Capture sets the scale to 0, since that step has to put this
    // value back.
    originaltimescaleTime = float(runtime().GetTime().timeScale);

    // Both cameras share position, projection and size, so their pixels line up and differ only
    // through the background showing behind the effect. ComposeAlpha depends on this.
    auto makeCamera = [&](const char* name, engine::Color background) {
        engine::SceneObject& o = runtime().CreateObject(name);
        o.localPosition = cameraPso;
        auto& cam = o.AddComponent<render::Camera>();
        cam.backgroundColor = background;
        cam.orthographic = true;
        cam.orthographicSize = cameraSize;
        return &cam;
    };
    blackCam = makeCamera("Black Camera", {0, 0, 0, 1});
    blackCam->gameObject().tag = "MainCamera";
    whiteCam = makeCamera("White Camera", {1, 1, 1, 1});
    if (!useRenderTexture) {
        // Without targets both cameras draw side by side on the screen, black on the left, and
        // Capture later takes the two halves from one picture.
        blackCam->rect = {0, 0, 0.5f, 1};
        whiteCam->rect = {0.5f, 0, 0.5f, 1};
    }
    readyToCapture = true;
}

// stepRunning_ stays set across the wait inside Capture, so a second step cannot start while one
// is suspended.
void ParticleExporter::Update() {
    if (readyToCapture && !done && !stepRunning_) StartCoroutine(Capture());
}

engine::Task ParticleExporter::Capture() {
    stepRunning_ = true;
    engine::Time& time = runtime().GetTime();
    // Completion is noticed by the step after the last saved frame: with 25 frames, the 26th step
    // writes nothing and ends the run. A count of zero or less ends it at once.
    if (videoframe >= framesToCapture) {
        engine::Log::Info("Complete! " + std::to_string(videoframe) + " videoframes rendered (0 indexed)");
        done = true;
        stepRunning_ = false;
        StartCoroutine(CleanUp());
        co_return;
    }
    // The number is the engine's frame count, not videoframe, so the first file need not be 0000.
    // It is taken before the wait.
    std::string name = FileName(realFolder, animationName, time.frameCount);
    // Stops scaled time while the frame is captured. Each way out after this point has to restore
    // the scale, or the game stays frozen.
    time.timeScale = 0;
    co_await engine::EndOfFrame{};

    auto& scene = render::SceneRenderer::Of(runtime());
    const auto& screen = runtime().GetScreen();
    int width = screen.width, height = screen.height, whiteX = 0;
    if (useRenderTexture) {
        // Targets are kept from frame to frame and replaced only when missing, released or of
        // another size than the screen.
        auto fits = [&](const std::shared_ptr<render::RenderTarget>& t) {
            return t && !t->released() && t->width() == width && t->height() == height;
        };
        if (!fits(blackCamRenderTexture))
            blackCamRenderTexture = std::make_shared<render::RenderTarget>(width, height, 24);
        if (!fits(whiteCamRenderTexture))
            whiteCamRenderTexture = std::make_shared<render::RenderTarget>(width, height, 24);
        blackCam->targetTexture = blackCamRenderTexture;
        // The order matters: the camera draws into its target, that target is made active, and
        // only then are its pixels read.
        blackCam->Render();
        scene.activeTarget = blackCamRenderTexture;
        texb = scene.ReadPixels();
        whiteCam->targetTexture = whiteCamRenderTexture;
        whiteCam->Render();
        scene.activeTarget = whiteCamRenderTexture;
        texw = scene.ReadPixels();
    } else {
        scene.activeTarget = nullptr;
        texb = scene.ReadPixels();
        // One screen picture serves as both inputs, and whiteX tells where the white half begins.
        // For a width of 801, width is 400 and whiteX 401, leaving out the middle column.
        texw = texb;
        width = texb->width() / 2;
        height = texb->height();
        whiteX = texb->width() - width;
    }
    if (!outputtex || outputtex->width() != width || outputtex->height() != height)
        outputtex = render::Image::Create(width, height);
    ComposeAlpha(*texb, *texw, whiteX, *outputtex);

    std::string error;
    if (!outputtex->SavePng(name, &error)) {
        engine::Log::Error("ParticleExporter: cannot write " + name + ": " + error + "; capture stopped after " +
                           std::to_string(videoframe) + " of " + std::to_string(framesToCapture) + " frames");
        // Time is released on failure as well. videoframe is not raised, so the message above
        // counts only files that were written.
        time.timeScale = originaltimescaleTime;
        done = true;
        stepRunning_ = false;
        StartCoroutine(CleanUp());
        co_return;
    }
    time.timeScale = originaltimescaleTime;
    ++videoframe;
    stepRunning_ = false;
}

// Waits for the end of the frame, then lets the cameras and the renderer go of the targets before
// releasing them, so neither still refers to a released target. In split-screen mode only the
// images are dropped.
engine::Task ParticleExporter::CleanUp() {
    co_await engine::EndOfFrame{};
    texb.reset();
    texw.reset();
    outputtex.reset();
    if (useRenderTexture) {
        if (blackCam) blackCam->targetTexture.reset();
        if (whiteCam) whiteCam->targetTexture.reset();
        render::SceneRenderer::Of(runtime()).activeTarget.reset();
        if (blackCamRenderTexture) blackCamRenderTexture->Release();
        if (whiteCamRenderTexture) whiteCamRenderTexture->Release();
        blackCamRenderTexture.reset();
        whiteCamRenderTexture.reset();
    }
}

}  // namespace vandra::fx
