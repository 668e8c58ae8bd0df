#include "render/FrameBuffer.h"

#include <cairo.h>

#include <algorithm>

#include "engine/Runtime.h"

namespace render {
namespace {

bool SameGui(const std::vector<engine::GuiItem>& a, const std::vector<engine::GuiItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || !(a[i].rect == b[i].rect) || a[i].text != b[i].text ||
            a[i].fontSize != b[i].fontSize || !(a[i].color == b[i].color))
            return false;
    return true;
}

void DrawGui(Canvas& canvas, const std::vector<engine::GuiItem>& items) {
    for (auto& item : items) {
        if (item.kind == "fill") {
            canvas.FillRect(item.rect, item.color);
        } else if (item.kind == "label") {
            TextStyle style;
            style.size = item.fontSize > 0 ? float(item.fontSize) : 14;
            style.color = item.color;
            canvas.DrawText(item.text, item.rect, style);
        }
    }
}

// Past this many rectangles a clip costs more than it saves; their bounding box is used.
constexpr int kMaxRepaintRects = 24;

}  // namespace

bool FrameBuffer::Repaint::Touches(const PixelRect& r) const {
    if (!extents.Intersects(r)) return false;
    if (full || rects.size() == 1) return true;
    for (const PixelRect& p : rects)
        if (p.Intersects(r)) return true;
    return false;
}

void FrameBuffer::AddDamage(const PixelRect& rect) {
    if (rect.empty() || dirty_) return;
    damage_.push_back(rect);
}

FrameBuffer::FrameBuffer(int width, int height) : image_(Image::Create(width, height)) {}

FrameBuffer* FrameBuffer::Find(engine::Runtime& runtime) {
    return dynamic_cast<FrameBuffer*>(runtime.GetDisplay());
}

FrameBuffer& FrameBuffer::Of(engine::Runtime& runtime) {
    if (auto* fb = Find(runtime)) return *fb;
    auto& screen = runtime.GetScreen();
    auto fb = std::make_shared<FrameBuffer>(screen.width, screen.height);
    fb->runtime_ = &runtime;
    FrameBuffer& ref = *fb;
    fb->AddLayer(kGuiLayerOrder, [&ref](Canvas& canvas) { DrawGui(canvas, ref.gui_); });
    runtime.SetDisplay(std::move(fb));
    return ref;
}

int FrameBuffer::AddLayer(int order, Drawer draw) {
    int id = nextId_++;
    auto at = std::upper_bound(layers_.begin(), layers_.end(), order,
                               [](int o, const Layer& l) { return o < l.order; });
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
    int id = nextId_++;
    preRender_.emplace_back(id, std::move(step));
    return id;
}

void FrameBuffer::RemovePreRender(int id) {
    std::erase_if(preRender_, [id](auto& p) { return p.first == id; });
}

void FrameBuffer::Resize(int width, int height) {
    width = std::max(1, width), height = std::max(1, height);
    if (width == image_->width() && height == image_->height()) return;
    image_ = Image::Create(width, height);
    dirty_ = true;
}

bool FrameBuffer::Render() {
    // The size first: work before the frame sees the screen it draws for.
    if (runtime_) Resize(runtime_->GetScreen().width, runtime_->GetScreen().height);
    {
        auto steps = preRender_;
        for (auto& [id, step] : steps) step();
    }
    if (runtime_) {
        const auto& gui = runtime_->GetGui().DrawList();
        if (!SameGui(gui, gui_)) {
            gui_ = gui;
            dirty_ = true;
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
        // The union of the changed rectangles, inside the screen.
        cairo_region_t* region = cairo_region_create();
        for (const PixelRect& r : damage_) {
            PixelRect c = r.Intersection(screen);
            if (c.empty()) continue;
            cairo_rectangle_int_t cr{c.x, c.y, c.width, c.height};
            cairo_region_union_rectangle(region, &cr);
        }
        long long area = 0;
        int n = cairo_region_num_rectangles(region);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t cr;
            cairo_region_get_rectangle(region, i, &cr);
            repaint_.rects.push_back({cr.x, cr.y, cr.width, cr.height});
            area += (long long)cr.width * cr.height;
        }
        cairo_rectangle_int_t ext;
        cairo_region_get_extents(region, &ext);
        cairo_region_destroy(region);
        repaint_.extents = {ext.x, ext.y, ext.width, ext.height};
        if (n > kMaxRepaintRects) {
            repaint_.rects = {repaint_.extents};
            area = repaint_.extents.area();
        }
        if (n == 0) {
            // Everything changed lay off the screen: nothing to draw.
            damage_.clear();
            ++framesSkipped;
            return false;
        }
        if (double(area) > fullRepaintShare * double(screen.area())) repaint_.full = true;
    }
    if (repaint_.full) {
        repaint_.rects = {screen};
        repaint_.extents = screen;
    }
    dirty_ = false;
    damage_.clear();
    {
        Canvas canvas(*image_);
        if (repaint_.full) {
            canvas.Clear(background);
        } else {
            // Only the changed rectangles: clip to them for the whole frame and clear them.
            cairo_t* cr = canvas.cairo();
            for (const PixelRect& r : repaint_.rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, background.r, background.g, background.b, background.a);
            cairo_paint(cr);
            cairo_restore(cr);
            ++framesPartial;
        }
        // A drawer may add or remove layers; draw the ones there when the pass began.
        std::vector<Layer> pass = layers_;
        for (auto& layer : pass) {
            Canvas::Scope scope(canvas);
            layer.draw(canvas);
        }
    }
    ++framesDrawn;
    return true;
}

}  // namespace render
