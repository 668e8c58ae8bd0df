/*
 * Holds pictures as Cairo surfaces of premultiplied ARGB and moves pixels in and out of them:
 * decoding, PNG output, copies, tinting and comparison. Decode reads the header, reserves the
 * pixels in a process-wide atomic counter, then creates the surface and decodes into it; the
 * destructor gives the reservation back. Direct access goes through data(), which flushes Cairo
 * first, and writing ends with MarkChanged, which raises the version that TintedSurface checks its
 * cached copy against. Straight colours pass through Pack and Unpack on their way in and out.
 */
#include "render/Image.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Runtime.h"
#include "render/ImageCodecs.h"

namespace vandra::render {
namespace {

// Pixels of every decoded picture alive in this process.
std::atomic<uint64_t> g_decodedPixels{0};

// Adding 127 rounds to the nearest value: 200 at alpha 128 becomes 25727 / 255 = 100.
inline uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// The way back loses precision: 100 at alpha 128 gives 25564 / 128 = 199, not the 200 it came
// from. At alpha 0 the colour is gone, and a channel larger than its alpha is capped at 255.
inline uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    unsigned v = (c * 255u + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Alpha goes in the top byte of the native word, then red, green and blue; opaque red is
// 0xFFFF0000.
inline uint32_t Pack(Rgba8 c) {
    return (uint32_t(c.a) << 24) | (uint32_t(Premultiply(c.r, c.a)) << 16) | (uint32_t(Premultiply(c.g, c.a)) << 8) |
           Premultiply(c.b, c.a);
}

inline Rgba8 Unpack(uint32_t p) {
    uint8_t a = p >> 24;
    return {Unpremultiply((p >> 16) & 0xff, a), Unpremultiply((p >> 8) & 0xff, a), Unpremultiply(p & 0xff, a), a};
}

}  // namespace

// When it cannot allocate, Cairo returns a surface in an error state rather than null; Decode
// tests for that before it writes.
Image::Image(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)) {}

Image::~Image() {
    // Nonzero just for pictures made by Decode; those from Create or Copy do not count against the
    // budget.
    if (decodedPixels_) g_decodedPixels -= decodedPixels_;
    if (tinted_) cairo_surface_destroy(tinted_);
    cairo_surface_destroy(surface_);
}

int Image::stride() const { return cairo_image_surface_get_stride(surface_); }

uint8_t* Image::data() {
    // Finishes drawing Cairo may still hold back, so the bytes are current before they are touched
    // directly.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const uint8_t* Image::data() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

// Tells Cairo the bytes changed behind its back and makes the cached tinted copy stale.
void Image::MarkChanged() {
    cairo_surface_mark_dirty(surface_);
    ++version_;
}

Rgba8 Image::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    auto row = reinterpret_cast<const uint32_t*>(data() + size_t(y) * stride());
    return Unpack(row[x]);
}

// Each call flushes the surface and raises the version. For many pixels, write rows through data()
// and call MarkChanged once, as Fill does.
void Image::SetPixel(int x, int y, Rgba8 color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    auto row = reinterpret_cast<uint32_t*>(data() + size_t(y) * stride());
    row[x] = Pack(color);
    MarkChanged();
}

void Image::Fill(Rgba8 color) {
    uint32_t p = Pack(color);
    uint8_t* base = data();
    for (int y = 0; y < height_; ++y) {
        auto row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride());
        std::fill(row, row + width_, p);
    }
    MarkChanged();
}

std::shared_ptr<Image> Image::Copy(int x, int y, int width, int height) const {
    // Both corners are clamped, so x 90 and width 20 in a picture 100 wide copy 10 columns. An
    // area wholly outside gives one transparent pixel, as an Image cannot be empty.
    int x0 = std::clamp(x, 0, width_), y0 = std::clamp(y, 0, height_);
    int x1 = std::clamp(x + width, 0, width_), y1 = std::clamp(y + height, 0, height_);
    auto out = Create(std::max(1, x1 - x0), std::max(1, y1 - y0));
    const uint8_t* src = data();
    uint8_t* dst = out->data();
    for (int row = y0; row < y1; ++row)
        std::memcpy(dst + size_t(row - y0) * out->stride(), src + size_t(row) * stride() + size_t(x0) * 4,
                    size_t(x1 - x0) * 4);
    out->MarkChanged();
    return out;
}

namespace {

uint64_t ProcessPixelBudget() {
    engine::Runtime* rt = engine::Runtime::Current();
    long long budget = rt ? rt->GetSettings().GetInt("render.image_pixel_budget", Image::kDefaultPixelBudget)
                          : Image::kDefaultPixelBudget;
    // A setting of zero or less becomes a budget of 0, which refuses every picture that has
    // pixels.
    return budget > 0 ? uint64_t(budget) : 0;
}

// Takes `pixels` out of the process budget; false (taking nothing) when they do not fit.
bool ReservePixels(uint64_t pixels, uint64_t budget, uint64_t* inUse) {
    uint64_t used = g_decodedPixels.load();
    do {
        *inUse = used;
        // Testing `pixels > budget` first keeps the subtraction from wrapping. With a budget of
        // 100 and 70 in use, 40 more are refused because 70 > 60. If another thread changed the
        // counter meanwhile, the exchange fails, reloads `used` and the test runs again.
        if (pixels > budget || used > budget - pixels) return false;
    } while (!g_decodedPixels.compare_exchange_weak(used, used + pixels));
    return true;
}

}  // namespace

uint64_t Image::DecodedPixels() { return g_decodedPixels.load(); }

// Leaves width and height untouched on failure. The budget is not consulted, so Decode may still
// refuse a picture that passes here.
bool Image::Probe(std::span<const uint8_t> bytes, int* width, int* height, std::string* error) {
    image_codec_info info;
    char reason[256];
    if (image_codec_probe(bytes.data(), bytes.size(), &info, reason, sizeof reason) != 0) {
        if (error) *error = reason;
        return false;
    }
    if (width) *width = int(info.width);
    if (height) *height = int(info.height);
    return true;
}

std::shared_ptr<Image> Image::Decode(std::span<const uint8_t> bytes, std::string* error) {
    image_codec_info info;
    char reason[256];
    if (image_codec_probe(bytes.data(), bytes.size(), &info, reason, sizeof reason) != 0) {
        if (error) *error = reason;
        return nullptr;
    }
    // Refuse by size before a single pixel is allocated.
    const uint64_t pixels = uint64_t(info.width) * info.height;
    // At the default budget of 134217728 pixels, 16384x8192 fits exactly when nothing else is
    // alive, while 16384x16384 is refused although each side is allowed.
    const uint64_t budget = ProcessPixelBudget();
    uint64_t inUse = 0;
    if (!ReservePixels(pixels, budget, &inUse)) {
        if (error)
            *error = std::to_string(info.width) + "x" + std::to_string(info.height) +
                     " pixels would pass the budget of decoded pictures (" + std::to_string(inUse) + " of " +
                     std::to_string(budget) + " pixels in use, render.image_pixel_budget)";
        return nullptr;
    }
    std::shared_ptr<Image> image;
    // No picture owns the reservation yet, so an exception here has to return it by hand.
    try {
        image = Create(int(info.width), int(info.height));
    } catch (...) {
        g_decodedPixels -= pixels;
        throw;
    }
    // From here on the destructor returns the pixels, so the failure paths below need only drop
    // the picture.
    image->decodedPixels_ = pixels;  // given back when the picture goes
    if (cairo_surface_status(image->surface_) != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = "out of memory for " + std::to_string(info.width) + "x" + std::to_string(info.height) + " pixels";
        return nullptr;
    }
    if (image_codec_decode(bytes.data(), bytes.size(), &info, image->data(), size_t(image->stride()), reason,
                           sizeof reason) != 0) {
        if (error) *error = reason;
        return nullptr;
    }
    image->MarkChanged();
    return image;
}

std::shared_ptr<Image> Image::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = Decode(bytes, error);
    if (image) image->name = path;
    return image;
}

namespace {

struct PngSink {
    std::vector<uint8_t>* out;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

// There is nothing to flush in memory, but the function must be given: with a null one libpng uses
// its default, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> Image::EncodePng(int compressionLevel) const {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    // Rows are converted one at a time into straight RGBA.
    std::vector<uint8_t> row(size_t(width_) * 4);
    PngSink sink{&out};
    // libpng reports errors by jumping back here. The vectors are declared above so that the jump
    // skips no destructor; the partial output is cleared, and SavePng takes the empty result as
    // failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_compression_level(png, std::clamp(compressionLevel, 0, 9));
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* base = data();
    for (int y = 0; y < height_; ++y) {
        auto src = reinterpret_cast<const uint32_t*>(base + size_t(y) * stride());
        uint8_t* d = row.data();
        for (int x = 0; x < width_; ++x, d += 4) {
            uint32_t p = src[x];
            uint8_t a = p >> 24;
            // At full alpha, premultiplied and straight values are the same, which saves three
            // divisions per pixel.
            if (a == 255) {
                d[0] = (p >> 16) & 0xff, d[1] = (p >> 8) & 0xff, d[2] = p & 0xff, d[3] = 255;
            } else {
                Rgba8 c = Unpack(p);
                d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool Image::SavePng(const std::string& path, std::string* error, int compressionLevel) const {
    std::vector<uint8_t> bytes = EncodePng(compressionLevel);
    if (bytes.empty()) {
        if (error) *error = "PNG encoding failed";
        return false;
    }
    // Kept beside the target so that the rename stays within one file system.
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved at once, because fclose and remove may overwrite errno.
    int savedErrno = ok ? 0 : errno;
    // Buffered bytes may reach the disk only at close, so a full disk can show up here. The file
    // is closed in either case, and an earlier error keeps its own reason.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        if (error) *error = std::strerror(savedErrno ? savedErrno : EIO);
    }
    return ok;
}

// The result still belongs to this Image, so callers must not destroy it. One tint is cached at a
// time: a call with another tint overwrites the same surface.
cairo_surface_t* Image::TintedSurface(const engine::Color& tint) const {
    if (tint == engine::Color{1, 1, 1, 1}) return surface_;
    if (tinted_ && tint_ == tint && tintedVersion_ == version_) return tinted_;
    if (!tinted_) tinted_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_surface_flush(tinted_);
    // Factors are fixed point from 0 to 256, and 256 leaves a channel unchanged (255 * 256 >> 8 is
    // 255). Red 0.5 at alpha 1 gives 128, which turns 200 into 100. Values above 1 are clamped, so
    // a tint cannot brighten.
    auto clamp01 = [](float v) { return std::clamp(v, 0.f, 1.f); };
    // Premultiplied: every channel (alpha included) scales by its factor.
    uint32_t fr = uint32_t(clamp01(tint.r) * clamp01(tint.a) * 256 + 0.5f);
    uint32_t fg = uint32_t(clamp01(tint.g) * clamp01(tint.a) * 256 + 0.5f);
    uint32_t fb = uint32_t(clamp01(tint.b) * clamp01(tint.a) * 256 + 0.5f);
    uint32_t fa = uint32_t(clamp01(tint.a) * 256 + 0.5f);
    const uint8_t* src = data();
    uint8_t* dst = cairo_image_surface_get_data(tinted_);
    // One stride serves both surfaces, as they share format and width.
    int s = stride();
    for (int y = 0; y < height_; ++y) {
        auto in = reinterpret_cast<const uint32_t*>(src + size_t(y) * s);
        auto out = reinterpret_cast<uint32_t*>(dst + size_t(y) * s);
        for (int x = 0; x < width_; ++x) {
            uint32_t p = in[x];
            uint32_t a = ((p >> 24) * fa) >> 8, r = (((p >> 16) & 0xff) * fr) >> 8;
            uint32_t g = (((p >> 8) & 0xff) * fg) >> 8, b = ((p & 0xff) * fb) >> 8;
            // In premultiplied pixels no colour may exceed its alpha; the minimum holds that even
            // where the source pixel broke it.
            out[x] = (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
        }
    }
    cairo_surface_mark_dirty(tinted_);
    tint_ = tint;
    tintedVersion_ = version_;
    return tinted_;
}

ImageDifference Compare(const Image& a, const Image& b, int tolerance) {
    ImageDifference d;
    // Sizes that differ leave the defaults, where pixelsOver is 0, so callers must look at
    // sameSize before trusting that count.
    if (a.width() != b.width() || a.height() != b.height()) return d;
    d.sameSize = true;
    // The default is 255, which the maximum below could never bring down.
    d.maxChannel = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            Rgba8 p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a);
            d.maxChannel = std::max(d.maxChannel, m);
            if (m > tolerance) ++d.pixelsOver;
        }
    // Four channels per pixel: one channel off by 8 in a 2x1 picture gives 8 / 8 = 1. Sides are at
    // least 1, so the divisor is not zero.
    d.meanChannel = sum / (4.0 * a.width() * a.height());
    return d;
}

}  // namespace vandra::render
