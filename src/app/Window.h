#pragma once
// The desktop window (SDL2): shows the frame buffer, scaled to fit the desktop, and turns
// mouse (left and right button), wheel, touch (as mouse) and keyboard events into calls of a
// WindowInput. The window can be resized (and is HiDPI-aware): once its pixel size changes the
// input's `resize` is told, the screen takes the window's pixel size, and from then on frames
// are drawn at that size and shown unscaled. Only made for `vandra run --window`; headless runs
// never touch SDL's video.
//
// Presenting draws into the window's own surface, at the window's pixel size. Each frame only
// the rectangles the frame buffer repainted are brought over: copied as they are when the
// window has the screen's size, otherwise scaled (bilinear) rectangle by rectangle, which gives
// the same pixels as scaling the whole frame; and only those rectangles go to the display
// (SDL_UpdateWindowSurfaceRects). So no present scales or sends a full frame, except the first
// and those after the window lost its picture (exposed, resized) or missed frames. A frame in
// which nothing was drawn presents nothing.
#include <functional>
#include <memory>
#include <string>

#include "render/FrameBuffer.h"
#include "render/Image.h"

namespace vandra::app {

enum class PointerPhase { Down, Move, Up };

struct WindowInput {
    // Positions are in screen (frame buffer) pixels whatever the window's scale.
    // `pressed`: a button is down (a move without one is a hover); `button`: 0 left, 1 right.
    std::function<void(PointerPhase, float x, float y, bool pressed, int button)> pointer;
    // Key names as the input script writes them ("Escape", "Return", "Up", "a", ...).
    std::function<void(const std::string& key)> key;
    std::function<void(const std::string& utf8)> text;
    // The input method's composition in progress (empty: ended), its caret in characters.
    std::function<void(const std::string& utf8, int cursor)> editing;
    // The mouse wheel turned over a point, in notches (dy > 0: away from the user).
    std::function<void(float x, float y, float dx, float dy)> wheel;
    // The window's pixel size changed (the user resized it, or it moved to a display of
    // another density): the screen should follow, as it does when a device rotates.
    std::function<void(int width, int height)> resize;
};

class Window {
public:
    // Opens a window for a screen of the given size. `scale` <= 0: fit the desktop. Throws
    // std::runtime_error when no window can be opened (no display).
    Window(int screenWidth, int screenHeight, const std::string& title, float scale = 0);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles pending events; false once the window was closed.
    bool Poll(const WindowInput& input);
    // Shows the frame buffer: what it repainted since the frame shown last (all of it when
    // frames were missed or the window needs it), nothing when it drew nothing.
    void Present(const render::FrameBuffer& frameBuffer);
    // What the window shows now, read back from its own pixels, at the window's size.
    std::shared_ptr<render::Image> ReadBack();

    // The system clipboard (SDL's), as UTF-8.
    std::string ClipboardText() const;
    void SetClipboardText(const std::string& text);
    // Where the text being typed is, in screen pixels, so the input method shows its
    // candidates beside it (SDL_SetTextInputRect; only a change is passed on).
    void SetTextInputRect(float x, float y, float width, float height);
    // The last such rectangle, in the window's units.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Area textInputRect() const;

    // The window's size in pixels (what it draws at).
    int windowWidth() const;
    int windowHeight() const;
    // Asks for a new size in window units, as a user dragging its border would; the change
    // reaches `resize` at the next Poll.
    void RequestSize(int width, int height);

    // What presenting did so far (tests and benchmarks).
    struct Stats {
        uint64_t presents = 0;
        uint64_t pixelsUploaded = 0;  // window pixels redone
    };
    const Stats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vandra::app
