/*
 * Holds the format, text and overflow mode of a text object and turns them into the style that
 * layout works with. A setter given an equal value returns at once; a real change refits the box
 * where it can alter the text's size. FitBox measures with the style and string that TextStyleOf
 * builds, the same ones the drawing layer uses, so box and drawn text agree.
 */
#include "ui/GTextField.h"

#include <cmath>

#include "render/TextLayout.h"
#include "ui/GRichTextField.h"
#include "ui/GTextInput.h"
#include "ui/UIPackage.h"

namespace vandra::ui {

void GTextField::SetTextFormat(const TextFormat& format) {
    if (format == format_) return;
    format_ = format;
    Invalidate();
    FitBox();
}

// Colour does not affect the measured size, so the box is not refitted here.
void GTextField::SetColor(const engine::Color& c) {
    if (c == format_.color) return;
    format_.color = c;
    Invalidate();
}

void GTextField::SetText(const std::string& text) {
    if (text == text_) return;
    GObject::SetText(text);
    FitBox();
}

void GTextField::SetOverflow(TextOverflow overflow) {
    if (overflow == overflow_) return;
    overflow_ = overflow;
    Invalidate();
    FitBox();
}

void GTextField::FitBox() {
    if (overflow_ != TextOverflow::Grow && overflow_ != TextOverflow::GrowHeight) return;
    std::string text;
    render::TextStyle style = TextStyleOf(*this, &text);
    bool both = overflow_ == TextOverflow::Grow;
    // A width of 0 goes with Grow, whose style has wrapping off; GrowHeight measures at the
    // present width and changes only the height. A measured height of 28.2 becomes 29.
    engine::Vector2 size = render::MeasureText(text, style, both ? 0 : width());
    // Whole units, so the text laid out again in the box does not wrap for a rounding.
    float h = std::ceil(size.y);
    if (both)
        SetSize(std::ceil(size.x), h);
    else
        SetHeight(h);
}

render::TextStyle TextStyleOf(const GTextField& t, std::string* text) {
    const TextFormat& f = t.textFormat();
    render::TextStyle s;
    if (UIPackage::IsPackageURL(f.font)) {
        // A package's bitmap font; gone with its package, the default font stands in.
        s.bitmapFont = UIPackage::GetBitmapFont(f.font);
    } else {
        s.font = f.font;
    }
    s.size = f.size;
    s.color = f.color;
    s.align = f.align == AlignType::Center  ? render::HAlign::Center
              : f.align == AlignType::Right ? render::HAlign::Right
                                            : render::HAlign::Left;
    s.valign = f.verticalAlign == VertAlignType::Middle   ? render::VAlign::Middle
               : f.verticalAlign == VertAlignType::Bottom ? render::VAlign::Bottom
                                                          : render::VAlign::Top;
    s.singleLine = t.singleLine;
    // A text that grows both ways is as wide as its lines: it never wraps.
    s.wrap = !t.singleLine && t.overflow() != TextOverflow::Grow;
    s.bold = f.bold;
    s.italic = f.italic;
    s.underline = f.underline;
    s.lineSpacing = f.lineSpacing;
    s.letterSpacing = f.letterSpacing;
    s.strokeWidth = f.strokeWidth;
    s.strokeColor = f.strokeColor;
    s.shadowColor = f.shadowColor;
    s.shadowOffset = f.shadowOffset;
    if (t.overflow() == TextOverflow::Ellipsis) {
        s.ellipsis = true;
        // The cut depends on the box height at the time of this call, so a style kept across a
        // resize is stale.
        s.ellipsisHeight = t.height();
    }
    if (t.kind() == ObjectKind::RichTextField) {
        s.markup = true;
        // The cast relies on kind() matching the real class. A null `text` means the caller wants
        // only the style.
        if (text) *text = static_cast<const GRichTextField&>(t).markup();
    } else if (t.kind() == ObjectKind::TextInput) {
        auto& in = static_cast<const GTextInput&>(t);
        if (in.text().empty() && in.composition().empty()) {
            if (text) *text = in.promptText();
            // Only the style's copy of the colour is faded, so alpha 1 gives 0.5 here while the
            // format keeps 1. It applies even when no text is asked for.
            s.color.a *= 0.5f;  // the prompt shows faded
        } else if (text) {
            *text = in.DisplayText();
        }
    } else if (text) {
        *text = t.text();
    }
    return s;
}

}  // namespace vandra::ui
