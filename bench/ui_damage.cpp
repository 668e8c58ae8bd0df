// Frames that repaint only what changed, against the floor of doing that by hand, side by side
// in the same run. Each repetition runs a few hundred frames of both and keeps their ratio of
// thread CPU time; min, median and max over the repetitions are printed at the end.
//
//  - A game screen (full-screen picture, 42 icons, 16 lines of text) with one 44-unit sprite
//    moving each frame: the headless shell's frame (Runtime::Tick: the UI's changes, the frame
//    buffer's partial repaint) against a bare Cairo program that repaints only the sprite's old
//    and new rectangles of the same picture. Target: <= 3x.
//  - A screen of about 400 objects on which one 80-px image moves: the frame against drawing
//    the same tree through the UI's draw pass into a canvas clipped to the changed rectangle.
//    Target: <= 2x.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/Canvas.h"
#include "render/FrameBuffer.h"
#include "support/GameScreen.h"
#include "ui/GGraph.h"
#include "ui/GList.h"
#include "ui/GRoot.h"
#include "ui/UIPainter.h"

namespace {

using benchsupport::GameScreen;

// Reads the CPU clock of the calling thread, so time spent waiting or scheduled out is not
// counted, and neither is work done on other threads. Seconds and nanoseconds are joined into one
// double: 2 s and 500,000,000 ns give 2.5.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The vector is taken by value, so sorting here leaves the caller's samples in run order. An even
// count averages the two middle values, so {8, 1, 4, 2} gives 3; an empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Three parallel vectors with one entry per measured run, the first two in seconds of CPU time per
// frame. Add stores the ratio of the pair at once instead of dividing medians later, so a run is
// compared with its own floor.
struct Series {
    std::vector<double> shell, floor, ratio;
    void Add(double s, double f) {
        shell.push_back(s);
        floor.push_back(f);
        ratio.push_back(s / f);
    }
    void Print(const char* what, const char* floorName, const char* target) const {
        // A benchmark filtered out on the command line leaves its series empty; min_element would
        // then return end(), which must not be dereferenced.
        if (ratio.empty()) return;
        std::printf("%s: %.1f us per frame (median), %s %.1f us\n", what, Median(shell) * 1e6, floorName,
                    Median(floor) * 1e6);
        std::printf("  ratio: min %.2f, median %.2f, max %.2f over %zu runs (target %s)\n",
                    *std::min_element(ratio.begin(), ratio.end()), Median(ratio),
                    *std::max_element(ratio.begin(), ratio.end()), ratio.size(), target);
    }
};
// Kept at namespace scope because a benchmark function is called anew for its repetitions, and
// main prints the collected runs after the last one.
Series gSprite, gMoved;

constexpr int kFrames = 240;

// --- the game screen through the shell, headless ---------------------------------------------

struct ShellScreen {
    vandra::engine::Runtime runtime;
    GameScreen screen;
    // Borrowed pointer filled in by BuildView. Frame dereferences it without a test, so the view
    // must be built before the first Frame call.
    vandra::ui::GObject* sprite = nullptr;
    long long frame = 0;
    ShellScreen() {
        runtime.GetScreen().width = GameScreen::kWidth;
        runtime.GetScreen().height = GameScreen::kHeight;
        vandra::render::FrameBuffer::Of(runtime);
        vandra::ui::GRoot::inst().AddChild(screen.BuildView(&sprite));
        // Three frames run outside the measured loops, so first-frame work stays out of the
        // figures. They leave frame at 3, and the first measured frame uses SpriteAt(4).
        for (int i = 0; i < 3; ++i) Frame();
    }
    void Frame() {
        vandra::engine::Vector2 at = GameScreen::SpriteAt(++frame);
        sprite->SetXY(at.x, at.y);
        runtime.Tick(1.0 / 60);
    }
};

// --- the same picture with Cairo and Pango by hand --------------------------------------------

struct CairoScreen {
    GameScreen screen;
    // The surface keeps its pixels between frames, which is what lets Frame repair two rectangles
    // instead of painting the full screen.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, GameScreen::kWidth, GameScreen::kHeight);
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // layouts[i] holds the text drawn at screen.lines[i], so there must be at least as many texts
    // as lines.
    std::vector<PangoLayout*> layouts;
    long long frame = 0;

    CairoScreen() {
        // The options go into the context before a layout is made from it, so the layouts are
        // measured and drawn with them. Metrics hinting is off to keep glyph advances from being
        // rounded to whole pixels.
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        for (auto& text : screen.texts) {
            PangoLayout* l = pango_layout_new(context);
            PangoFontDescription* d = pango_font_description_from_string(vandra::render::kDefaultFont);
            // Pango counts PANGO_SCALE (1024) units to one device unit, so a text size of 20 would
            // become 20480. The absolute form keeps the font map's resolution out of the result.
            pango_font_description_set_absolute_size(d, screen.textSize * PANGO_SCALE);
            pango_layout_set_font_description(l, d);
            pango_font_description_free(d);
            pango_layout_set_text(l, text.c_str(), -1);
            pango_layout_set_width(l, 960 * PANGO_SCALE);
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            layouts.push_back(l);
        }
        // A new context has no clip, so this first Paint covers the full surface. frame stays 0,
        // and the first Frame call therefore takes the position painted here as the old one.
        cairo_t* cr = cairo_create(target);
        Paint(cr, GameScreen::SpriteAt(0));
        cairo_destroy(cr);
    }
    ~CairoScreen() {
        // Gives back the references that the create calls handed over. The default font map
        // belongs to Pango and is not released here.
        for (auto* l : layouts) g_object_unref(l);
        g_object_unref(context);
        cairo_surface_destroy(target);
    }
    static void Picture(cairo_t* cr, const vandra::render::Image& image, const GameScreen::Box& b) {
        cairo_save(cr);
        // The origin moves to the box corner before the source is set, because Cairo ties a
        // pattern to the user space in force at that moment.
        cairo_translate(cr, b.x, b.y);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface());
        cairo_matrix_t m;
        // A pattern matrix maps from user space to the picture, so the factor is picture size over
        // box size: a 64-pixel picture in a 32-unit box gets 2, not 0.5.
        cairo_matrix_init_scale(&m, image.width() / b.w, image.height() / b.h);
        cairo_pattern_set_matrix(p, &m);
        // Bilinear samples that fall just outside the picture repeat its border pixels; without
        // this they would blend with transparent black and soften the box edges.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, 0, b.w, b.h);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_restore(cr);
    }
    // Everything that meets the clip, back to front.
    void Paint(cairo_t* cr, vandra::engine::Vector2 sprite) {
        // These extents are the one rectangle around the whole clip. With two separate clip
        // rectangles, an object lying between them can still pass the test below; it costs a draw
        // call, but the clip keeps its pixels out.
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        // Strict comparisons, so a box that only touches the clip is skipped: with b.x 0, b.w 44
        // and x0 44, the test 44 > 44 fails.
        auto meets = [&](const GameScreen::Box& b) { return b.x < x1 && b.y < y1 && b.x + b.w > x0 && b.y + b.h > y0; };
        // Drawn without a test because it spans the full screen. Within the clip it also wipes the
        // sprite from its old place, so it has to come first.
        Picture(cr, *screen.background, {0, 0, float(GameScreen::kWidth), float(GameScreen::kHeight)});
        for (size_t i = 0; i < screen.icons.size(); ++i)
            if (meets(screen.icons[i]))
                Picture(cr, *screen.iconPictures[i % screen.iconPictures.size()], screen.icons[i]);
        for (size_t i = 0; i < screen.lines.size(); ++i) {
            if (!meets(screen.lines[i])) continue;
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_move_to(cr, screen.lines[i].x, screen.lines[i].y);
            pango_cairo_show_layout(cr, layouts[i]);
        }
        Picture(cr, *screen.spritePicture, {sprite.x, sprite.y, GameScreen::kSprite, GameScreen::kSprite});
    }
    void Frame() {
        // The two initializers run left to right, so was reads the old frame number before now
        // increments it. Swapping them would lose the old rectangle and leave a trail.
        vandra::engine::Vector2 was = GameScreen::SpriteAt(frame), now = GameScreen::SpriteAt(++frame);
        cairo_t* cr = cairo_create(target);
        // Whole-pixel rectangles with a margin for fractional positions: a 44-unit sprite at x
        // 10.6 ends at 54.6, and its rectangle runs from 9 to 9 + 47 = 56.
        for (vandra::engine::Vector2 p : {was, now})
            cairo_rectangle(cr, std::floor(p.x) - 1, std::floor(p.y) - 1, GameScreen::kSprite + 3,
                            GameScreen::kSprite + 3);
        // Both rectangles are in one path, so the clip is their union; the default winding rule
        // keeps an overlap inside it.
        cairo_clip(cr);
        Paint(cr, now);
        cairo_destroy(cr);
        // Finishes pending drawing inside the measured frame.
        cairo_surface_flush(target);
    }
};

void BM_SpriteOnAGameScreen(benchmark::State& state) {
    vandra::engine::Log::SetConsoleEnabled(false);
    // Static, so the set-up runs once, before the first clock reading, and later repetitions carry
    // on from the frame counters the earlier ones reached.
    static ShellScreen shell;
    static CairoScreen cairo;
    for (auto _ : state) {
        double c0 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) shell.Frame();
        double c1 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) cairo.Frame();
        double c2 = CpuSeconds();
        // Both sides run the same number of frames back to back, and dividing by kFrames turns the
        // two spans into seconds per frame.
        gSprite.Add((c1 - c0) / kFrames, (c2 - c1) / kFrames);
        state.counters["ratio"] = gSprite.ratio.back();
    }
    auto& fb = vandra::render::FrameBuffer::Of(shell.runtime);
    // Taken from the frame buffer's running totals, so the set-up frames and earlier repetitions
    // count too. A share of 1 would mean that no frame was a full repaint.
    state.counters["partial_share"] = double(fb.framesPartial) / double(fb.framesDrawn);
}
// One iteration per repetition makes one Series entry per call, nine in a full run; the repeated
// measuring is done by the kFrames loops inside.
BENCHMARK(BM_SpriteOnAGameScreen)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

// --- one small object moved on a 400-object screen --------------------------------------------

struct BusyScreen {
    static constexpr int kWidth = 1080, kHeight = 1920;
    vandra::engine::Runtime runtime;
    std::shared_ptr<vandra::ui::GComponent> view = std::make_shared<vandra::ui::GComponent>();
    vandra::ui::GObject* mover = nullptr;
    int objects = 0;
    long long frame = 0;

    BusyScreen() {
        runtime.GetScreen().width = kWidth;
        runtime.GetScreen().height = kHeight;
        vandra::render::FrameBuffer::Of(runtime);
        view->SetSize(kWidth, kHeight);
        auto bg = std::make_shared<vandra::ui::GGraph>();
        bg->SetSize(kWidth, kHeight);
        bg->shape = vandra::ui::GraphShape::Rect;
        bg->fillColor = {0.1f, 0.1f, 0.12f, 1};
        view->AddChild(bg);
        std::vector<vandra::ui::NTexturePtr> textures;
        // Eight 64x64 pictures whose last four columns (x 60 to 63) are fully transparent, so
        // drawing them needs blending. The channel products peak at 252 and 210 and fit in a byte.
        for (int k = 0; k < 8; ++k) {
            auto p = vandra::render::Image::Create(64, 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    p->SetPixel(x, y, {uint8_t(x * 4), uint8_t(y * 4), uint8_t(k * 30), uint8_t(x < 60 ? 255 : 0)});
            textures.push_back(vandra::ui::NTexture::Create(p));
        }
        // 12 columns by 25 rows. Columns are 88 apart and leave 8 px between images, while rows
        // are 46 apart and overlap by 34 px, so a small changed rectangle meets several images.
        for (int i = 0; i < 300; ++i) {
            auto img = std::make_shared<vandra::ui::GImage>();
            img->SetXY(float(i % 12) * 88 + 6, float(i / 12) * 46 + 10);
            img->SetSize(80, 80);
            img->SetAlpha(i % 4 ? 1.f : 0.7f);
            img->SetTexture(textures[i % textures.size()]);
            view->AddChild(img);
        }
        vandra::ui::TextFormat f;
        f.size = 22;
        f.color = {1, 1, 1, 1};
        for (int i = 0; i < 50; ++i) {
            auto t = std::make_shared<vandra::ui::GTextField>();
            t->SetXY(float(i % 2) * 540 + 20, 1200 + float(i / 2) * 28);
            t->SetSize(500, 28);
            t->SetTextFormat(f);
            t->SetText("Line " + std::to_string(i) + " 奖励 reward");
            view->AddChild(t);
        }
        auto list = std::make_shared<vandra::ui::GList>();
        list->SetXY(40, 1920 - 700);
        list->SetSize(0, 0);
        list->SetXY(600, 1100);
        list->SetSize(440, 760);
        list->lineGap = 4;
        list->itemFactory = [] {
            auto item = std::make_shared<vandra::ui::GComponent>();
            item->SetSize(440, 26);
            auto back = std::make_shared<vandra::ui::GGraph>();
            back->SetSize(440, 26);
            back->shape = vandra::ui::GraphShape::Rect;
            back->fillColor = {0.2f, 0.3f, 0.5f, 1};
            item->AddChild(back);
            // The renderer below finds this label by its name and uses the result without a null
            // test, so the two names must stay equal.
            auto label = std::make_shared<vandra::ui::GTextField>();
            label->SetName("title");
            label->SetXY(8, 0);
            label->SetSize(420, 26);
            vandra::ui::TextFormat lf;
            lf.size = 18;
            lf.color = {1, 1, 1, 1};
            label->SetTextFormat(lf);
            item->AddChild(label);
            return item;
        };
        list->itemRenderer = [](int i, vandra::ui::GObject* item) {
            static_cast<vandra::ui::GComponent*>(item)->GetChild("title")->SetText("Item " + std::to_string(i) +
                                                                                   " 物品");
        };
        // Comes after the factory and renderer are set, as both are needed to fill the items. 25
        // rows of 26 with 24 gaps of 4 take 746 px and fit the 760 px height.
        list->SetNumItems(25);
        view->AddChild(list);
        // Child 0 is the background, so index 66 is image 65: column 5, row 5, at x 446 and y 240.
        // Adding a child before the images would shift this.
        mover = view->GetChildAt(1 + 12 * 5 + 5);  // an image in the middle of the grid
        vandra::ui::GRoot::inst().AddChild(view);
        // A std::function, because the lambda has to call itself by name. The count includes the
        // view itself and descends into components.
        std::function<void(vandra::ui::GObject&)> count = [&](vandra::ui::GObject& o) {
            ++objects;
            if (auto* com = dynamic_cast<vandra::ui::GComponent*>(&o))
                for (auto& c : com->children()) count(*c);
        };
        count(*view);
        runtime.Tick(1.0 / 60);
        runtime.Tick(1.0 / 60);
    }
    // Repeats the x formula of grid column 5 and alternates between 446 and 449, so consecutive
    // frames differ and each Frame call has a change to repaint.
    float MoverX(long long n) const { return float(5 * 88 + 6) + float(n % 2) * 3; }
    void Frame() {
        mover->SetX(MoverX(++frame));
        runtime.Tick(1.0 / 60);
    }
    // The same tree drawn into the frame buffer, clipped to the rectangle the move changed.
    void ClippedTree() {
        // Advances the number but leaves the mover where the last Frame put it. The rectangle is
        // the same for odd and even frames, since it spans both positions.
        ++frame;
        float a = MoverX(frame - 1), b = MoverX(frame);
        float x0 = std::min(a, b), x1 = std::max(a, b) + 80;
        vandra::render::Image& image = vandra::render::FrameBuffer::Of(runtime).image();
        vandra::render::Canvas c(image);
        // With positions 446 and 449 the image covers 446 to 529; the clip starts at 445 and is 83
        // + 3 = 86 wide, so it ends at 531.
        c.ClipRect({std::floor(x0) - 1, mover->y() - 1, std::ceil(x1 - x0) + 3, 80 + 3});
        // Clears to opaque black before the tree is drawn over it; the size given is the full
        // screen, but the clip limits the pixels touched.
        c.FillRect({0, 0, float(kWidth), float(kHeight)}, {0, 0, 0, 1});
        vandra::ui::UIPainter::Draw(c, vandra::ui::GRoot::inst());
    }
};

void BM_MovedObjectOnA400ObjectScreen(benchmark::State& state) {
    vandra::engine::Log::SetConsoleEnabled(false);
    static BusyScreen busy;
    for (auto _ : state) {
        // The shell's frames come first and the clipped draws second, both on the same runtime and
        // tree, so the two spans differ in how the repaint is reached and not in content.
        double c0 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) busy.Frame();
        double c1 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) busy.ClippedTree();
        double c2 = CpuSeconds();
        gMoved.Add((c1 - c0) / kFrames, (c2 - c1) / kFrames);
        state.counters["ratio"] = gMoved.ratio.back();
    }
    state.counters["objects"] = busy.objects;
    auto& fb = vandra::render::FrameBuffer::Of(busy.runtime);
    state.counters["partial_share"] = double(fb.framesPartial) / double(fb.framesDrawn);
}
BENCHMARK(BM_MovedObjectOnA400ObjectScreen)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    // Printed after the run, when the series are complete.
    gSprite.Print("one 44-unit sprite moving on a game screen, headless", "Cairo repainting its two rectangles",
                  "<= 3");
    gMoved.Print("one 80-px image moved on a 400-object screen", "the same tree clipped to the change", "<= 2");
    benchmark::Shutdown();
    return 0;
}
