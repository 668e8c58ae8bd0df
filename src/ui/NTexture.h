#pragma once
// A toolkit texture: one engine picture (a render::Image) with a use counter. Icons shared
// by several loaders count their users here; Dispose lets the picture go.
#include <memory>

namespace vandra::render {
class Image;
}

namespace vandra::ui {

class NTexture {
public:
    NTexture(std::shared_ptr<render::Image> image, int width, int height);
    // Wraps a picture at its own size (null for no picture).
    static std::shared_ptr<NTexture> Create(std::shared_ptr<render::Image> image);

    const std::shared_ptr<render::Image>& image() const { return image_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // How the picture stretches, as its package item declares: a nine-slice grid (insets in
    // the picture's pixels; all zero: none) or repeated at its own size.
    struct Slice9 {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    };
    Slice9 slice9;
    bool tiled = false;

    int refCount = 0;
    void AddRef() { ++refCount; }
    void ReleaseRef() { --refCount; }

    void Dispose() {
        image_.reset();
        disposed_ = true;
    }
    bool disposed() const { return disposed_; }

private:
    std::shared_ptr<render::Image> image_;
    int width_;
    int height_;
    bool disposed_ = false;
};

using NTexturePtr = std::shared_ptr<NTexture>;

}  // namespace vandra::ui
