#pragma once
// The picture of the screen: one Image of the screen's size, redrawn only where something
// changed. Drawers register layers (the UI tree, the scene's cameras). Whatever changes what a
// layer shows says so before the frame is drawn:
//   AddDamage(rect)  only that rectangle of the screen changed (old and new bounds of a moved
//                    object are two calls);
//   MarkDirty()      the whole screen changed, or the layer cannot tell where.
// Each frame the runtime calls RenderFrame. With only damage pending, and its area at most
// fullRepaintShare of the screen, the frame clips to each changed rectangle in turn (overlapping
// ones merged), clears it to the background and lets every layer draw into that clip
// (repaint() tells the layer which rectangle counts, so it can skip what lies outside); the rest
// of the picture stays as it was, and is the same, pixel for pixel, as a full redraw would give. Otherwise the whole
// buffer is cleared and redrawn. With nothing pending nothing is drawn at all (framesSkipped counts those frames).
// After a frame, repaint() still holds what it repainted: presenters (the window) upload only that.
// With VANDRA_CHECK_REPAINTS=1 in the environment every partial frame is drawn again in full
// and a difference is logged as a warning (with VANDRA_CHECK_REPAINTS_DIR, both pictures are
// written there): a way to find a change that did not say where it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Display.h"
#include "engine/Gui.h"
#include "engine/Math.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/PixelRect.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::render {

class FrameBuffer : public engine::Display {
public:
    FrameBuffer(int width, int height);

    // The runtime's frame buffer, made on first use at the runtime's screen size and installed
    // as its display. It follows later changes of the screen size, and draws the immediate-mode
    // GUI list of each frame (labels, fills) on top, at kGuiLayerOrder; when the list changes, the
    // areas its items covered and now cover are repainted.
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
    void AddDamage(const PixelRect& rect);
    // Something is pending for the next frame.
    bool dirty() const { return dirty_ || !damage_.empty(); }
    engine::Color background{0, 0, 0, 1};
    // Changed areas larger than this share of the screen are drawn as one full repaint.
    double fullRepaintShare = 0.5;

    // The area a frame repaints: inside a layer's draw, the frame being drawn; afterwards, the
    // last frame drawn (what changed from version() - 1 to version()). A partial frame repaints
    // its rectangles one at a time (each layer draws once per rectangle, clipped to it): Cairo
    // rounds edges under a clip of several rectangles differently than without one, and never
    // under a clip of one.
    struct Repaint {
        bool full = true;
        std::vector<PixelRect> rects;  // apart from each other; the whole screen when full
        PixelRect extents;
        PixelRect current;  // the rectangle being drawn
        // Whether anything inside `r` is being repainted.
        bool Touches(const PixelRect& r) const { return current.Intersects(r); }
    };
    const Repaint& repaint() const { return repaint_; }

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
    uint64_t framesPartial = 0;  // of framesDrawn, those that repainted only changed areas

private:
    // Draws repaint_'s rectangles (the whole buffer when full).
    void Draw();
    static bool CheckRepaints();

    struct Layer {
        int id;
        int order;
        Drawer draw;
    };
    engine::Runtime* runtime_ = nullptr;
    std::shared_ptr<Image> image_;
    std::vector<Layer> layers_;
    std::vector<engine::GuiItem> gui_;
    std::vector<std::pair<int, std::function<void()>>> preRender_;       // id 0: removed while running
    std::vector<std::pair<int, std::function<void()>>> preRenderAdded_;  // added while running
    bool inPreRender_ = false;
    void RunPreRender();
    std::vector<PixelRect> damage_;
    Repaint repaint_;
    int nextId_ = 1;
    bool dirty_ = true;
};

}  // namespace vandra::render
