#pragma once
// The picture of the screen: one Image of the screen's size, redrawn only in frames where
// something changed. Drawers register layers (the UI tree, the scene's cameras); whatever
// changes what a layer shows calls MarkDirty. Each frame the runtime calls RenderFrame: when
// dirty, the buffer is cleared to the background and every layer draws in order; otherwise
// nothing is drawn at all (framesSkipped counts those frames).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Display.h"
#include "engine/Gui.h"
#include "engine/Math.h"
#include "render/Canvas.h"
#include "render/Image.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::render {

class FrameBuffer : public engine::Display {
public:
    FrameBuffer(int width, int height);

    // The runtime's frame buffer, made on first use at the runtime's screen size and installed
    // as its display. It follows later changes of the screen size, and draws the immediate-mode
    // GUI list of each frame (labels, fills) on top, at kGuiLayerOrder, redrawing when it changes.
    static FrameBuffer& Of(engine::Runtime& runtime);
    // The runtime's frame buffer if one was made, else null.
    static FrameBuffer* Find(engine::Runtime& runtime);

    // Layers draw in ascending order (equal orders: in the order added). Returns an id.
    using Drawer = std::function<void(Canvas&)>;
    static constexpr int kGuiLayerOrder = 1000000;
    int AddLayer(int order, Drawer draw);
    void RemoveLayer(int id);
    // Work done at the start of every frame's render, drawn or not (the scene's cameras with
    // targets; marking the frame changed). Returns an id for RemovePreRender.
    int AddPreRender(std::function<void()> step);
    void RemovePreRender(int id);

    void MarkDirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    engine::Color background{0, 0, 0, 1};

    // Redraws now if dirty; true when it drew.
    bool Render();
    void RenderFrame() override { Render(); }
    void Resize(int width, int height);

    const Image& image() const { return *image_; }
    Image& image() { return *image_; }
    // Counts redraws; a presenter (the window) uploads the picture only when it moved on.
    uint64_t version() const { return framesDrawn; }

    uint64_t framesDrawn = 0;
    uint64_t framesSkipped = 0;

private:
    struct Layer {
        int id;
        int order;
        Drawer draw;
    };
    engine::Runtime* runtime_ = nullptr;
    std::shared_ptr<Image> image_;
    std::vector<Layer> layers_;
    std::vector<engine::GuiItem> gui_;
    std::vector<std::pair<int, std::function<void()>>> preRender_;  // the GUI list last drawn
    int nextId_ = 1;
    bool dirty_ = true;
};

}  // namespace vandra::render
