#pragma once
// A text object: text with a format (font, size, colour, alignment, style). Rich text and
// text input build on it.
#include <string>

#include "ui/GObject.h"

namespace vandra::ui {

enum class AlignType { Left, Center, Right };
enum class VertAlignType { Top, Middle, Bottom };

struct TextFormat {
    std::string font;  // empty: the default UI font
    float size = 24;
    engine::Color color{0, 0, 0, 1};
    AlignType align = AlignType::Left;
    VertAlignType verticalAlign = VertAlignType::Top;
    bool bold = false, italic = false, underline = false;
    float lineSpacing = 0;
    float letterSpacing = 0;
    float strokeWidth = 0;
    engine::Color strokeColor{0, 0, 0, 1};
    bool operator==(const TextFormat&) const = default;
};

class GTextField : public GObject {
public:
    ObjectKind kind() const override { return ObjectKind::TextField; }

    const TextFormat& textFormat() const { return format_; }
    void SetTextFormat(const TextFormat& format);
    engine::Color color() const override { return format_.color; }
    void SetColor(const engine::Color& c) override;
    bool singleLine = false;

private:
    TextFormat format_;
};

}  // namespace vandra::ui
