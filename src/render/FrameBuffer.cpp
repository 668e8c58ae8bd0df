/*
 * Keeps the screen's picture current by repainting just the areas reported as changed. Render runs
 * the pre-render steps, compares the runtime's GUI list with the one drawn last, and turns the
 * pending damage into clipped, merged rectangles in repaint_; Draw then runs the layers in order,
 * once per rectangle. Damage and dirty_ pile up between frames and are cleared right before Draw,
 * so a change reported by a drawer counts for the next frame. Layers and pre-render steps may be
 * added or removed while they run, which is why both lists are handled with care.
 */
#include "render/FrameBuffer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/TextLayout.h"

namespace vandra::render {
namespace {

// Compares by position, because the list's order is its drawing order: two overlapping fills that
// swap places count as a change.
bool SameGui(const std::vector<engine::GuiItem>& a, const std::vector<engine::GuiItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || !(a[i].rect == b[i].rect) || a[i].text != b[i].text ||
            a[i].fontSize != b[i].fontSize || !(a[i].color == b[i].color) || a[i].wordWrap != b[i].wordWrap)
            return false;
    return true;
}

// Used by both DrawGui and GuiBounds, so a label is measured in the style it is drawn in. If the
// two drifted apart, the damage could miss some of the text.
TextStyle LabelStyle(const engine::GuiItem& item) {
    TextStyle style;
    style.size = item.fontSize > 0 ? float(item.fontSize) : 14;
    style.color = item.color;
    style.wrap = item.wordWrap;
    return style;
}

void DrawGui(Canvas& canvas, const std::vector<engine::GuiItem>& items) {
    for (auto& item : items) {
        if (item.kind == "fill") {
            canvas.FillRect(item.rect, item.color);
        } else if (item.kind == "label") {
            canvas.DrawText(item.text, item.rect, LabelStyle(item));
        }
    }
}

// The whole pixels an item of the GUI list draws on (a label's text may run past its box).
PixelRect GuiBounds(const engine::GuiItem& item) {
    engine::Rect r = item.rect;
    if (item.kind == "label") {
        TextStyle style = LabelStyle(item);
        TextLayout layout;
        layout.Set(item.text, style, style.wrap && !style.singleLine ? r.width : 0);
        engine::Rect ink = layout.InkBounds(r);
        // Box and ink are joined: a box from x 10 to 60 with ink from 8 to 78 gives 8 to 78.
        // Without ink the box alone counts.
        if (ink.width > 0 || ink.height > 0) {
            float x0 = std::min(r.x, ink.x), y0 = std::min(r.y, ink.y);
            float x1 = std::max(r.x + r.width, ink.x + ink.width), y1 = std::max(r.y + r.height, ink.y + ink.height);
            r = {x0, y0, x1 - x0, y1 - y0};
        }
    }
    // Converting NaN or infinity to int is undefined, so such an item counts as covering
    // everything from -2^28 to 2^28; Render clips that to the screen.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return {-(1 << 28), -(1 << 28), 1 << 29, 1 << 29};
    // The clamp keeps the conversion and the later subtraction inside int. Rounding goes outwards
    // with two pixels to spare: x 10.3 and width 5.2 give 8 to 18.
    auto lo = [](float v) { return int(std::floor(std::clamp(v, -1e8f, 1e8f))) - 2; };
    auto hi = [](float v) { return int(std::ceil(std::clamp(v, -1e8f, 1e8f))) + 2; };
    int x0 = lo(r.x), y0 = lo(r.y), x1 = hi(r.x + std::max(0.f, r.width)), y1 = hi(r.y + std::max(0.f, r.height));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Past this many rectangles, one pass over their bounding box costs less.
constexpr size_t kMaxRepaintRects = 16;

// Merges rectangles that overlap or nearly touch into their bounding box until all lie apart.
void Merge(std::vector<PixelRect>& rects) {
    constexpr int kNear = 8;
    // The search starts over after each merge, since the larger box may now reach rectangles
    // already passed over. Each merge removes one rectangle, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const PixelRect& a = rects[i];
                PixelRect grown{a.x - kNear, a.y - kNear, a.width + 2 * kNear, a.height + 2 * kNear};
                if (!grown.Intersects(rects[j])) continue;
                rects[i] = a.Union(rects[j]);
                rects.erase(rects.begin() + long(j));
                merged = true;
                break;
            }
    }
}

}  // namespace

// While the whole screen is dirty, single rectangles add nothing and are dropped. They are stored
// unclipped; Render clips them once the frame's size is known.
void FrameBuffer::AddDamage(const PixelRect& rect) {
    if (rect.empty() || dirty_) return;
    damage_.push_back(rect);
}

FrameBuffer::FrameBuffer(int width, int height) : image_(Image::Create(width, height)) {}

// Null also when the runtime has a display of another type, in which case Of installs a new buffer
// in its place.
FrameBuffer* FrameBuffer::Find(engine::Runtime& runtime) { return dynamic_cast<FrameBuffer*>(runtime.GetDisplay()); }

FrameBuffer& FrameBuffer::Of(engine::Runtime& runtime) {
    if (auto* fb = Find(runtime)) return *fb;
    auto& screen = runtime.GetScreen();
    auto fb = std::make_shared<FrameBuffer>(screen.width, screen.height);
    fb->runtime_ = &runtime;
    FrameBuffer& ref = *fb;
    // The layer holds a plain reference, not the shared pointer: a buffer owning itself through
    // its own layer list would not be freed.
    fb->AddLayer(kGuiLayerOrder, [&ref](Canvas& canvas) { DrawGui(canvas, ref.gui_); });
    runtime.SetDisplay(std::move(fb));
    return ref;
}

int FrameBuffer::AddLayer(int order, Drawer draw) {
    int id = nextId_++;
    // upper_bound puts a new layer behind those of equal order: adding 5 to 0, 5, 5, 10 places it
    // just before the 10.
    auto at =
        std::upper_bound(layers_.begin(), layers_.end(), order, [](int o, const Layer& l) { return o < l.order; });
    layers_.insert(at, Layer{id, order, std::move(draw)});
    dirty_ = true;
    return id;
}

void FrameBuffer::RemoveLayer(int id) {
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id == id; });
    if (it == layers_.end()) return;
    layers_.erase(it);
    dirty_ = true;
}

int FrameBuffer::AddPreRender(std::function<void()> step) {
    // Ids start at 1, which leaves 0 free to mark a step removed during the walk.
    int id = nextId_++;
    // A step added by a step waits for the walk to end (the list must not move under it).
    (inPreRender_ ? preRenderAdded_ : preRender_).emplace_back(id, std::move(step));
    return id;
}

void FrameBuffer::RemovePreRender(int id) {
    std::erase_if(preRenderAdded_, [id](auto& p) { return p.first == id; });
    if (!inPreRender_) {
        std::erase_if(preRender_, [id](auto& p) { return p.first == id; });
        return;
    }
    // Erasing here would move later steps down under the index in RunPreRender, and one would be
    // skipped.
    for (auto& p : preRender_)
        if (p.first == id) p.first = 0;  // dropped when the walk ends; it may be the one running
}

void FrameBuffer::RunPreRender() {
    // The steps are called where they are, not from a copy of the list made every frame.
    struct Walk {
        FrameBuffer& fb;
        explicit Walk(FrameBuffer& f) : fb(f) { fb.inPreRender_ = true; }
        // Runs even when a step throws, so the flag cannot stay set. Steps added during the walk
        // join the list here and first run in the next frame.
        ~Walk() {
            fb.inPreRender_ = false;
            std::erase_if(fb.preRender_, [](auto& p) { return p.first == 0; });
            for (auto& p : fb.preRenderAdded_) fb.preRender_.push_back(std::move(p));
            fb.preRenderAdded_.clear();
        }
    } walk(*this);
    for (size_t i = 0; i < preRender_.size(); ++i)
        if (preRender_[i].first) preRender_[i].second();
}

void FrameBuffer::Resize(int width, int height) {
    width = std::max(1, width), height = std::max(1, height);
    if (width == image_->width() && height == image_->height()) return;
    // The new picture starts out empty, hence the full repaint. References taken earlier from
    // image() must be fetched again.
    image_ = Image::Create(width, height);
    dirty_ = true;
}

bool FrameBuffer::CheckRepaints() {
    // The environment is read once per process; unset, empty and "0" all mean off.
    static const bool check = [] {
        const char* v = std::getenv("VANDRA_CHECK_REPAINTS");
        return v && *v && std::string(v) != "0";
    }();
    return check;
}

void FrameBuffer::Draw() {
    Canvas canvas(*image_);
    cairo_t* cr = canvas.cairo();
    for (const PixelRect& r : repaint_.rects) {
        repaint_.current = r;
        cairo_save(cr);
        if (repaint_.full) {
            canvas.Clear(background);
        } else {
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
            // SOURCE replaces the old pixels, where OVER would let them show through a translucent
            // background. The layers need OVER again.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, background.r, background.g, background.b, background.a);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        // A drawer may add or remove layers; draw the ones there when the pass began.
        std::vector<Layer> pass = layers_;
        for (auto& layer : pass) {
            Canvas::Scope scope(canvas);
            layer.draw(canvas);
        }
        // Drops the clip. Cairo intersects a new clip with the current one, so without this the
        // next rectangle would have nothing left to draw on.
        cairo_restore(cr);
    }
    repaint_.current = repaint_.extents;
}

bool FrameBuffer::Render() {
    // The size first: work before the frame sees the screen it draws for.
    if (runtime_) Resize(runtime_->GetScreen().width, runtime_->GetScreen().height);
    // Must come before the checks below, as steps may call MarkDirty or AddDamage for this same
    // frame.
    RunPreRender();
    if (runtime_) {
        const auto& gui = runtime_->GetGui().DrawList();
        if (!SameGui(gui, gui_)) {
            // What the list drew before and what it draws now.
            for (const engine::GuiItem& item : gui_) AddDamage(GuiBounds(item));
            for (const engine::GuiItem& item : gui) AddDamage(GuiBounds(item));
            // The GUI layer draws from gui_, so the new list has to be in place before Draw.
            gui_ = gui;
        }
    }
    if (!dirty_ && damage_.empty()) {
        ++framesSkipped;
        return false;
    }
    const PixelRect screen{0, 0, image_->width(), image_->height()};
    repaint_.rects.clear();
    repaint_.full = dirty_;
    if (!repaint_.full) {
        for (const PixelRect& r : damage_) {
            PixelRect c = r.Intersection(screen);
            if (!c.empty()) repaint_.rects.push_back(c);
        }
        if (repaint_.rects.empty()) {
            // Everything changed lay off the screen: nothing to draw.
            damage_.clear();
            ++framesSkipped;
            return false;
        }
        // Many small changes (a list laid out again) are one pass over their bounding box.
        if (repaint_.rects.size() <= 4 * kMaxRepaintRects) Merge(repaint_.rects);
        PixelRect extents;
        long long area = 0;
        // After Merge the rectangles lie apart, so the sum counts no pixel twice. More than 64
        // rectangles skip Merge and go straight to the bounding box below, whose area then
        // replaces the sum.
        for (const PixelRect& r : repaint_.rects) {
            extents = extents.Union(r);
            area += r.area();
        }
        repaint_.extents = extents;
        if (repaint_.rects.size() > kMaxRepaintRects) {
            repaint_.rects = {extents};
            area = extents.area();
        }
        // On a 1920x1080 screen (2073600 pixels) with a share of 0.5, 1000x1000 of damage stays
        // partial and 1100x1000 becomes a full repaint.
        if (double(area) > fullRepaintShare * double(screen.area())) repaint_.full = true;
    }
    if (repaint_.full) {
        repaint_.rects = {screen};
        repaint_.extents = screen;
    }
    dirty_ = false;
    damage_.clear();
    if (!repaint_.full) ++framesPartial;
    Draw();
    if (!repaint_.full && CheckRepaints()) {
        // Each partial frame against a full one: where they differ, something did not say
        // where it changed.
        auto partial = image_->Copy(0, 0, image_->width(), image_->height());
        // The second Draw needs repaint_ set to the full screen; the partial one is put back
        // afterwards, because presenters read it to know what to upload.
        Repaint kept = repaint_;
        repaint_.full = true;
        repaint_.rects = {screen};
        repaint_.extents = screen;
        Draw();
        ImageDifference diff = Compare(*partial, *image_, 0);
        if (diff.pixelsOver > 0) {
            engine::Log::Warning("render: a partial repaint differs from a full one in " +
                                 std::to_string(diff.pixelsOver) + " pixels (largest channel difference " +
                                 std::to_string(diff.maxChannel) + ")");
            if (const char* dir = std::getenv("VANDRA_CHECK_REPAINTS_DIR")) {
                static int n = 0;
                std::string stem = std::string(dir) + "/repaint-" + std::to_string(++n);
                partial->SavePng(stem + "-partial.png");
                image_->SavePng(stem + "-full.png");
            }
        }
        repaint_ = kept;
    }
    // Counted once even when the check drew twice, since version() reports this number.
    ++framesDrawn;
    return true;
}

}  // namespace vandra::render
