#pragma once
// Text shaped and laid out with Pango: wrapping, alignment, size, colour, measuring. Chinese
// text uses the installed CJK font (WenQuanYi Micro Hei) through font fallback, other scripts
// and colour emoji the installed Noto fonts; fonts a game ships come in through FontRegistry.
// Text in a bitmap font is laid out here too, glyph by glyph. A TextLayout
// keeps its Pango layout between frames and redoes it only when text, style or width change,
// so a UI text object holds one.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Math.h"

namespace vandra::render {

class BitmapFont;
class Canvas;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    std::string font;  // family; empty: the default UI font
    float size = 24;   // pixels
    engine::Color color{0, 0, 0, 1};
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;         // wrap at the box width (words, then characters)
    bool singleLine = false;  // no wrapping; newlines kept as they are
    bool bold = false, italic = false, underline = false;
    float lineSpacing = 0;    // extra pixels between lines
    float letterSpacing = 0;  // extra pixels between characters
    float strokeWidth = 0;    // outline around the glyphs, 0: none
    engine::Color strokeColor{0, 0, 0, 1};
    // Text carries Pango markup (<b>, <i>, <span foreground="#f00">, ...); rich text uses it.
    bool markup = false;
    // Glyphs from a bitmap font instead of `font` (plain text only): scaled by size / the
    // font's size; bold, italic, underline and the outline do not apply.
    std::shared_ptr<const BitmapFont> bitmapFont;
    // Text wider than the box ends in "…" (a line per paragraph; wrapping text: the last line
    // that fits in `ellipsisHeight`, when above 0). Pango text only.
    bool ellipsis = false;
    float ellipsisHeight = 0;
    // A copy of the glyphs (and their outline) drawn beneath them, moved by the offset; a
    // transparent colour draws none. Pango text only.
    engine::Color shadowColor{0, 0, 0, 0};
    engine::Vector2 shadowOffset{0, 0};
    bool operator==(const TextStyle&) const = default;
};

// The default UI font family.
inline constexpr const char* kDefaultFont = "WenQuanYi Micro Hei";

class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    // width <= 0: no box width (one line per paragraph, nothing wraps).
    void Set(std::string_view text, const TextStyle& style, float width = 0);
    // Size of the laid-out text in pixels (ink and line boxes).
    engine::Vector2 Size() const;
    int LineCount() const;
    // Characters no installed or added font has a glyph for (drawn as boxes).
    int UnknownGlyphs() const;
    // Draws into `box` on the canvas: aligned horizontally by style.align inside the box width
    // and vertically by style.valign inside the box height. Text past the box is not clipped.
    void Draw(Canvas& canvas, const engine::Rect& box) const;
    // Where Draw(canvas, box) puts ink (glyphs, underline, outline), in the box's coordinates;
    // empty (zero size) when nothing would be drawn.
    engine::Rect InkBounds(const engine::Rect& box) const;
    // The byte index in the text under a point, as the text is drawn into `box` (the point in
    // the box's coordinates), or -1 when the point is beside the text (hit tests of links in
    // rich text).
    int IndexAt(const engine::Rect& box, engine::Vector2 point) const;
    // The caret before byte `index` (0 .. text size) as drawn into `box`: its top and height
    // are the line's, its width is zero. An empty text puts it where the first line would start.
    engine::Rect CaretRect(const engine::Rect& box, int index) const;
    // What editing needs, in byte indices of the text (on character boundaries):
    // the index nearest a point (beside a line: its start or end; above or below the text: the
    // first or last line), as the text is drawn into `box`;
    int NearestIndex(const engine::Rect& box, engine::Vector2 point) const;
    // the next caret place one step to the left (direction < 0) or right, as shown (clusters
    // move whole; right-to-left runs move as they are seen); -1 before the start, the text's
    // size past the end;
    int MoveCursor(int index, int direction) const;
    // the line holding `index`: its first byte and the byte after its last character;
    std::pair<int, int> LineRange(int index) const;
    // rectangles covering bytes [start, end) as drawn into `box`, one for each piece of a line.
    std::vector<engine::Rect> RangeRects(const engine::Rect& box, int start, int end) const;

    const std::string& text() const;
    const TextStyle& style() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Convenience: the size `text` takes in `style` with an optional wrap width.
engine::Vector2 MeasureText(std::string_view text, const TextStyle& style, float width = 0);

}  // namespace vandra::render
