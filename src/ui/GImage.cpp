/*
 * Stores a picture's texture, tint and fill amount and asks for a redraw when they are set.
 */
#include "ui/GImage.h"

#include <algorithm>

namespace vandra::ui {

void GImage::SetTexture(NTexturePtr texture) {
    texture_ = std::move(texture);
    Invalidate();
}

void GImage::SetColor(const engine::Color& c) {
    if (c == color_) return;
    color_ = c;
    Invalidate();
}

void GImage::SetFillAmount(float amount) {
    amount = std::clamp(amount, 0.f, 1.f);
    // Compared after clamping, so 1.5 on a full image changes nothing and causes no redraw.
    if (amount == fillAmount_) return;
    fillAmount_ = amount;
    Invalidate();
}

}  // namespace vandra::ui
