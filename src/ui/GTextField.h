#pragma once
// A text object: text with a format (font, size, colour, alignment, style). Rich text and
// text input build on it.
#include <string>

#include "render/TextLayout.h"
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
    // A copy of the text beneath it, moved by the offset; transparent: none.
    engine::Color shadowColor{0, 0, 0, 0};
    engine::Vector2 shadowOffset{2, 2};
    bool operator==(const TextFormat&) const = default;
};

// What a text does with text that does not fit its box: draws past it (Visible), is cut at
// it (Clip), ends in "…" (Ellipsis), takes a smaller font until it fits (Shrink), or makes the
// box the text's size: width and height with no wrapping (Grow), or height only, wrapping at
// the width (GrowHeight).
enum class TextOverflow { Visible, Clip, Ellipsis, Shrink, Grow, GrowHeight };

class GTextField : public GObject {
public:
    ObjectKind kind() const override { return ObjectKind::TextField; }

    const TextFormat& textFormat() const { return format_; }
    void SetTextFormat(const TextFormat& format);
    void SetText(const std::string& text) override;
    TextOverflow overflow() const { return overflow_; }
    void SetOverflow(TextOverflow overflow);
    // A growing text takes its text's size (after its text, format or width changed).
    void FitBox();
    engine::Color color() const override { return format_.color; }
    void SetColor(const engine::Color& c) override;
    bool singleLine = false;

private:
    TextFormat format_;
    TextOverflow overflow_ = TextOverflow::Visible;
};

// How the drawing layer lays the object's text out: the style, and the text it shows (rich
// text's markup, an empty input's prompt).
render::TextStyle TextStyleOf(const GTextField& t, std::string* text = nullptr);

}  // namespace vandra::ui
