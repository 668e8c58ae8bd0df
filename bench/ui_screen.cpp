// Drawing a UI screen of about 300 objects (200 images, 50 texts, a list of 50 items each with
// a background and a label) at 1080x1920 through the UI tree's draw pass, against drawing the
// same pictures, shapes and text with Cairo and Pango directly; and what a frame costs when
// nothing in the tree changed.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/Canvas.h"
#include "render/FrameBuffer.h"
#include "render/TextLayout.h"
#include "support/RatioReporter.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/UIPainter.h"

namespace {

// The positions in Content and BuildView are laid out by hand for this size, so changing it alone
// can push objects off the screen or leave gaps.
constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kImages = 200, kTexts = 50, kItems = 50;

// One box with its content. Images leave the text empty; texts and list items carry an alpha of 1
// that neither way of drawing reads.
struct Item {
    float x, y, w, h;
    float alpha;
    std::string text;
};

// The screen's content, shared by both ways of drawing it.
struct Content {
    std::vector<std::shared_ptr<vandra::render::Image>> pictures;  // 16 icons of 64x64
    std::vector<Item> images, texts, items;
    Content() {
        // The last four columns are transparent, so even a picture drawn at alpha 1 needs
        // blending. k * 16 peaks at 240 and stays within a byte.
        for (int k = 0; k < 16; ++k) {
            auto p = vandra::render::Image::Create(64, 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    p->SetPixel(x, y, {uint8_t(x * 4), uint8_t(y * 4), uint8_t(k * 16), uint8_t(x < 60 ? 255 : 0)});
            pictures.push_back(p);
        }
        // Ten columns by 20 rows; i / 10 is an integer division that gives the row. Rows are 60
        // apart for 80-px images and overlap by 20, ending at 1240, above the texts. Images 0, 3,
        // 6 and so on get alpha 0.6, 67 of the 200.
        for (int i = 0; i < kImages; ++i)
            images.push_back({float(i % 10) * 100 + 20, float(i / 10) * 60 + 20, 80, 80, i % 3 ? 1.f : 0.6f, {}});
        // Two columns of 25 lines, the last ending at 1250 + 24 * 26 + 26 = 1900. Every fourth
        // text, starting with the first, mixes Chinese characters with digits.
        for (int i = 0; i < kTexts; ++i)
            texts.push_back(
                {float(i % 2) * 540 + 20, 1250 + float(i / 2) * 26, 500, 26, 1,
                 i % 4 ? "Level " + std::to_string(i) + " reward" : "开始游戏 第" + std::to_string(i) + "关"});
        // y is relative to the list. The step of 36 is the 32-px item plus the list's lineGap of
        // 4; the last item ends at 1796, inside the 1800-px list, so nothing needs scrolling.
        for (int i = 0; i < kItems; ++i)
            items.push_back({0, float(i) * 36, 460, 32, 1, "Item " + std::to_string(i) + " 物品"});
    }
};

// Built on the first call and kept until the program exits, so the list's item renderer can read
// it at a later time without holding a reference of its own.
Content& TheContent() {
    static Content c;
    return c;
}

// --- the UI tree ---

std::shared_ptr<vandra::ui::GComponent> BuildView() {
    // Children are added back to front: background, images, texts, list. Frames depends on this
    // order when it takes child 1 as the first image.
    Content& s = TheContent();
    std::vector<vandra::ui::NTexturePtr> textures;
    // One texture per picture, shared by the images through i % 16; the direct version picks its
    // pictures with the same index.
    for (auto& p : s.pictures) textures.push_back(vandra::ui::NTexture::Create(p));
    auto view = std::make_shared<vandra::ui::GComponent>();
    view->SetSize(kWidth, kHeight);
    auto bg = std::make_shared<vandra::ui::GGraph>();
    bg->SetSize(kWidth, kHeight);
    bg->shape = vandra::ui::GraphShape::Rect;
    bg->fillColor = {0.1f, 0.1f, 0.1f, 1};
    view->AddChild(bg);
    for (size_t i = 0; i < s.images.size(); ++i) {
        auto img = std::make_shared<vandra::ui::GImage>();
        img->SetXY(s.images[i].x, s.images[i].y);
        img->SetSize(s.images[i].w, s.images[i].h);
        img->SetAlpha(s.images[i].alpha);
        img->SetTexture(textures[i % 16]);
        view->AddChild(img);
    }
    vandra::ui::TextFormat f;
    f.size = 20;
    for (auto& t : s.texts) {
        auto text = std::make_shared<vandra::ui::GTextField>();
        text->SetXY(t.x, t.y);
        text->SetSize(t.w, t.h);
        text->SetTextFormat(f);
        text->SetText(t.text);
        view->AddChild(text);
    }
    auto list = std::make_shared<vandra::ui::GList>();
    // Position and size are repeated as plain numbers in BM_CairoPangoDirect's translate and clip.
    // Change both together, or the two stop drawing the same screen.
    list->SetXY(600, 20);
    list->SetSize(460, 1800);
    list->lineGap = 4;
    list->itemFactory = [] {
        auto item = std::make_shared<vandra::ui::GComponent>();
        item->SetSize(460, 32);
        auto back = std::make_shared<vandra::ui::GGraph>();
        back->SetSize(460, 32);
        back->shape = vandra::ui::GraphShape::Rect;
        back->fillColor = {0.2f, 0.3f, 0.5f, 1};
        item->AddChild(back);
        auto label = std::make_shared<vandra::ui::GTextField>();
        // The name the item renderer looks up; it uses the result without a null test.
        label->SetName("title");
        label->SetXY(10, 0);
        label->SetSize(440, 32);
        vandra::ui::TextFormat lf;
        lf.size = 18;
        lf.color = {1, 1, 1, 1};
        lf.verticalAlign = vandra::ui::VertAlignType::Middle;
        label->SetTextFormat(lf);
        item->AddChild(label);
        return item;
    };
    // The index goes straight into the shared items, which stays in range because the list and the
    // items are both sized by kItems.
    list->itemRenderer = [](int i, vandra::ui::GObject* item) {
        static_cast<vandra::ui::GComponent*>(item)->GetChild("title")->SetText(TheContent().items[i].text);
    };
    list->SetNumItems(kItems);
    view->AddChild(list);
    return view;
}

// Times the draw pass alone: the runtime is not ticked, and the tree is drawn in full into an
// image of its own. Building the view happens before the loop and is not timed.
void BM_UiTree(benchmark::State& state) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen().width = kWidth;
    runtime.GetScreen().height = kHeight;
    auto view = BuildView();
    vandra::ui::GRoot& root = vandra::ui::GRoot::inst();
    root.AddChild(view);
    auto target = vandra::render::Image::Create(kWidth, kHeight);
    for (auto _ : state) {
        // A new canvas per iteration matches the new Cairo context per iteration on the direct
        // side. No clear is needed, as the opaque background covers the target.
        vandra::render::Canvas c(*target);
        vandra::ui::UIPainter::Draw(c, root);
    }
    // Counted after the timed loop, from the view down, so the root itself is not included.
    int objects = 0;
    std::function<void(vandra::ui::GObject&)> count = [&](vandra::ui::GObject& o) {
        ++objects;
        if (auto* com = dynamic_cast<vandra::ui::GComponent*>(&o))
            for (auto& ch : com->children()) count(*ch);
    };
    count(*view);
    state.counters["objects"] = objects;
}
BENCHMARK(BM_UiTree)->Unit(benchmark::kMillisecond);

// --- Cairo and Pango directly, the same pictures, shapes and texts ---

void BM_CairoPangoDirect(benchmark::State& state) {
    Content& s = TheContent();
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Layouts are made before the loop and reused. Pango keeps a layout's computed lines until it
    // changes, so later iterations pay for drawing and not for shaping the text again. The caller
    // owns the returned reference.
    auto make = [&](const std::string& text, float size, int width) {
        PangoLayout* l = pango_layout_new(context);
        PangoFontDescription* d = pango_font_description_from_string(vandra::render::kDefaultFont);
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        pango_layout_set_text(l, text.c_str(), -1);
        // A width of 0 or less turns wrapping off through Pango's -1; 500 becomes 500 * 1024
        // units.
        pango_layout_set_width(l, width > 0 ? width * PANGO_SCALE : -1);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        return l;
    };
    std::vector<PangoLayout*> texts, labels;
    // Font sizes 20 and 18 and the label width 440 repeat the values in BuildView and have to
    // follow them.
    for (auto& t : s.texts) texts.push_back(make(t.text, 20, int(t.w)));
    for (auto& t : s.items) labels.push_back(make(t.text, 18, 440));
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 1);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        for (size_t i = 0; i < s.images.size(); ++i) {
            const Item& it = s.images[i];
            cairo_save(cr);
            cairo_translate(cr, it.x, it.y);
            cairo_pattern_t* p = cairo_pattern_create_for_surface(s.pictures[i % 16]->surface());
            cairo_matrix_t m;
            // Maps box units back to picture pixels: 64 / 80 = 0.8, so the box's right edge at 80
            // samples the picture at 64.
            cairo_matrix_init_scale(&m, 64.0 / it.w, 64.0 / it.h);
            cairo_pattern_set_matrix(p, &m);
            cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
            cairo_set_source(cr, p);
            cairo_rectangle(cr, 0, 0, it.w, it.h);
            // cairo_fill takes no alpha, so a translucent picture turns the rectangle into a clip
            // and paints through it. The restore below removes that clip before the next image.
            if (it.alpha >= 1) {
                cairo_fill(cr);
            } else {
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
        // This outer save holds the list's origin and clip for the item loop; the inner pairs undo
        // just the item's own offset.
        cairo_save(cr);
        cairo_translate(cr, 600, 20);
        cairo_rectangle(cr, 0, 0, 460, 1800);
        cairo_clip(cr);
        for (size_t i = 0; i < s.items.size(); ++i) {
            cairo_save(cr);
            cairo_translate(cr, 0, double(i) * 36);
            cairo_set_source_rgba(cr, 0.2, 0.3, 0.5, 1);
            cairo_rectangle(cr, 0, 0, 460, 32);
            cairo_fill(cr);
            PangoRectangle ext;
            // Asks for the logical extents, not the ink, so the centring does not depend on which
            // glyphs a label has. Heights are in Pango units: a 24-px line is placed at (32 - 24)
            // / 2 = 4.
            pango_layout_get_extents(labels[i], nullptr, &ext);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_move_to(cr, 10, (32 - double(ext.height) / PANGO_SCALE) / 2);
            pango_cairo_show_layout(cr, labels[i]);
            cairo_restore(cr);
        }
        cairo_restore(cr);
        cairo_destroy(cr);
        // Inside the loop, so that drawing still pending is paid for by the iteration that caused
        // it.
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(target);
    for (auto* l : texts) g_object_unref(l);
    for (auto* l : labels) g_object_unref(l);
    g_object_unref(context);
}
BENCHMARK(BM_CairoPangoDirect)->Unit(benchmark::kMillisecond);

// --- whole frames of the runtime: one object moves each frame, or nothing changes ---

void Frames(benchmark::State& state, bool change) {
    // Shared by both frame benchmarks, so they differ in nothing but the move before the tick.
    vandra::engine::Runtime runtime;
    runtime.GetScreen().width = kWidth;
    runtime.GetScreen().height = kHeight;
    vandra::render::FrameBuffer& fb = vandra::render::FrameBuffer::Of(runtime);
    auto view = BuildView();
    vandra::ui::GRoot::inst().AddChild(view);
    runtime.Tick(1.0 / 60);  // attaches the UI and draws the first frame
    runtime.Tick(1.0 / 60);
    // The first image, since child 0 is the background; it starts at x 20.
    vandra::ui::GObject* mover = view->GetChildAt(1);
    // Read after the two set-up ticks, so their draws are left out of draws_per_frame.
    uint64_t drawn = fb.framesDrawn;
    // The offset is added to this fixed start: it grows by 0.5 per frame up to 31.5 at n = 63 and
    // returns to 0 at n = 64, so consecutive frames differ in position.
    float x = mover->x();
    long long n = 0;
    for (auto _ : state) {
        // Back and forth, so however many frames run it stays on the screen.
        if (change) mover->SetX(x + float(++n % 64) * 0.5f);
        runtime.Tick(1.0 / 60);
    }
    // One draw per tick gives 1, and ticks that draw nothing give 0.
    state.counters["draws_per_frame"] = double(fb.framesDrawn - drawn) / double(state.iterations());
}
void BM_FrameChanged(benchmark::State& state) { Frames(state, true); }
void BM_FrameUnchanged(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_FrameChanged)->Unit(benchmark::kMillisecond);
// Shown in microseconds, unlike the changed frame; the unit affects the printed figure, not the
// measurement.
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleEnabled(false);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    // The ratios need the times of both named benchmarks, so they are printed once RunAll has
    // returned.
    reporter.PrintRatio("BM_UiTree", "BM_CairoPangoDirect",
                        "UI tree draw pass vs Cairo/Pango directly (target <= 1.5)");
    reporter.PrintRatio("BM_FrameUnchanged", "BM_FrameChanged", "unchanged frame vs frame with one object moved");
    // Skipped when the reporter has no counters under this name, as after a run filtered to other
    // benchmarks.
    if (reporter.counters.count("BM_FrameUnchanged"))
        std::printf("draws per unchanged frame: %.0f; per changed frame: %.0f; objects on the screen: %.0f\n",
                    reporter.counters["BM_FrameUnchanged"]["draws_per_frame"],
                    reporter.counters["BM_FrameChanged"]["draws_per_frame"], reporter.counters["BM_UiTree"]["objects"]);
    return 0;
}
