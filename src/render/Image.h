#pragma once
// A picture in memory: the engine's texture, a canvas's target, the frame buffer, a read-back.
// Pixels are 32-bit premultiplied ARGB in native byte order (Cairo's ARGB32), row by row,
// `stride()` bytes apart. GetPixel/SetPixel speak plain (straight-alpha) RGBA bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

typedef struct _cairo_surface cairo_surface_t;

namespace vandra::render {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};

class Image {
public:
    // A transparent black picture; sizes below 1 become 1.
    Image(int width, int height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static std::shared_ptr<Image> Create(int width, int height) { return std::make_shared<Image>(width, height); }
    // Decodes PNG or JPEG bytes (libpng, libjpeg-turbo; anything else is refused by its first
    // bytes). Null on failure, with a one-line reason in `error`: not a picture, truncated or
    // corrupt data, more than 16384 pixels on a side, or more pixels than the process's budget
    // of decoded pictures has left. The budget is the setting "render.image_pixel_budget"
    // (pixels of all decoded pictures alive at once; kDefaultPixelBudget when unset) and is
    // checked from the header, before any pixel is allocated.
    static std::shared_ptr<Image> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
    // Reads only the header of PNG or JPEG bytes: false with the reason when Decode would
    // refuse them for their format or size alone.
    static bool Probe(std::span<const uint8_t> bytes, int* width, int* height, std::string* error = nullptr);
    static constexpr long long kDefaultPixelBudget = 128ll << 20;  // 512 MiB of ARGB
    // Pixels of the decoded pictures alive in this process (what the budget counts).
    static uint64_t DecodedPixels();
    static std::shared_ptr<Image> Load(const std::string& path, std::string* error = nullptr);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const;
    uint8_t* data();
    const uint8_t* data() const;
    // Call after writing pixels through data() so cached copies (tinted, grey) are redone.
    void MarkChanged();
    uint64_t version() const { return version_; }

    Rgba8 GetPixel(int x, int y) const;  // out of range: transparent black
    void SetPixel(int x, int y, Rgba8 color);
    void Fill(Rgba8 color);
    // A copy of a rectangle of this picture (clamped to its bounds).
    std::shared_ptr<Image> Copy(int x, int y, int width, int height) const;

    // PNG out (libpng, 8-bit RGBA). Save writes to a temporary name and renames, so a failed
    // write leaves no half file; false with the reason in `error`.
    std::vector<uint8_t> EncodePng(int compressionLevel = 6) const;
    bool SavePng(const std::string& path, std::string* error = nullptr, int compressionLevel = 6) const;

    // Optional name for diagnostics (the asset or file it came from).
    std::string name;

    // The Cairo surface behind the pixels (for the drawing layer itself).
    cairo_surface_t* surface() const { return surface_; }
    // This picture multiplied by a tint colour, cached until the tint or the pixels change.
    cairo_surface_t* TintedSurface(const engine::Color& tint) const;

private:
    int width_, height_;
    cairo_surface_t* surface_;
    uint64_t version_ = 0;
    uint64_t decodedPixels_ = 0;  // taken from the process's budget by Decode
    mutable cairo_surface_t* tinted_ = nullptr;
    mutable engine::Color tint_;
    mutable uint64_t tintedVersion_ = 0;
};

// How far two pictures are apart, channel by channel in straight RGBA (reference images in tests
// and tools): the largest difference of any channel and the mean over all channels.
struct ImageDifference {
    bool sameSize = false;
    int maxChannel = 255;
    double meanChannel = 255;
    // Pixels with any channel apart by more than the tolerance given to Compare.
    long long pixelsOver = 0;
};
ImageDifference Compare(const Image& a, const Image& b, int tolerance = 0);

}  // namespace vandra::render
