#include "render/FrameBuffer.h"

#include <algorithm>

#include "engine/Runtime.h"

namespace vandra::render {
namespace {

bool SameGui(const std::vector<engine::GuiItem>& a, const std::vector<engine::GuiItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || !(a[i].rect == b[i].rect) || a[i].text != b[i].text ||
            a[i].fontSize != b[i].fontSize || !(a[i].color == b[i].color) || a[i].wordWrap != b[i].wordWrap)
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
            style.wrap = item.wordWrap;
            canvas.DrawText(item.text, item.rect, style);
        }
    }
}

}  // namespace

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
    {
        auto steps = preRender_;
        for (auto& [id, step] : steps) step();
    }
    if (runtime_) {
        Resize(runtime_->GetScreen().width, runtime_->GetScreen().height);
        const auto& gui = runtime_->GetGui().DrawList();
        if (!SameGui(gui, gui_)) {
            gui_ = gui;
            dirty_ = true;
        }
    }
    if (!dirty_) {
        ++framesSkipped;
        return false;
    }
    dirty_ = false;
    {
        Canvas canvas(*image_);
        canvas.Clear(background);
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

}  // namespace vandra::render
