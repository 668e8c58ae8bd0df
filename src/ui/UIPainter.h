#pragma once
// The UI tree's draw pass: walks the root's tree back to front and draws each shown object
// through the drawing layer's canvas (images, loaders, shapes, texts), clipping scrolled and
// clipped components and culling what lies outside the clip.
//
// Attached to a runtime's frame buffer as one layer. Objects that call Invalidate (see
// GObject.h) are queued; before each frame the painter works out where each queued object and
// its children show now (their screenBounds: transforms, scrolling, clipping containers, and
// what a kind draws outside its rectangle, ContentBounds in UIPainter.cpp) and hands the old
// and the new area to the frame buffer as damage. The frame then repaints only those
// rectangles and the draw pass skips every object whose screenBounds miss the rectangle being
// repainted. A frame in which nothing changed draws nothing; a change of the root (its size or
// scale) repaints the whole screen.
#include <utility>

#include "engine/Math.h"

namespace vandra::engine {
class Runtime;
}
namespace vandra::render {
class Canvas;
class FrameBuffer;
}  // namespace vandra::render

namespace vandra::ui {

class GObject;
class GRoot;
class GTextInput;

class UIPainter {
public:
    // Layer order of the UI among the frame buffer's layers (the scene draws below it).
    static constexpr int kLayerOrder = 100;

    static void Draw(render::Canvas& canvas, GRoot& root);
    // One object and its children in the canvas's current coordinates (the parent's).
    static void DrawObject(render::Canvas& canvas, GObject& object);

    // Where a focused text input draws its caret, in the input's own coordinates (from the
    // layout of its text, so it follows alignment and lines).
    static engine::Rect CaretRect(const GTextInput& input);
    // Editing an input by the layout of its text as shown (byte indices of GTextInput's
    // DisplayText): the index nearest a local point, the next caret place to the left or right,
    // the line around an index, the caret at an index.
    static int InputIndexAt(const GTextInput& input, engine::Vector2 local);
    static int InputMoveCursor(const GTextInput& input, int index, int direction);
    static std::pair<int, int> InputLineRange(const GTextInput& input, int index);
    static engine::Rect InputCaretAt(const GTextInput& input, int index);

    // Draws the runtime's UI into its frame buffer from now on (once per frame buffer).
    static void Attach(engine::Runtime& runtime, render::FrameBuffer& frameBuffer);
    // Stops drawing into the frame buffer attached last.
    static void Detach();
};

}  // namespace vandra::ui
