/*
 * Lays out text, draws it and maps between byte indexes and positions. Two engines do the work:
 * BitmapRun for bitmap fonts without markup, and a Pango layout for everything else. Set has to
 * run first; it picks the engine, and the other methods follow that choice by testing whether a
 * BitmapRun is present. The box is not part of the layout: methods that take one work out the
 * text's origin in it on each call, through Place or LineOrigin, so drawing, carets and hit tests
 * agree when given the same box.
 */
#include "render/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "engine/Log.h"
#include "render/BitmapFont.h"
#include "render/Canvas.h"
#include "render/FontRegistry.h"

namespace vandra::render {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char of a UTF-8 name can hold, hence
    // the cast.
    for (auto& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// One Pango context per thread, with metrics independent of the drawing transform, so a
// layout made once draws the same at any scale.
// Fonts added to fontconfig since the context was made are taken in before it is used.
PangoContext* SharedContext() {
    struct Holder {
        PangoContext* context;
        // Read before the constructor body makes the context, so a font added meanwhile shows up
        // as a newer generation and triggers the refresh below.
        uint64_t fonts = FontRegistry::Generation();
        Holder() {
            PangoFontMap* map = pango_cairo_font_map_get_default();
            context = pango_font_map_create_context(map);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(context, options);
            cairo_font_options_destroy(options);
            // Matters for sizes given in points, as markup can do: 12 pt becomes 12 * 96 / 72 = 16
            // pixels. The style's own size is set in absolute units and is not affected.
            pango_cairo_context_set_resolution(context, 96);
        }
        ~Holder() { g_object_unref(context); }
    };
    thread_local Holder holder;
    if (uint64_t now = FontRegistry::Generation(); now != holder.fonts) {
        holder.fonts = now;
        PangoFontMap* map = pango_context_get_font_map(holder.context);
        if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
        // Layouts built on this context lay themselves out again at their next use.
        pango_context_changed(holder.context);
    }
    return holder.context;
}

// Whether fontconfig knows the family; an unknown one is reported once and replaced by the
// default UI font.
const std::string& ResolveFamily(const std::string& requested) {
    static const std::string fallback = kDefaultFont;
    if (requested.empty()) return fallback;
    thread_local std::set<std::string> known;
    thread_local std::set<std::string> reported;
    thread_local uint64_t fonts = 0;
    // Called before the families are listed, because it is what makes the font map take in newly
    // added fonts.
    PangoContext* context = SharedContext();
    if (fonts != FontRegistry::Generation()) {
        fonts = FontRegistry::Generation();
        known.clear();
    }
    // An empty set means "not listed yet": the listing runs on a thread's first use and again
    // after the font generation changes.
    if (known.empty()) {
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_context_get_font_map(context), &families, &n);
        for (int i = 0; i < n; ++i) known.insert(Lower(pango_font_family_get_name(families[i])));
        // Just the array is ours to free; the families belong to the font map.
        g_free(families);
        // These are aliases that fontconfig resolves and need not appear in the list, so they are
        // added by hand to keep them from being taken for missing fonts.
        for (const char* generic : {"sans", "sans-serif", "serif", "monospace", "system-ui", "cursive", "fantasy"})
            known.insert(generic);
    }
    if (known.count(Lower(requested))) return requested;
    // One warning per thread and exact spelling; a later change of fonts does not repeat it.
    if (reported.insert(requested).second)
        engine::Log::Warning("render: font \"" + requested + "\" is not installed; drawing with " + fallback);
    return fallback;
}

}  // namespace

// Text in a bitmap font, laid out glyph by glyph: lines break at newlines and, when the text
// wraps, after the last space that fits (or before the character that does not).
struct BitmapRun {
    struct Char {
        int index;  // byte index in the text
        uint32_t code;
        float x;  // pen position from the line's start, pixels
        const BitmapFont::Glyph* glyph;
    };
    struct Line {
        size_t first = 0, count = 0;  // in chars
        float width = 0;
        float pen = 0;  // where the pen ends, trailing spaces included
        int end = 0;    // byte index after the line's last character
    };
    std::vector<Char> chars;
    std::vector<Line> lines;
    float scale = 1, lineHeight = 0, spacing = 0, width = 0, height = 0;

    // Reads one UTF-8 code point and moves `i` past it. For E2 82 AC, n is 2 and the first byte
    // keeps its low 4 bits, giving 2; the next bytes make it 130 and then 8364, U+20AC. Malformed
    // input yields U+FFFD and moves by one byte, so the caller's loop always advances.
    static uint32_t Decode(const std::string& s, size_t& i) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n == 0) {
            ++i;
            return c;
        }
        // A stray continuation byte, or a sequence cut off by the end of the text.
        if (n < 0 || i + size_t(n) >= s.size()) {
            ++i;
            return 0xFFFD;
        }
        uint32_t cp = c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                // Skips the lead byte alone, so the byte that broke the sequence is decoded
                // afresh.
                ++i;
                return 0xFFFD;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += n + 1;
        return cp;
    }

    // Places characters one at a time and closes a line at each newline or overflow.
    // style.bitmapFont must not be null. The characters keep pointers to the font's glyphs, so the
    // font has to outlive the run.
    void Build(const std::string& text, const TextStyle& style, float boxWidth) {
        const BitmapFont& f = *style.bitmapFont;
        chars.clear();
        lines.clear();
        // A font made at size 16 and asked for 24 is drawn at 1.5. A font without a positive size
        // is drawn unscaled.
        scale = f.size > 0 ? std::max(1.f, style.size) / float(f.size) : 1.f;
        lineHeight = float(f.lineHeight) * scale;
        spacing = style.lineSpacing;
        const bool wraps = style.wrap && !style.singleLine && boxWidth > 0;
        const BitmapFont::Glyph* space = f.Find(' ');
        // A character without a glyph takes the width of a space. Letter spacing is in output
        // pixels and is not scaled with the font.
        auto advance = [&](const Char& c) {
            float a = c.glyph ? float(c.glyph->xadvance) : space ? float(space->xadvance) : 0.f;
            return a * scale + style.letterSpacing;
        };
        Line line;
        float pen = 0;
        // Closes the current line at byte `end` and starts the next one at the current end of
        // `chars`. Trailing spaces are left out of the width, so alignment goes by the visible
        // text, but they stay in `pen`, where the caret can reach them.
        auto finish = [&](int end) {
            line.count = chars.size() - line.first;
            line.end = end;
            float w = 0;  // up to the last character that is not a space
            for (size_t k = line.first; k < chars.size(); ++k)
                if (chars[k].code != ' ') w = chars[k].x + advance(chars[k]);
            line.width = w;
            line.pen = line.count ? chars.back().x + advance(chars.back()) : 0;
            lines.push_back(line);
            line = Line{};
            line.first = chars.size();
            pen = 0;
        };
        for (size_t i = 0; i < text.size();) {
            int index = int(i);
            uint32_t code = Decode(text, i);
            if (code == '\n') {
                // The newline is not stored in `chars`. Its index becomes the line's end, so the
                // next line starts at end + 1; LineRange counts on this.
                finish(index);
                continue;
            }
            Char c{index, code, pen, f.Find(code)};
            // Kerning applies between neighbours on the same line, so a line's first character has
            // none.
            if (chars.size() > line.first) c.x += float(f.Kerning(chars.back().code, code)) * scale;
            float right = c.x + advance(c);
            // A space never causes a break, so spaces may hang past the box. A line also keeps at
            // least one character, otherwise a box narrower than a glyph would produce empty
            // lines.
            if (wraps && chars.size() > line.first && right > boxWidth && code != ' ') {
                // Back to just after the last space of the line, if there is one.
                size_t cut = chars.size();
                // Take "ab cd" with 10 pixel glyphs in a box of 45. The "d" would end at 50, so
                // the search finds the space and cut is 3: "ab " stays with width 20, "c" moves
                // down to x 0, and "d" follows at 10. The search leaves out the line's first
                // character. Without a space, nothing moves and the break falls before the current
                // character.
                for (size_t k = chars.size(); k > line.first + 1; --k)
                    if (chars[k - 1].code == ' ') {
                        cut = k;
                        break;
                    }
                std::vector<Char> moved(chars.begin() + long(cut), chars.end());
                // Must come before finish, which counts everything from line.first to the end of
                // `chars` as part of the line.
                chars.resize(cut);
                finish(moved.empty() ? index : moved.front().index);
                // One shift for all moved characters keeps the spacing and kerning between them.
                float shift = moved.empty() ? 0 : moved.front().x;
                for (Char& m : moved) {
                    m.x -= shift;
                    chars.push_back(m);
                }
                // finish has reset the pen to 0, so it is worked out again from the characters
                // that moved.
                pen = chars.size() > line.first ? chars.back().x + advance(chars.back()) : 0;
                c.x = pen;
                if (chars.size() > line.first) c.x += float(f.Kerning(chars.back().code, code)) * scale;
            }
            chars.push_back(c);
            pen = c.x + advance(c);
        }
        // Closes the last line even when it is empty, so there is at least one line after Build:
        // "" gives one and "a\n" gives two. NearestIndex and LineRange index `lines` without
        // checking for that.
        finish(int(text.size()));
        width = 0;
        for (auto& l : lines) width = std::max(width, l.width);
        // Spacing goes between lines only: three lines of 20 with spacing 5 are 70 high.
        height = lines.empty() ? 0 : float(lines.size()) * lineHeight + float(lines.size() - 1) * spacing;
    }

    // Where line `i` starts when the text is drawn into `box`.
    engine::Vector2 LineOrigin(size_t i, const TextStyle& s, const engine::Rect& box) const {
        float f = s.align == HAlign::Center ? 0.5f : s.align == HAlign::Right ? 1.f : 0.f;
        float g = s.valign == VAlign::Middle ? 0.5f : s.valign == VAlign::Bottom ? 1.f : 0.f;
        return {box.x + (box.width - lines[i].width) * f,
                box.y + (box.height - height) * g + float(i) * (lineHeight + spacing)};
    }

    // The line holding byte `index` (a line's end belongs to it).
    size_t LineOf(int index) const {
        // At a wrap, a line's end equals the first byte of the next line, and the first match puts
        // that index on the upper line.
        for (size_t i = 0; i < lines.size(); ++i)
            if (index <= lines[i].end) return i;
        return lines.empty() ? 0 : lines.size() - 1;
    }
    // The pen position before byte `index` on line `i`, from the line's start.
    float XOf(size_t i, int index) const {
        const Line& l = lines[i];
        // An index inside a multi-byte character resolves to the character after it.
        for (size_t k = l.first; k < l.first + l.count; ++k)
            if (chars[k].index >= index) return chars[k].x;
        return l.pen;
    }

    // The picture of each drawn glyph: fn(glyph, destination in box coordinates).
    template <class Fn>
    void ForEachGlyph(const TextStyle& s, const engine::Rect& box, Fn&& fn) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            engine::Vector2 o = LineOrigin(i, s, box);
            for (size_t k = lines[i].first; k < lines[i].first + lines[i].count; ++k) {
                const Char& c = chars[k];
                // Characters without a glyph, and glyphs without a picture such as most spaces,
                // take up room but draw nothing.
                if (!c.glyph || c.glyph->width <= 0 || c.glyph->height <= 0) continue;
                fn(*c.glyph,
                   engine::Rect{o.x + c.x + float(c.glyph->xoffset) * scale, o.y + float(c.glyph->yoffset) * scale,
                                float(c.glyph->width) * scale, float(c.glyph->height) * scale});
            }
        }
    }
};

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    std::string text;
    TextStyle style;
    float width = 0;
    bool fresh = false;
    uint64_t fonts = 0;                 // the font set the layout was made with
    std::unique_ptr<BitmapRun> bitmap;  // text in a bitmap font (the Pango layout is unused)

    // The layout is bound to the shared context of the thread that constructs it.
    Impl() : layout(pango_layout_new(SharedContext())) {}
    ~Impl() { g_object_unref(layout); }
};

TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to destroy it.
TextLayout::~TextLayout() = default;
// A moved-from layout has no Impl, so it may only be destroyed or assigned to; the other methods
// dereference impl_ unchecked.
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

// Stores the input and builds the layout for it. A width of 0 or less means unbounded: the text
// neither wraps nor gets an ellipsis.
void TextLayout::Set(std::string_view text, const TextStyle& style, float width) {
    Impl& m = *impl_;
    uint64_t fonts = FontRegistry::Generation();
    if (m.fresh && m.text == text && m.style == style && m.width == width && m.fonts == fonts) return;
    m.text = std::string(text);
    m.style = style;
    m.width = width;
    m.fresh = true;
    // BitmapRun cannot parse markup, so styled markup goes to Pango even when a bitmap font is
    // set.
    if (style.bitmapFont && !style.markup) {
        if (!m.bitmap) m.bitmap = std::make_unique<BitmapRun>();
        m.bitmap->Build(m.text, style, width);
        return;
    }
    // Dropping the run switches the other methods back to the Pango layout.
    m.bitmap.reset();
    PangoLayout* l = m.layout;
    if (m.fonts != fonts) {
        // The shared context has to take in the new fonts first; only then is the layout told to
        // discard what it computed with the old ones.
        SharedContext();
        pango_layout_context_changed(l);
        m.fonts = fonts;
    }

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, ResolveFamily(style.font).c_str());
    // An absolute size is in pixels rather than points, so the resolution does not apply. Sizes
    // below 1 are raised to 1.
    pango_font_description_set_absolute_size(desc, std::max(1.f, style.size) * PANGO_SCALE);
    pango_font_description_set_weight(desc, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(l, desc);
    pango_font_description_free(desc);

    {
        bool markupOk = false;
        if (style.markup) {
            GError* err = nullptr;
            // A trial parse, because pango_layout_set_markup keeps the previous text when the
            // markup is bad. Text that fails to parse is shown as it stands, tags included.
            markupOk = pango_parse_markup(m.text.c_str(), int(m.text.size()), 0, nullptr, nullptr, nullptr, &err);
            if (err) g_error_free(err);
        }
        if (markupOk)
            pango_layout_set_markup(l, m.text.c_str(), int(m.text.size()));
        else
            pango_layout_set_text(l, m.text.c_str(), int(m.text.size()));
    }

    PangoAttrList* attrs = pango_attr_list_new();
    if (style.letterSpacing != 0)
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(style.letterSpacing * PANGO_SCALE)));
    if (style.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (style.markup) {
        // Markup brings its own attributes; ours go on top of them.
        if (PangoAttrList* own = pango_layout_get_attributes(l)) {
            // The list belongs to the layout, so the additions go into a copy.
            PangoAttrList* merged = pango_attr_list_copy(own);
            pango_attr_list_splice(merged, attrs, 0, 0);
            pango_attr_list_unref(attrs);
            attrs = merged;
        }
    }
    // For plain text the list is set even when empty, which clears attributes left from an earlier
    // Set. Markup with nothing to add keeps the list that its parse produced.
    if (!style.markup || style.letterSpacing != 0 || style.underline) pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);

    bool wraps = style.wrap && !style.singleLine && width > 0;
    bool ellipsize = style.ellipsis && width > 0;
    // A width of -1 turns wrapping off, and Place later reads it as the sign that the block still
    // has to be aligned in the box. Pango needs a real width to know where an ellipsis goes, so
    // text with one gets it even when it does not wrap.
    pango_layout_set_width(l, wraps || ellipsize ? int(width * PANGO_SCALE) : -1);
    pango_layout_set_ellipsize(l, ellipsize ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    // Negative: at most one line per paragraph (text that does not wrap).
    pango_layout_set_height(l, !ellipsize                          ? -1
                               : wraps && style.ellipsisHeight > 0 ? int(style.ellipsisHeight * PANGO_SCALE)
                                                                   : -1);
    // Breaks between words, and inside a word only when the word alone is wider than the line.
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(l, int(style.lineSpacing * PANGO_SCALE));
    pango_layout_set_alignment(l, style.align == HAlign::Center  ? PANGO_ALIGN_CENTER
                                  : style.align == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
}

engine::Vector2 TextLayout::Size() const {
    // Empty text measures zero in height as well, although LineCount and CaretRect still treat it
    // as one line.
    if (!impl_->fresh || impl_->text.empty()) return {0, 0};
    if (impl_->bitmap) return {impl_->bitmap->width, impl_->bitmap->height};
    PangoRectangle logical;
    pango_layout_get_pixel_extents(impl_->layout, nullptr, &logical);
    return {float(logical.width), float(logical.height)};
}

int TextLayout::LineCount() const {
    if (!impl_->fresh) return 0;
    if (impl_->bitmap) return int(impl_->bitmap->lines.size());
    return pango_layout_get_line_count(impl_->layout);
}

int TextLayout::UnknownGlyphs() const {
    if (!impl_->fresh) return 0;
    if (impl_->bitmap) {
        int n = 0;
        // A missing space is not counted, since nothing visible is lost.
        for (auto& c : impl_->bitmap->chars) n += !c.glyph && c.code != ' ';
        return n;
    }
    return pango_layout_get_unknown_glyphs_count(impl_->layout);
}

namespace {
// The layout's origin when drawn into `box` (see TextLayout::Draw).
void Place(PangoLayout* layout, const TextStyle& s, const engine::Rect& box, double& x, double& y) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double lw = double(logical.width) / PANGO_SCALE, lh = double(logical.height) / PANGO_SCALE;
    x = box.x;
    // A wrapping layout aligns its lines within its own width; otherwise the block is placed.
    if (pango_layout_get_width(layout) < 0) {
        double lx = double(logical.x) / PANGO_SCALE;
        double f = s.align == HAlign::Center ? 0.5 : s.align == HAlign::Right ? 1 : 0;
        // A block of 120 aligned right in a box of 200 moves 80 to the right. Subtracting lx
        // cancels the offset at which the logical rectangle itself begins.
        x = box.x + (box.width - lw) * f - lx;
    }
    double g = s.valign == VAlign::Middle ? 0.5 : s.valign == VAlign::Bottom ? 1 : 0;
    // Text taller than the box gives a negative offset: in the middle it overflows equally above
    // and below, at the bottom only above.
    y = box.y + (box.height - lh) * g;
}
}  // namespace

// The area that Draw can touch, in the coordinates of `box`. Bitmap text is drawn without stroke
// or shadow, so its bounds are the glyph rectangles alone.
engine::Rect TextLayout::InkBounds(const engine::Rect& box) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty()) return {box.x, box.y, 0, 0};
    if (m.bitmap) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The first glyph sets the bounds instead of widening them, otherwise the point (0, 0)
        // would be included.
        bool any = false;
        m.bitmap->ForEachGlyph(m.style, box, [&](const BitmapFont::Glyph&, const engine::Rect& r) {
            x0 = any ? std::min(x0, r.x) : r.x, y0 = any ? std::min(y0, r.y) : r.y;
            x1 = any ? std::max(x1, r.x + r.width) : r.x + r.width,
            y1 = any ? std::max(y1, r.y + r.height) : r.y + r.height;
            any = true;
        });
        return any ? engine::Rect{x0, y0, x1 - x0, y1 - y0} : engine::Rect{box.x, box.y, 0, 0};
    }
    double x, y;
    Place(m.layout, m.style, box, x, y);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(m.layout, &ink, nullptr);
    // The outline reaches strokeWidth beyond the glyphs on each side: ink 50 wide with a stroke of
    // 2 becomes 54.
    float grow = std::max(0.f, m.style.strokeWidth);
    engine::Rect r{float(x + ink.x) - grow, float(y + ink.y) - grow, float(ink.width) + 2 * grow,
                   float(ink.height) + 2 * grow};
    if (m.style.shadowColor.a > 0) {
        // The shadow's copy widens the ink by its offset.
        float dx = m.style.shadowOffset.x, dy = m.style.shadowOffset.y;
        // With an offset of -3 the left edge moves 3 to the left and the width grows by 3, so the
        // right edge stays in place.
        float x0 = std::min(r.x, r.x + dx), y0 = std::min(r.y, r.y + dy);
        r = {x0, y0, r.width + std::abs(dx), r.height + std::abs(dy)};
    }
    return r;
}

// Paints in the order shadow, outline, text, so that each covers the one before.
void TextLayout::Draw(Canvas& canvas, const engine::Rect& box) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty()) return;
    const TextStyle& s = m.style;
    float alpha = canvas.alpha();
    if (alpha <= 0) return;
    if (m.bitmap) {
        const BitmapFont& f = *s.bitmapFont;
        ImagePaint paint;
        paint.alpha = s.color.a;
        // A font that is not tinted keeps the colours of its pages; just the alpha of the text
        // colour applies.
        if (f.tint) paint.tint = {s.color.r, s.color.g, s.color.b, 1};
        m.bitmap->ForEachGlyph(s, box, [&](const BitmapFont::Glyph& g, const engine::Rect& dest) {
            // A negative page number turns into a huge one in the cast and fails the bound, so
            // glyphs with a bad page are skipped.
            const Image* page = size_t(g.page) < f.pages.size() ? f.pages[size_t(g.page)].get() : nullptr;
            if (page) canvas.DrawImage(page, {float(g.x), float(g.y), float(g.width), float(g.height)}, dest, paint);
        });
        return;
    }
    cairo_t* cr = canvas.cairo();
    double x, y;
    Place(m.layout, s, box, x, y);

    // Colours from markup ignore the source alpha: fade such text as one picture.
    bool group = s.markup && alpha < 1;
    cairo_save(cr);
    if (group) cairo_push_group(cr);
    // Inside a group everything is drawn at full strength, because the fade is applied once when
    // the group is painted; using it here as well would fade the text twice.
    float a = group ? 1 : alpha;
    if (s.shadowColor.a > 0) {
        // As a path, so colours of markup do not colour the shadow.
        cairo_move_to(cr, x + s.shadowOffset.x, y + s.shadowOffset.y);
        pango_cairo_layout_path(cr, m.layout);
        cairo_set_source_rgba(cr, s.shadowColor.r, s.shadowColor.g, s.shadowColor.b, s.shadowColor.a * a);
        if (s.strokeWidth > 0) {
            // Keeps the path for the stroke that follows, so the shadow is as wide as the outlined
            // text.
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, s.strokeWidth * 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    cairo_move_to(cr, x, y);
    if (s.strokeWidth > 0) {
        pango_cairo_layout_path(cr, m.layout);
        cairo_set_source_rgba(cr, s.strokeColor.r, s.strokeColor.g, s.strokeColor.b, s.strokeColor.a * a);
        // Cairo centres a stroke on the path, so twice the width leaves strokeWidth outside the
        // glyphs. The text drawn afterwards covers the inner half.
        cairo_set_line_width(cr, s.strokeWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        // Stroking used up the path and the current point with it, and pango_cairo_show_layout
        // draws from the current point.
        cairo_move_to(cr, x, y);
    }
    cairo_set_source_rgba(cr, s.color.r, s.color.g, s.color.b, s.color.a * a);
    pango_cairo_show_layout(cr, m.layout);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// Strict hit test: gives the start of the character under the point, whichever half is hit, and -1
// when the point misses the text. Bitmap text also gives -1. NearestIndex snaps to the closest
// place instead.
int TextLayout::IndexAt(const engine::Rect& box, engine::Vector2 point) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty() || m.bitmap) return -1;
    double x, y;
    Place(m.layout, m.style, box, x, y);
    int index = 0, trailing = 0;
    if (!pango_layout_xy_to_index(m.layout, int((point.x - x) * PANGO_SCALE), int((point.y - y) * PANGO_SCALE), &index,
                                  &trailing))
        return -1;
    return index;
}

// Returns a rectangle of zero width. Empty text is not turned away, so an empty field still gets a
// caret of line height.
engine::Rect TextLayout::CaretRect(const engine::Rect& box, int index) const {
    const Impl& m = *impl_;
    if (!m.fresh) return {box.x, box.y, 0, 0};
    if (m.bitmap) {
        const BitmapRun& b = *m.bitmap;
        size_t line = b.LineOf(index);
        engine::Vector2 o = b.LineOrigin(line, m.style, box);
        return {o.x + b.XOf(line, index), o.y, 0, b.lineHeight};
    }
    double x, y;
    Place(m.layout, m.style, box, x, y);
    // Pango expects an index within the text, and the end of the text is a valid place for the
    // caret.
    index = std::clamp(index, 0, int(m.text.size()));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(m.layout, index, &strong, nullptr);
    return {float(x + double(strong.x) / PANGO_SCALE), float(y + double(strong.y) / PANGO_SCALE), 0,
            float(double(strong.height) / PANGO_SCALE)};
}

int TextLayout::NearestIndex(const engine::Rect& box, engine::Vector2 point) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty()) return 0;
    if (m.bitmap) {
        const BitmapRun& b = *m.bitmap;
        engine::Vector2 top = b.LineOrigin(0, m.style, box);
        float step = b.lineHeight + b.spacing;
        long line = step > 0 ? long(std::floor((point.y - top.y) / step)) : 0;
        size_t i = size_t(std::clamp(line, 0l, long(b.lines.size()) - 1));
        engine::Vector2 o = b.LineOrigin(i, m.style, box);
        const BitmapRun::Line& l = b.lines[i];
        for (size_t k = l.first; k < l.first + l.count; ++k) {
            const BitmapRun::Char& c = b.chars[k];
            size_t next = k + 1 < l.first + l.count ? k + 1 : k;
            float right = next != k ? b.chars[next].x : l.width;
            // The middle of a character decides: for one from 10 to 20, a point at 14 gives its
            // own index and a point at 16 goes on to the next.
            if (point.x - o.x < (c.x + right) / 2) return c.index;
        }
        return l.end;
    }
    double x, y;
    Place(m.layout, m.style, box, x, y);
    int index = 0, trailing = 0;
    // The result is ignored on purpose: for a point outside the text Pango still fills in the
    // closest position.
    pango_layout_xy_to_index(m.layout, int((point.x - x) * PANGO_SCALE), int((point.y - y) * PANGO_SCALE), &index,
                             &trailing);
    // The trailing edge of a character is the place after it.
    const char* s = m.text.c_str();
    for (; trailing > 0 && index < int(m.text.size()); --trailing) index = int(g_utf8_next_char(s + index) - s);
    return std::clamp(index, 0, int(m.text.size()));
}

// Gives the byte index one step from `index`: -1 when moving back from the start, and the text's
// size when moving on from the end.
int TextLayout::MoveCursor(int index, int direction) const {
    const Impl& m = *impl_;
    const int size = int(m.text.size());
    index = std::clamp(index, 0, size);
    if (!m.fresh || m.bitmap) {
        // Code point by code point.
        const char* s = m.text.c_str();
        if (direction < 0) return index == 0 ? -1 : int(g_utf8_find_prev_char(s, s + index) - s);
        return index >= size ? size : int(g_utf8_next_char(s + index) - s);
    }
    int next = 0, trailing = 0;
    // Moves as seen on screen, so in right-to-left text a step to the right can lower the index.
    pango_layout_move_cursor_visually(m.layout, TRUE, index, 0, direction < 0 ? -1 : 1, &next, &trailing);
    if (next < 0) return -1;
    // Pango reports a move past the end as G_MAXINT; callers get the text's size instead.
    if (next == G_MAXINT || next > size) return size;
    const char* s = m.text.c_str();
    for (; trailing > 0 && next < size; --trailing) next = int(g_utf8_next_char(s + next) - s);
    return next;
}

std::pair<int, int> TextLayout::LineRange(int index) const {
    const Impl& m = *impl_;
    index = std::clamp(index, 0, int(m.text.size()));
    if (!m.fresh || m.text.empty()) return {0, 0};
    if (m.bitmap) {
        const BitmapRun& b = *m.bitmap;
        size_t i = b.LineOf(index);
        const BitmapRun::Line& l = b.lines[i];
        // An empty line has no character to take its start from, so it starts after the newline
        // that ended the line above. In "a\n\nb" the first line ends at 1, and the empty one is
        // {2, 2}.
        return {l.count ? b.chars[l.first].index : (i == 0 ? 0 : b.lines[i - 1].end + 1), l.end};
    }
    int line = 0, x = 0;
    pango_layout_index_to_line_x(m.layout, index, 0, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(m.layout, line);
    if (!l) return {0, int(m.text.size())};
    int start = l->start_index, end = l->start_index + l->length;
    // A wrapped line ends before the space it broke at.
    const char* s = m.text.c_str();
    // Spaces at the very end of the text stay in the range, because there `end` equals the text's
    // size.
    while (end > start && (s[end - 1] == '\n' || s[end - 1] == '\r' || (end < int(m.text.size()) && s[end - 1] == ' ')))
        --end;
    return {start, end};
}

// Gives the rectangles that cover bytes `start` to `end`, in box coordinates, line by line. With
// Pango, a line of mixed direction can give several, since bytes next to each other may be apart
// on screen.
std::vector<engine::Rect> TextLayout::RangeRects(const engine::Rect& box, int start, int end) const {
    const Impl& m = *impl_;
    std::vector<engine::Rect> out;
    if (!m.fresh || m.text.empty() || end <= start) return out;
    start = std::clamp(start, 0, int(m.text.size()));
    end = std::clamp(end, 0, int(m.text.size()));
    if (m.bitmap) {
        const BitmapRun& b = *m.bitmap;
        for (size_t i = 0; i < b.lines.size(); ++i) {
            const BitmapRun::Line& l = b.lines[i];
            // An empty line gets ls = l.end, so its part of the range is empty and it adds no
            // rectangle.
            int ls = l.count ? b.chars[l.first].index : l.end;
            int s = std::max(start, ls), e = std::min(end, l.end);
            if (s >= e) continue;
            engine::Vector2 o = b.LineOrigin(i, m.style, box);
            // At the line's end XOf returns the pen, so selected trailing spaces are covered too.
            float x0 = b.XOf(i, s), x1 = b.XOf(i, e);
            out.push_back({o.x + x0, o.y, x1 - x0, b.lineHeight});
        }
        return out;
    }
    double x, y;
    Place(m.layout, m.style, box, x, y);
    PangoLayoutIter* iter = pango_layout_get_iter(m.layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        int ls = line->start_index, le = line->start_index + line->length;
        // Cut to the line, because Pango stretches a range that goes beyond it to the edge of the
        // layout.
        int s = std::max(start, ls), e = std::min(end, le);
        // In a do-while loop, continue still evaluates the condition, so the iterator moves to the
        // next line.
        if (s >= e) continue;
        int y0 = 0, y1 = 0;
        // Pango shares the spacing out between neighbouring lines, so the rectangles of a
        // selection meet without gaps.
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        int* ranges = nullptr;
        int n = 0;
        // `ranges` holds n pairs of left and right edges in Pango units and has to be freed for
        // each line.
        pango_layout_line_get_x_ranges(line, s, e, &ranges, &n);
        for (int k = 0; k < n; ++k)
            out.push_back({float(x + double(ranges[2 * k]) / PANGO_SCALE), float(y + double(y0) / PANGO_SCALE),
                           float(double(ranges[2 * k + 1] - ranges[2 * k]) / PANGO_SCALE),
                           float(double(y1 - y0) / PANGO_SCALE)});
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return out;
}

// The text as passed to Set, with any markup tags still in it. The reference shows the new text
// after the next Set.
const std::string& TextLayout::text() const { return impl_->text; }
const TextStyle& TextLayout::style() const { return impl_->style; }

// Builds a whole layout for one measurement; code that also draws the text does better to keep a
// TextLayout and ask for its Size.
engine::Vector2 MeasureText(std::string_view text, const TextStyle& style, float width) {
    TextLayout layout;
    layout.Set(text, style, width);
    return layout.Size();
}

}  // namespace vandra::render
