#pragma once
// A picture from a package or set by code: texture, tint colour and a partial fill.
#include "ui/GObject.h"
#include "ui/NTexture.h"

namespace vandra::ui {

enum class FillMethod { None, Horizontal, Vertical, Radial90, Radial180, Radial360 };

class GImage : public GObject {
public:
    ObjectKind kind() const override { return ObjectKind::Image; }

    const NTexturePtr& texture() const { return texture_; }
    void SetTexture(NTexturePtr texture);

    engine::Color color() const override { return color_; }
    void SetColor(const engine::Color& c) override;

    FillMethod fillMethod = FillMethod::None;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);

private:
    NTexturePtr texture_;
    engine::Color color_{1, 1, 1, 1};
    float fillAmount_ = 1;
};

}  // namespace vandra::ui
