#include "ui/NTexture.h"

namespace ui {

NTexture::NTexture(std::shared_ptr<render::Image> image, int width, int height)
    : image_(std::move(image)), width_(width), height_(height) {}

}  // namespace ui
