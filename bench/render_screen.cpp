// Drawing one screen of 300 objects (200 images, 50 texts, a list of 50 items each with a
// rounded background and a label) at 1080x1920, through the drawing layer (render::Canvas,
// one TextLayout kept per text, as the UI tree draws) against the same shapes and text drawn
// with Cairo and Pango directly; and the cost of a frame in which nothing changed.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "render/Canvas.h"
#include "render/FrameBuffer.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kImages = 200, kTexts = 50, kItems = 50;

// One record serves all three kinds of object. Positions are absolute screen pixels; images leave
// `text` empty, and only they use an `alpha` other than 1.
struct Item {
    float x, y, w, h;
    float alpha;
    std::string text;
};

struct Screen {
    std::vector<Item> images, texts, items;
    std::shared_ptr<vandra::render::Image> atlas = vandra::render::Image::Create(256, 256);

    Screen() {
        // An atlas of 16 coloured 64x64 icons.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                atlas->SetPixel(
                    x, y, {uint8_t(x), uint8_t(y), uint8_t((x / 64 + y / 64) * 40), uint8_t(x % 64 < 60 ? 255 : 0)});
        // Ten columns and twenty rows. The rows are 60 apart but 80 high, so neighbouring rows
        // overlap and blend. Every third image, from 0 on, has alpha 0.6. The last row ends at 19
        // * 60 + 20 + 80 = 1240, just above the texts, which start at 1250.
        for (int i = 0; i < kImages; ++i)
            images.push_back({float(i % 10) * 100 + 20, float(i / 10) * 60 + 20, 80, 80, i % 3 ? 1.f : 0.6f, {}});
        for (int i = 0; i < kTexts; ++i)
            texts.push_back(
                {float(i % 2) * 540 + 20, 1250 + float(i / 2) * 26, 500, 26, 1,
                 i % 4 ? "Level " + std::to_string(i) + " reward" : "开始游戏 第" + std::to_string(i) + "关"});
        for (int i = 0; i < kItems; ++i)
            items.push_back({40, 20 + float(i) * 36, 460, 32, 1, "Item " + std::to_string(i) + " 物品"});
        for (auto& it : items) it.x += 560;  // the list sits on the right
    }
};

// Built on the first call and shared by both drawing paths, so they use the same atlas and
// geometry. The benchmarks first reach it from a constructor ahead of their timing loop, so
// building it is not measured.
Screen& TheScreen() {
    static Screen s;
    return s;
}

// --- Through the drawing layer -------------------------------------------------------------

struct LayerScreen {
    std::vector<vandra::render::TextLayout> texts, labels;
    vandra::render::TextStyle style, itemStyle;
    LayerScreen() {
        auto& s = TheScreen();
        style.size = 20;
        itemStyle.size = 18;
        itemStyle.color = {1, 1, 1, 1};
        itemStyle.valign = vandra::render::VAlign::Middle;
        texts.resize(s.texts.size());
        labels.resize(s.items.size());
        // Text is set once here, and Draw reuses the layouts. The sizes 20 and 18 and the widths
        // must match those CairoScreen passes to `make`, or the two sides draw different text.
        for (size_t i = 0; i < s.texts.size(); ++i) texts[i].Set(s.texts[i].text, style, s.texts[i].w);
        for (size_t i = 0; i < s.items.size(); ++i) labels[i].Set(s.items[i].text, itemStyle, 0);
    }
    void Draw(vandra::render::Canvas& c) {
        auto& s = TheScreen();
        c.Clear({0.1f, 0.1f, 0.1f, 1});
        for (size_t i = 0; i < s.images.size(); ++i) {
            const Item& it = s.images[i];
            vandra::render::Canvas::Scope scope(c);
            c.Translate(it.x, it.y);
            vandra::render::ImagePaint paint;
            paint.alpha = it.alpha;
            // Picks one of the 16 atlas icons, column i % 4 and row i / 4 % 4: image 6 takes the
            // cell at (128, 64). CairoScreen::Draw must use the same rule.
            float sx = float(i % 4) * 64, sy = float(i / 4 % 4) * 64;
            c.DrawImage(s.atlas.get(), {sx, sy, 64, 64}, {0, 0, it.w, it.h}, paint);
        }
        for (size_t i = 0; i < s.texts.size(); ++i) {
            const Item& it = s.texts[i];
            vandra::render::Canvas::Scope scope(c);
            c.Translate(it.x, it.y);
            texts[i].Draw(c, {0, 0, it.w, it.h});
        }
        {
            // This scope holds the clip for the whole list, and an inner one per row holds its
            // translation. The rows reach from 20 to 20 + 49 * 36 + 32 = 1816, within the clip's
            // lower edge at 1820, so the clip adds work but cuts off no row.
            vandra::render::Canvas::Scope list(c);
            c.ClipRect({600, 20, 460, 1800});
            for (size_t i = 0; i < s.items.size(); ++i) {
                const Item& it = s.items[i];
                vandra::render::Canvas::Scope scope(c);
                c.Translate(it.x, it.y);
                c.FillRoundedRect({0, 0, it.w, it.h}, 6, {0.2f, 0.3f, 0.5f, 1});
                labels[i].Draw(c, {10, 0, it.w - 20, it.h});
            }
        }
    }
};

void BM_DrawingLayer(benchmark::State& state) {
    auto target = vandra::render::Image::Create(kWidth, kHeight);
    LayerScreen screen;
    for (auto _ : state) {
        vandra::render::Canvas c(*target);
        screen.Draw(c);
    }
}
BENCHMARK(BM_DrawingLayer)->Unit(benchmark::kMillisecond);

// --- Cairo and Pango directly --------------------------------------------------------------

struct CairoScreen {
    std::vector<PangoLayout*> texts, labels;
    PangoContext* context;
    explicit CairoScreen() {
        auto& s = TheScreen();
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* o = cairo_font_options_create();
        // The options go on the context before a layout is made from it, so that all layouts share
        // them. Metrics hinting is off to keep glyph advances from being rounded to whole pixels.
        // Pango copies the options, so they can be freed at once.
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        auto make = [&](const std::string& text, float size, int width) {
            PangoLayout* l = pango_layout_new(context);
            PangoFontDescription* d = pango_font_description_from_string(vandra::render::kDefaultFont);
            pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
            pango_layout_set_font_description(l, d);
            pango_font_description_free(d);
            pango_layout_set_text(l, text.c_str(), -1);
            // The wrap width is in Pango units, 1024 to a pixel: 500 becomes 512000. A width of 0,
            // as the labels pass, turns into -1, which means no wrapping.
            pango_layout_set_width(l, width > 0 ? width * PANGO_SCALE : -1);
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            return l;
        };
        for (auto& t : s.texts) texts.push_back(make(t.text, 20, int(t.w)));
        for (auto& t : s.items) labels.push_back(make(t.text, 18, 0));
    }
    ~CairoScreen() {
        for (auto* l : texts) g_object_unref(l);
        for (auto* l : labels) g_object_unref(l);
        g_object_unref(context);
    }
    void Draw(cairo_t* cr) {
        auto& s = TheScreen();
        // SOURCE replaces what the last frame left in the target. OVER must be set again
        // afterwards, or the transparent parts of the icons would overwrite the background.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (size_t i = 0; i < s.images.size(); ++i) {
            const Item& it = s.images[i];
            cairo_save(cr);
            cairo_translate(cr, it.x, it.y);
            double sx = double(i % 4) * 64, sy = double(i / 4 % 4) * 64;
            cairo_pattern_t* p = cairo_pattern_create_for_surface(s.atlas->surface());
            cairo_matrix_t m;
            // The pattern matrix maps the shape's coordinates to atlas pixels, the reverse of
            // placing the image. The scale applies first, then the offset: for image 6, (40, 40)
            // becomes (32, 32) at 64 / 80 and then (160, 96).
            cairo_matrix_init_translate(&m, sx, sy);
            cairo_matrix_scale(&m, 64.0 / it.w, 64.0 / it.h);
            cairo_pattern_set_matrix(p, &m);
            cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
            cairo_set_source(cr, p);
            cairo_rectangle(cr, 0, 0, it.w, it.h);
            if (it.alpha >= 1) {
                cairo_fill(cr);
            } else {
                // A fill takes no alpha argument, so a translucent image clips to its rectangle
                // and paints through that. The cairo_restore below drops the clip.
                cairo_clip(cr);
                cairo_paint_with_alpha(cr, it.alpha);
            }
            cairo_pattern_destroy(p);
            cairo_restore(cr);
        }
        for (size_t i = 0; i < s.texts.size(); ++i) {
            cairo_save(cr);
            cairo_translate(cr, s.texts[i].x, s.texts[i].y);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, texts[i]);
            cairo_restore(cr);
        }
        cairo_save(cr);
        cairo_rectangle(cr, 600, 20, 460, 1800);
        cairo_clip(cr);
        for (size_t i = 0; i < s.items.size(); ++i) {
            const Item& it = s.items[i];
            cairo_save(cr);
            cairo_translate(cr, it.x, it.y);
            cairo_set_source_rgba(cr, 0.2, 0.3, 0.5, 1);
            double r = 6;
            // The new sub-path keeps Cairo from joining the first arc to an earlier point. Each
            // further arc is joined to the one before by a straight edge, and closing the path
            // draws the top edge.
            cairo_new_sub_path(cr);
            cairo_arc(cr, it.w - r, r, r, -G_PI / 2, 0);
            cairo_arc(cr, it.w - r, it.h - r, r, 0, G_PI / 2);
            cairo_arc(cr, r, it.h - r, r, G_PI / 2, G_PI);
            cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
            cairo_close_path(cr);
            cairo_fill(cr);
            PangoRectangle ext;
            // Centres the label by its logical height, the counterpart of VAlign::Middle in
            // LayerScreen. A label 24 pixels high would start at (32 - 24) / 2 = 4.
            pango_layout_get_extents(labels[i], nullptr, &ext);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_move_to(cr, 10, (it.h - double(ext.height) / PANGO_SCALE) / 2);
            pango_cairo_show_layout(cr, labels[i]);
            cairo_restore(cr);
        }
        cairo_restore(cr);
    }
};

void BM_CairoPangoDirect(benchmark::State& state) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    CairoScreen screen;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        screen.Draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(target);
}
BENCHMARK(BM_CairoPangoDirect)->Unit(benchmark::kMillisecond);

// --- The frame buffer: a changed frame and an unchanged one ---------------------------------

void FrameBufferFrames(benchmark::State& state, bool changed) {
    vandra::render::FrameBuffer fb(kWidth, kHeight);
    LayerScreen screen;
    long long draws = 0;
    fb.AddLayer(0, [&](vandra::render::Canvas& c) {
        ++draws;
        screen.Draw(c);
    });
    fb.Render();
    // The first Render runs untimed and its draw is taken off the count, so the loop measures only
    // frames that follow a finished one.
    draws = 0;
    for (auto _ : state) {
        if (changed) fb.MarkDirty();
        fb.Render();
    }
    // One draw per iteration gives 1; 0 means the layer callback did not run in the timed loop.
    state.counters["layer_draws_per_frame"] = double(draws) / double(state.iterations());
}

void BM_FrameChanged(benchmark::State& state) { FrameBufferFrames(state, true); }
void BM_FrameUnchanged(benchmark::State& state) { FrameBufferFrames(state, false); }
BENCHMARK(BM_FrameChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleEnabled(false);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_DrawingLayer", "BM_CairoPangoDirect",
                        "drawing layer vs Cairo/Pango directly (target <= 1.5)");
    reporter.PrintRatio("BM_FrameUnchanged", "BM_FrameChanged", "unchanged frame vs redrawn frame");
    // The key is tested first because operator[] would add an empty entry and print 0 for a
    // benchmark that a command-line filter left out.
    if (reporter.counters.count("BM_FrameUnchanged"))
        std::printf("layer draws per unchanged frame: %.0f\n",
                    reporter.counters["BM_FrameUnchanged"]["layer_draws_per_frame"]);
    return 0;
}
