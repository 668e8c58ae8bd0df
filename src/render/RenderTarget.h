#pragma once
// An off-screen target a camera can draw into instead of the screen, read back like the
// screen. Its picture is 8-bit ARGB; the depth is recorded for callers that ask for one
// (cameras draw back to front and need no depth buffer).
#include <memory>

#include "render/Image.h"

namespace vandra::render {

class RenderTarget {
public:
    RenderTarget(int width, int height, int depthBits = 24) : image_(Image::Create(width, height)), depth_(depthBits) {}

    int width() const { return image_->width(); }
    int height() const { return image_->height(); }
    int depthBits() const { return depth_; }
    Image& image() { return *image_; }
    const Image& image() const { return *image_; }

    // Released targets are not drawn into any more.
    void Release() { released_ = true; }
    bool released() const { return released_; }

private:
    std::shared_ptr<Image> image_;
    int depth_;
    bool released_ = false;
};

}  // namespace vandra::render
