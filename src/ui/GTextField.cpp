#include "ui/GTextField.h"

namespace vandra::ui {

void GTextField::SetTextFormat(const TextFormat& format) {
    if (format == format_) return;
    format_ = format;
    Invalidate();
}

void GTextField::SetColor(const engine::Color& c) {
    if (c == format_.color) return;
    format_.color = c;
    Invalidate();
}

}  // namespace vandra::ui
