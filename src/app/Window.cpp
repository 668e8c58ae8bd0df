/*
 * Shows ready-made frames in an SDL window and turns SDL's events into calls on the handlers of a
 * WindowInput. A presented frame goes into the window's own surface, copied when the sizes match
 * and scaled through Cairo when they differ, and then just the changed rectangles are sent to the
 * display. Drawing, input and read-back share one Impl, whose record of the window's surface is
 * refreshed by FitOutput before the pixels are used. Input runs the other way: Poll maps window
 * positions to frame positions with the size of the last frame uploaded, so both directions depend
 * on Present keeping that size current.
 */
#include "app/Window.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vandra::app {
namespace {

// Why no display driver took: no display named, or the named ones do not answer.
std::string NoDisplayReason() {
    // A variable that is set but empty counts as not set. With DISPLAY=:0 and
    // WAYLAND_DISPLAY=wayland-0 the text names both, joined by a comma.
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    std::string named;
    if (x && *x) named += std::string("DISPLAY=") + x;
    if (wayland && *wayland) named += std::string(named.empty() ? "" : ", ") + "WAYLAND_DISPLAY=" + wayland;
    if (named.empty()) return "no display (DISPLAY or WAYLAND_DISPLAY is not set)";
    return "the display cannot be reached (" + named + "; is the X server or compositor running?)";
}

// The listed keys get fixed names, so both Enter keys arrive as "Return"; the rest take SDL's own
// name, which is empty for a key SDL cannot name.
std::string KeyName(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return "Escape";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "Return";
        case SDLK_SPACE: return "Space";
        case SDLK_BACKSPACE: return "Backspace";
        case SDLK_TAB: return "Tab";
        case SDLK_UP: return "Up";
        case SDLK_DOWN: return "Down";
        case SDLK_LEFT: return "Left";
        case SDLK_RIGHT: return "Right";
        case SDLK_DELETE: return "Delete";
        case SDLK_HOME: return "Home";
        case SDLK_END: return "End";
        case SDLK_F1: return "F1";
        default: break;
    }
    const char* name = SDL_GetKeyName(key);
    return name ? name : "";
}

// A key with the modifiers held: "Shift+Left", "Ctrl+V" (the Command key counts as Ctrl).
std::string KeyWithModifiers(const SDL_Keysym& key) {
    // An unnamed key stays empty even with modifiers held, so no bare "Ctrl+" is made. Shift is
    // put in front last, so both together give "Shift+Ctrl+V", never the other order.
    std::string name = KeyName(key.sym);
    if (name.empty()) return name;
    if (key.mod & (KMOD_CTRL | KMOD_GUI)) name = "Ctrl+" + name;
    if (key.mod & KMOD_SHIFT) name = "Shift+" + name;
    return name;
}

}  // namespace

// Holds the SDL and Cairo handles as plain pointers and has no destructor of its own: ~Window and
// the constructor's failure paths release them.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;   // the window's own pixels (SDL keeps it)
    int screenWidth, screenHeight;    // the frame's size
    int outWidth = 0, outHeight = 0;  // the window's size in pixels
    // The frame at the window's size, when the sizes differ: drawn straight into the window's
    // surface when its pixels are Cairo's, else into a picture of our own and converted.
    std::shared_ptr<render::Image> scaled;
    cairo_surface_t* direct = nullptr;  // the window's surface as Cairo sees it
    cairo_t* scaler = nullptr;          // draws into `direct` or `scaled`
    cairo_pattern_t* source = nullptr;  // the frame, scaled to the window
    // The frame `source` was made from, compared by address to tell when the pattern must be made
    // anew.
    const void* sourceFrame = nullptr;
    bool pictureValid = false;  // the window's pixels show the frame last presented
    // Together with shownFrame this tells whether a frame is new. The starting value does not
    // matter for the first frame, because shownFrame is null and pictureValid is false.
    uint64_t shownVersion = ~0ull;
    const void* shownFrame = nullptr;
    int pressedButton = -1;                     // the button a press began with (0 left, 1 right), -1 none
    int reportedWidth = 0, reportedHeight = 0;  // the pixel size `resize` was last told
    int mouseX = 0, mouseY = 0;                 // where the pointer was last seen (the wheel turns there)
    bool needsRedraw = true;
    SDL_Rect textRect{0, 0, 0, 0};  // where the input method's window goes, set last
    Stats stats;

    // Takes the window's surface at its current pixel size; false when there is none.
    bool FitOutput() {
        // SDL replaces this surface when the window is resized, so the pointer must be fetched
        // again before each use and not kept across event handling.
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (!s) return false;
        if (s != surface || s->w != outWidth || s->h != outHeight) {
            // `direct` points into the old surface's pixels and `scaled` has the old size, so both
            // must go before the new surface is used.
            DropScaler();
            surface = s;
            outWidth = s->w, outHeight = s->h;
            pictureValid = false;  // everything comes over again
            needsRedraw = true;
        }
        return true;
    }

    // Can be called at any time, also with nothing made yet; Upload makes the objects again when
    // it next has to scale.
    void DropScaler() {
        if (source) cairo_pattern_destroy(source);
        if (scaler) cairo_destroy(scaler);
        if (direct) cairo_surface_destroy(direct);
        source = nullptr, scaler = nullptr, direct = nullptr, sourceFrame = nullptr;
        scaled.reset();
    }

    bool SameLayout() const {
        // Both formats are 32 bits a pixel with the colours in the same places; SDL's RGB888
        // leaves the top byte unused, as Cairo's RGB24 does. That is what allows the plain memcpy
        // and drawing straight into the surface.
        uint32_t f = surface->format->format;
        return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
    }

    // A point of the window (in its own units, which are not pixels on HiDPI screens) on the screen.
    void ToScreen(int x, int y, float& sx, float& sy) const {
        // The size is asked for in window units to match the event's position. With a 1920 wide
        // frame in a window 960 units wide, x = 480 becomes 960, whatever the pixel density.
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        sx = w > 0 ? float(x) * float(screenWidth) / float(w) : float(x);
        sy = h > 0 ? float(y) * float(screenHeight) / float(h) : float(y);
    }

    // Copies a rectangle of a picture at the window's size into the window's surface.
    void Blit(const render::Image& from, const SDL_Rect& r) {
        // The rectangle has the same position in both pictures and must lie inside both, since the
        // memcpy branch does no clipping.
        if (SameLayout()) {
            // Cairo's ARGB32 is this layout; the frame is opaque.
            SDL_LockSurface(surface);
            // Copied row by row because the two pictures may have different strides; the factor 4
            // is the bytes of one pixel.
            auto* dst = static_cast<uint8_t*>(surface->pixels);
            for (int y = r.y; y < r.y + r.h; ++y)
                std::memcpy(dst + size_t(y) * surface->pitch + size_t(r.x) * 4,
                            from.data() + size_t(y) * from.stride() + size_t(r.x) * 4, size_t(r.w) * 4);
            SDL_UnlockSurface(surface);
        } else {
            // Wraps the picture's memory without copying it, so that SDL can convert to the
            // window's format; `from` must outlive the blit.
            SDL_Surface* src =
                SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(from.data()), from.width(), from.height(), 32,
                                                   from.stride(), SDL_PIXELFORMAT_ARGB8888);
            if (!src) return;
            // A surface with an alpha channel is blended by default; this makes the blit a plain
            // copy.
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
            // SDL writes the clipped result into the destination rectangle, so it gets a copy of
            // the const `r`.
            SDL_Rect d = r;
            SDL_BlitSurface(src, &r, surface, &d);
            SDL_FreeSurface(src);
        }
        stats.pixelsUploaded += uint64_t(r.w) * r.h;
    }

    // Brings a rectangle of the frame to the window; returns the window rectangle it changed.
    SDL_Rect Upload(const render::Image& frame, const render::PixelRect& r) {
        if (frame.width() == outWidth && frame.height() == outHeight) {
            SDL_Rect area{r.x, r.y, r.width, r.height};
            Blit(frame, area);
            return area;
        }
        // Scaled: every window pixel whose filter reaches into the rectangle is redone.
        double kx = double(outWidth) / frame.width(), ky = double(outHeight) / frame.height();
        // The margin covers the reach of the bilinear filter plus rounding. For a 1000 wide frame
        // in a 500 pixel window kx is 0.5 and mx is 2, so a change from x = 100 to 150 redoes
        // window pixels 48 to 77. Without it, stale seams would remain around changed rectangles.
        int mx = int(std::ceil(kx)) + 1, my = int(std::ceil(ky)) + 1;
        int x0 = std::max(0, int(std::floor(r.x * kx)) - mx), y0 = std::max(0, int(std::floor(r.y * ky)) - my);
        int x1 = std::min(outWidth, int(std::ceil(r.right() * kx)) + mx);
        int y1 = std::min(outHeight, int(std::ceil(r.bottom() * ky)) + my);
        // Nothing of the rectangle falls inside the window; Present drops such empty results.
        if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
        if (!scaler) {
            // `direct` keeps the raw pixel pointer between calls, which is valid only for a
            // surface that need not be locked to be accessed.
            if (SameLayout() && !SDL_MUSTLOCK(surface)) {
                direct = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                             CAIRO_FORMAT_RGB24, outWidth, outHeight, surface->pitch);
                scaler = cairo_create(direct);
            } else {
                scaled = render::Image::Create(outWidth, outHeight);
                scaler = cairo_create(scaled->surface());
            }
            // Replaces the window's pixels instead of blending over what they showed before.
            cairo_set_operator(scaler, CAIRO_OPERATOR_SOURCE);
        }
        if (sourceFrame != &frame || !source) {
            if (source) cairo_pattern_destroy(source);
            source = cairo_pattern_create_for_surface(frame.surface());
            cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
            // Samples beyond the frame's edge repeat the border pixel, so the window's edges do
            // not fade towards transparent.
            cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
            sourceFrame = &frame;
        }
        cairo_matrix_t toFrame;
        // Cairo's pattern matrix maps from the drawing to the pattern, hence the inverse scale: at
        // kx = 0.5, window pixel 50 reads frame position 100.
        cairo_matrix_init_scale(&toFrame, 1 / kx, 1 / ky);
        cairo_pattern_set_matrix(source, &toFrame);
        cairo_save(scaler);
        // The clip limits the paint to the changed area, while the pattern stays anchored at the
        // window's origin, so partial and whole repaints line up.
        cairo_rectangle(scaler, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(scaler);
        cairo_set_source(scaler, source);
        cairo_paint(scaler);
        cairo_restore(scaler);
        SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
        // When drawn directly the pixels are already in the window's surface, so they are just
        // counted here; Blit does its own counting.
        if (direct) {
            cairo_surface_flush(direct);
            stats.pixelsUploaded += uint64_t(area.w) * area.h;
        } else {
            cairo_surface_flush(scaled->surface());
            Blit(*scaled, area);
        }
        return area;
    }

    // Two separate questions are settled here: whether the surface needs new pixels (a new frame,
    // or a surface that was replaced) and whether the display needs the surface again
    // (needsRedraw). After a mere expose the frame is not uploaded again, but the whole surface is
    // sent.
    void Present(const render::Image& frame, const std::vector<render::PixelRect>* rects, uint64_t version) {
        if (!FitOutput()) return;
        bool fresh = &frame != shownFrame || version != shownVersion;
        if (!fresh && !needsRedraw) return;
        std::vector<SDL_Rect> changed;
        if (fresh || !pictureValid) {
            // The rectangles are taken as the step from the version just before. With version 7
            // shown, version 8 can use them; version 9 skips a step whose rectangles were not
            // seen, so the whole frame is uploaded. A replaced surface, another frame object or
            // null `rects` does the same.
            bool whole = !pictureValid || !rects || &frame != shownFrame || version != shownVersion + 1;
            // Keeps the pointer and text input mapping in step with the frame now shown, whose
            // size may have changed after a resize.
            screenWidth = frame.width(), screenHeight = frame.height();
            if (whole) {
                changed.push_back(Upload(frame, {0, 0, frame.width(), frame.height()}));
            } else {
                for (const render::PixelRect& r : *rects) changed.push_back(Upload(frame, r));
            }
            shownFrame = &frame;
            shownVersion = version;
            pictureValid = true;
        }
        // Only the changed rectangles go to the display, unless it lost what it showed.
        if (needsRedraw) changed = {SDL_Rect{0, 0, outWidth, outHeight}};
        // Upload returns an empty rectangle for a change outside the window. If nothing is left,
        // SDL is not called, but the present still counts.
        std::erase_if(changed, [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; });
        if (!changed.empty()) SDL_UpdateWindowSurfaceRects(window, changed.data(), int(changed.size()));
        needsRedraw = false;
        ++stats.presents;
    }
};

// A constructor that throws does not run the destructor, so each failure after SDL_InitSubSystem
// has to undo its own steps.
Window::Window(int screenWidth, int screenHeight, const std::string& title, float scale)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.screenWidth = std::max(1, screenWidth);
    m.screenHeight = std::max(1, screenHeight);
    // SDL also reports touches as mouse events, so Poll's mouse cases handle them too.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // The frame comes ready-made: it goes into the window's own surface, and only its changed
    // rectangles to the display, without loading a GL driver.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error("cannot open a window: " + NoDisplayReason() + " (" + SDL_GetError() + ")");
    // SDL falls back to drivers that show nothing; only take one when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    // Naming one of these drivers in SDL_VIDEODRIVER is accepted, which lets a run go without a
    // real display.
    if ((name == "offscreen" || name == "dummy" || name == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot open a window: " + NoDisplayReason());
    }
    // A scale of zero or less means fit: at most full size and at most 90% of the usable display.
    // A 1920x1080 screen on a usable 1600x900 gives 0.75, a window of 1440x810. If the display's
    // bounds cannot be read, the screen's own size stands in and the scale is 0.9.
    if (scale <= 0) {
        SDL_Rect usable{0, 0, m.screenWidth, m.screenHeight};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, m.screenWidth, m.screenHeight};
        scale = std::min({1.f, 0.9f * usable.w / m.screenWidth, 0.9f * usable.h / m.screenHeight});
    }
    int w = std::max(1, int(std::lround(m.screenWidth * scale)));
    int h = std::max(1, int(std::lround(m.screenHeight * scale)));
    m.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // FitOutput runs here so that the pixel size is known at once; on a HiDPI display it can be
    // larger than the w and h asked for, which are window units.
    if (!m.window || !m.FitOutput()) {
        // Copied before the clean-up, whose SDL calls could replace the error text.
        std::string error = SDL_GetError();
        if (m.window) SDL_DestroyWindow(m.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot open a window: " + error);
    }
    // The opening size counts as already reported, so the first Poll does not call `resize` for
    // it.
    m.reportedWidth = m.outWidth, m.reportedHeight = m.outHeight;
    SDL_StartTextInput();
}

// The Cairo objects go first, because `direct` may point into the pixels of the surface that is
// freed with the window. The quit balances the constructor's SDL_InitSubSystem.
Window::~Window() {
    Impl& m = *impl_;
    SDL_StopTextInput();
    m.DropScaler();
    SDL_DestroyWindow(m.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::windowWidth() const { return impl_->outWidth; }

int Window::windowHeight() const { return impl_->outHeight; }

// Empties SDL's queue and returns false once a quit or close was seen; events queued behind it are
// still delivered. A handler that is not set is skipped.
bool Window::Poll(const WindowInput& input) {
    Impl& m = *impl_;
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    m.needsRedraw = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                m.mouseX = e.button.x;
                m.mouseY = e.button.y;
                // One press is followed at a time: with the left button held, a right press and
                // its release are ignored, so handlers see a single Down and its matching Up.
                if (m.pressedButton < 0 && input.pointer &&
                    (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)) {
                    m.pressedButton = e.button.button == SDL_BUTTON_LEFT ? 0 : 1;
                    float x, y;
                    m.ToScreen(e.button.x, e.button.y, x, y);
                    input.pointer(PointerPhase::Down, x, y, true, m.pressedButton);
                }
                break;
            case SDL_MOUSEWHEEL:
                if (input.wheel) {
                    float x, y;
                    // The position of the last mouse event is used, mapped to the frame like the
                    // others.
                    m.ToScreen(m.mouseX, m.mouseY, x, y);
                    float dx = static_cast<float>(e.wheel.x), dy = static_cast<float>(e.wheel.y);
                    // Undoes the reversed direction some systems report, so the handler gets the
                    // same signs either way.
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
                    input.wheel(x, y, dx, dy);
                }
                break;
            case SDL_MOUSEMOTION:
                m.mouseX = e.motion.x;
                m.mouseY = e.motion.y;
                if (input.pointer) {
                    float x, y;
                    m.ToScreen(e.motion.x, e.motion.y, x, y);
                    // Moves are sent without a press too, with the pressed flag false and button 0
                    // in place of -1.
                    input.pointer(PointerPhase::Move, x, y, m.pressedButton >= 0, std::max(0, m.pressedButton));
                }
                break;
            case SDL_MOUSEBUTTONUP:
                m.mouseX = e.button.x;
                m.mouseY = e.button.y;
                if (m.pressedButton >= 0 && input.pointer &&
                    (e.button.button == SDL_BUTTON_LEFT    ? 0
                     : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                           : -1) == m.pressedButton) {
                    int button = m.pressedButton;
                    // Cleared before the handler runs, hence the local copy of the button; from
                    // here a new press is accepted.
                    m.pressedButton = -1;
                    float x, y;
                    m.ToScreen(e.button.x, e.button.y, x, y);
                    input.pointer(PointerPhase::Up, x, y, false, button);
                }
                break;
            case SDL_KEYDOWN:
                // A held key repeats, and a key without a name is passed on as an empty string.
                if (input.key) input.key(KeyWithModifiers(e.key.keysym));
                break;
            case SDL_TEXTINPUT:
                if (input.text) input.text(e.text.text);
                break;
            case SDL_TEXTEDITING:
                if (input.editing) input.editing(e.edit.text, e.edit.start);
                break;
            default: break;
        }
    }
    // The screen follows the window's pixel size once it differs from the size the window
    // opened at (a resize, or another display density).
    if (open && m.FitOutput() && (m.outWidth != m.reportedWidth || m.outHeight != m.reportedHeight)) {
        // Checked after the queue is empty, so several size events in one call give one report
        // with the final size. The size is recorded even when no handler is set.
        m.reportedWidth = m.outWidth, m.reportedHeight = m.outHeight;
        if (input.resize) input.resize(m.outWidth, m.outHeight);
    }
    return open;
}

std::string Window::ClipboardText() const {
    // SDL hands over a copy that the caller must free with SDL_free, which also accepts null.
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void Window::SetClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// The reverse of ToScreen: from frame positions to window units. With a 1920 wide frame in a 960
// unit window, x = 100 becomes 50. Width and height are kept at 1 or more, so a thin caret does
// not vanish.
void Window::SetTextInputRect(float x, float y, float width, float height) {
    Impl& m = *impl_;
    int w = 0, h = 0;
    SDL_GetWindowSize(m.window, &w, &h);
    float kx = m.screenWidth > 0 ? float(w) / float(m.screenWidth) : 1,
          ky = m.screenHeight > 0 ? float(h) / float(m.screenHeight) : 1;
    SDL_Rect r{int(std::lround(x * kx)), int(std::lround(y * ky)), std::max(1, int(std::lround(width * kx))),
               std::max(1, int(std::lround(height * ky)))};
    // Unchanged rectangles are not sent again, so calling this each frame is cheap.
    if (r.x == m.textRect.x && r.y == m.textRect.y && r.w == m.textRect.w && r.h == m.textRect.h) return;
    m.textRect = r;
    SDL_SetTextInputRect(&r);
}

Window::Area Window::textInputRect() const {
    const SDL_Rect& r = impl_->textRect;
    return {r.x, r.y, r.w, r.h};
}

// Works in window units, while `resize` reports pixels; a change in pixel size is reported by a
// later Poll.
void Window::RequestSize(int width, int height) {
    SDL_SetWindowSize(impl_->window, std::max(1, width), std::max(1, height));
}

void Window::Present(const render::FrameBuffer& fb) { impl_->Present(fb.image(), &fb.repaint().rects, fb.version()); }

const Window::Stats& Window::stats() const { return impl_->stats; }

// Reads the window's surface, not the display, so it gives what Present last put there, at the
// window's size. After a resize the surface is new and lacks the frame until the next Present.
// Returns null when there is no surface or the conversion fails.
std::shared_ptr<render::Image> Window::ReadBack() {
    Impl& m = *impl_;
    if (!m.FitOutput()) return nullptr;
    int w = m.outWidth, h = m.outHeight;
    auto image = render::Image::Create(w, h);
    // `to` borrows the image's memory, so freeing it leaves the converted pixels in `image`.
    SDL_Surface* to =
        SDL_CreateRGBSurfaceWithFormatFrom(image->data(), w, h, 32, image->stride(), SDL_PIXELFORMAT_ARGB8888);
    if (!to) return nullptr;
    SDL_SetSurfaceBlendMode(m.surface, SDL_BLENDMODE_NONE);
    int rc = SDL_BlitSurface(m.surface, nullptr, to, nullptr);
    SDL_FreeSurface(to);
    if (rc != 0) return nullptr;
    // The window is opaque.
    uint8_t* base = image->data();
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<uint32_t*>(base + size_t(y) * image->stride());
        for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
    }
    image->MarkChanged();
    return image;
}

}  // namespace vandra::app
