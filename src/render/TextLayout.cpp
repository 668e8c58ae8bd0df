#include "render/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "engine/Log.h"
#include "render/Canvas.h"

namespace vandra::render {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// One Pango context per thread, with metrics independent of the drawing transform, so a
// layout made once draws the same at any scale.
PangoContext* SharedContext() {
    struct Holder {
        PangoContext* context;
        Holder() {
            PangoFontMap* map = pango_cairo_font_map_get_default();
            context = pango_font_map_create_context(map);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(context, options);
            cairo_font_options_destroy(options);
            pango_cairo_context_set_resolution(context, 96);
        }
        ~Holder() { g_object_unref(context); }
    };
    thread_local Holder holder;
    return holder.context;
}

// Whether fontconfig knows the family; an unknown one is reported once and replaced by the
// default UI font.
const std::string& ResolveFamily(const std::string& requested) {
    static const std::string fallback = kDefaultFont;
    if (requested.empty()) return fallback;
    thread_local std::set<std::string> known;
    thread_local std::set<std::string> reported;
    if (known.empty()) {
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_context_get_font_map(SharedContext()), &families, &n);
        for (int i = 0; i < n; ++i) known.insert(Lower(pango_font_family_get_name(families[i])));
        g_free(families);
        for (const char* generic : {"sans", "sans-serif", "serif", "monospace", "system-ui", "cursive", "fantasy"})
            known.insert(generic);
    }
    if (known.count(Lower(requested))) return requested;
    if (reported.insert(requested).second)
        engine::Log::Warning("render: font \"" + requested + "\" is not installed; drawing with " + fallback);
    return fallback;
}

}  // namespace

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    std::string text;
    TextStyle style;
    float width = 0;
    bool fresh = false;

    Impl() : layout(pango_layout_new(SharedContext())) {}
    ~Impl() { g_object_unref(layout); }
};

TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

void TextLayout::Set(std::string_view text, const TextStyle& style, float width) {
    Impl& m = *impl_;
    if (m.fresh && m.text == text && m.style == style && m.width == width) return;
    m.text = std::string(text);
    m.style = style;
    m.width = width;
    m.fresh = true;
    PangoLayout* l = m.layout;

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, ResolveFamily(style.font).c_str());
    pango_font_description_set_absolute_size(desc, std::max(1.f, style.size) * PANGO_SCALE);
    pango_font_description_set_weight(desc, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(l, desc);
    pango_font_description_free(desc);

    {
        bool markupOk = false;
        if (style.markup) {
            GError* err = nullptr;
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
            PangoAttrList* merged = pango_attr_list_copy(own);
            pango_attr_list_splice(merged, attrs, 0, 0);
            pango_attr_list_unref(attrs);
            attrs = merged;
        }
    }
    if (!style.markup || style.letterSpacing != 0 || style.underline) pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);

    bool wraps = style.wrap && !style.singleLine && width > 0;
    pango_layout_set_width(l, wraps ? int(width * PANGO_SCALE) : -1);
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(l, int(style.lineSpacing * PANGO_SCALE));
    pango_layout_set_alignment(l, style.align == HAlign::Center  ? PANGO_ALIGN_CENTER
                                  : style.align == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
}

engine::Vector2 TextLayout::Size() const {
    if (!impl_->fresh || impl_->text.empty()) return {0, 0};
    PangoRectangle logical;
    pango_layout_get_pixel_extents(impl_->layout, nullptr, &logical);
    return {float(logical.width), float(logical.height)};
}

int TextLayout::LineCount() const { return impl_->fresh ? pango_layout_get_line_count(impl_->layout) : 0; }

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
        x = box.x + (box.width - lw) * f - lx;
    }
    double g = s.valign == VAlign::Middle ? 0.5 : s.valign == VAlign::Bottom ? 1 : 0;
    y = box.y + (box.height - lh) * g;
}
}  // namespace

engine::Rect TextLayout::InkBounds(const engine::Rect& box) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty()) return {box.x, box.y, 0, 0};
    double x, y;
    Place(m.layout, m.style, box, x, y);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(m.layout, &ink, nullptr);
    float grow = std::max(0.f, m.style.strokeWidth);
    return {float(x + ink.x) - grow, float(y + ink.y) - grow, float(ink.width) + 2 * grow,
            float(ink.height) + 2 * grow};
}

void TextLayout::Draw(Canvas& canvas, const engine::Rect& box) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty()) return;
    const TextStyle& s = m.style;
    float alpha = canvas.alpha();
    if (alpha <= 0) return;
    cairo_t* cr = canvas.cairo();
    double x, y;
    Place(m.layout, s, box, x, y);

    // Colours from markup ignore the source alpha: fade such text as one picture.
    bool group = s.markup && alpha < 1;
    cairo_save(cr);
    if (group) cairo_push_group(cr);
    float a = group ? 1 : alpha;
    cairo_move_to(cr, x, y);
    if (s.strokeWidth > 0) {
        pango_cairo_layout_path(cr, m.layout);
        cairo_set_source_rgba(cr, s.strokeColor.r, s.strokeColor.g, s.strokeColor.b, s.strokeColor.a * a);
        cairo_set_line_width(cr, s.strokeWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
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

int TextLayout::IndexAt(const engine::Rect& box, engine::Vector2 point) const {
    const Impl& m = *impl_;
    if (!m.fresh || m.text.empty()) return -1;
    double x, y;
    Place(m.layout, m.style, box, x, y);
    int index = 0, trailing = 0;
    if (!pango_layout_xy_to_index(m.layout, int((point.x - x) * PANGO_SCALE), int((point.y - y) * PANGO_SCALE), &index,
                                  &trailing))
        return -1;
    return index;
}

engine::Rect TextLayout::CaretRect(const engine::Rect& box, int index) const {
    const Impl& m = *impl_;
    if (!m.fresh) return {box.x, box.y, 0, 0};
    double x, y;
    Place(m.layout, m.style, box, x, y);
    index = std::clamp(index, 0, int(m.text.size()));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(m.layout, index, &strong, nullptr);
    return {float(x + double(strong.x) / PANGO_SCALE), float(y + double(strong.y) / PANGO_SCALE), 0,
            float(double(strong.height) / PANGO_SCALE)};
}

const std::string& TextLayout::text() const { return impl_->text; }
const TextStyle& TextLayout::style() const { return impl_->style; }

engine::Vector2 MeasureText(std::string_view text, const TextStyle& style, float width) {
    TextLayout layout;
    layout.Set(text, style, width);
    return layout.Size();
}

}  // namespace vandra::render
