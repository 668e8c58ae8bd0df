/*
 * Builds textures that share ownership of a picture and keep its size as it was when wrapped.
 */
#include "ui/NTexture.h"

#include "render/Image.h"

namespace vandra::ui {

NTexture::NTexture(std::shared_ptr<render::Image> image, int width, int height)
    : image_(std::move(image)), width_(width), height_(height) {}

std::shared_ptr<NTexture> NTexture::Create(std::shared_ptr<render::Image> image) {
    if (!image) return nullptr;
    // Read before image is moved from.
    int w = image->width(), h = image->height();
    return std::make_shared<NTexture>(std::move(image), w, h);
}

}  // namespace vandra::ui
