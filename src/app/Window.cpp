#include "app/Window.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace app {
namespace {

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
        case SDLK_F1: return "F1";
        default: break;
    }
    const char* name = SDL_GetKeyName(key);
    return name ? name : "";
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int screenWidth, screenHeight;  // the frame's size
    int outWidth = 0, outHeight = 0;  // the window's size in pixels (the texture's)
    bool software = false;          // the renderer keeps the window's pixels between presents
    std::shared_ptr<render::Image> scaled;  // the frame at the window's size, when they differ
    uint64_t shownVersion = ~0ull;
    const void* shownFrame = nullptr;
    bool mouseDown = false;
    bool needsRedraw = true;
    Stats stats;

    // Makes the texture (and scaled picture) fit the window's pixel size; false on failure.
    bool FitOutput() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        w = std::max(1, w), h = std::max(1, h);
        if (texture && w == outWidth && h == outHeight) return true;
        if (texture) SDL_DestroyTexture(texture);
        outWidth = w, outHeight = h;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        scaled.reset();
        shownFrame = nullptr;  // everything comes over again
        needsRedraw = true;
        return texture != nullptr;
    }

    // A point of the window (in its own units, which are not pixels on HiDPI screens) on the screen.
    void ToScreen(int x, int y, float& sx, float& sy) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        sx = w > 0 ? float(x) * float(screenWidth) / float(w) : float(x);
        sy = h > 0 ? float(y) * float(screenHeight) / float(h) : float(y);
    }

    // Brings a rectangle of the frame into the texture; returns the window rectangle it changed.
    SDL_Rect Upload(const render::Image& frame, const render::PixelRect& r) {
        if (frame.width() == outWidth && frame.height() == outHeight) {
            SDL_Rect area{r.x, r.y, r.width, r.height};
            SDL_UpdateTexture(texture, &area, frame.data() + size_t(r.y) * frame.stride() + size_t(r.x) * 4,
                              frame.stride());
            stats.pixelsUploaded += uint64_t(r.width) * r.height;
            return area;
        }
        // Scaled: every window pixel whose filter reaches into the rectangle is redone.
        double kx = double(outWidth) / frame.width(), ky = double(outHeight) / frame.height();
        int mx = int(std::ceil(kx)) + 1, my = int(std::ceil(ky)) + 1;
        int x0 = std::max(0, int(std::floor(r.x * kx)) - mx), y0 = std::max(0, int(std::floor(r.y * ky)) - my);
        int x1 = std::min(outWidth, int(std::ceil(r.right() * kx)) + mx);
        int y1 = std::min(outHeight, int(std::ceil(r.bottom() * ky)) + my);
        if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
        if (!scaled || scaled->width() != outWidth || scaled->height() != outHeight)
            scaled = render::Image::Create(outWidth, outHeight);
        cairo_t* cr = cairo_create(scaled->surface());
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        cairo_scale(cr, kx, ky);
        cairo_set_source_surface(cr, frame.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(scaled->surface());
        SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
        SDL_UpdateTexture(texture, &area, scaled->data() + size_t(y0) * scaled->stride() + size_t(x0) * 4,
                          scaled->stride());
        stats.pixelsUploaded += uint64_t(area.w) * area.h;
        return area;
    }

    // Shows the texture: only `changed` when the window kept the rest, else all of it.
    void Show(const std::vector<SDL_Rect>& changed) {
        if (needsRedraw || !software) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        } else {
            for (const SDL_Rect& r : changed)
                if (r.w > 0 && r.h > 0) SDL_RenderCopy(renderer, texture, &r, &r);
        }
        SDL_RenderPresent(renderer);
        needsRedraw = false;
        ++stats.presents;
    }

    void Present(const render::Image& frame, const std::vector<render::PixelRect>* rects, uint64_t version) {
        if (!FitOutput()) return;
        bool fresh = &frame != shownFrame || version != shownVersion;
        if (!fresh && !needsRedraw) return;
        std::vector<SDL_Rect> changed;
        if (fresh) {
            bool whole = !rects || &frame != shownFrame || version != shownVersion + 1 || needsRedraw;
            screenWidth = frame.width(), screenHeight = frame.height();
            if (whole) {
                changed.push_back(Upload(frame, {0, 0, frame.width(), frame.height()}));
            } else {
                for (const render::PixelRect& r : *rects) changed.push_back(Upload(frame, r));
            }
            shownFrame = &frame;
            shownVersion = version;
        }
        Show(changed);
    }
};

Window::Window(int screenWidth, int screenHeight, const std::string& title, float scale)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.screenWidth = std::max(1, screenWidth);
    m.screenHeight = std::max(1, screenHeight);
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // The frame comes ready-made; SDL's own software renderer shows it without loading a GL
    // driver (SDL_RENDER_DRIVER in the environment still picks another).
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    // SDL falls back to drivers that show nothing; only take one when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy" || name == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot open a window: no display (DISPLAY or WAYLAND_DISPLAY is not set)");
    }
    if (scale <= 0) {
        SDL_Rect usable{0, 0, m.screenWidth, m.screenHeight};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, m.screenWidth, m.screenHeight};
        scale = std::min({1.f, 0.9f * usable.w / m.screenWidth, 0.9f * usable.h / m.screenHeight});
    }
    int w = std::max(1, int(std::lround(m.screenWidth * scale)));
    int h = std::max(1, int(std::lround(m.screenHeight * scale)));
    m.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (m.window) m.renderer = SDL_CreateRenderer(m.window, -1, 0);
    if (m.renderer) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(m.renderer, &info) == 0) m.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        m.FitOutput();
    }
    if (!m.texture) {
        std::string error = SDL_GetError();
        if (m.renderer) SDL_DestroyRenderer(m.renderer);
        if (m.window) SDL_DestroyWindow(m.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot open a window: " + error);
    }
    SDL_StartTextInput();
}

Window::~Window() {
    Impl& m = *impl_;
    SDL_StopTextInput();
    SDL_DestroyTexture(m.texture);
    SDL_DestroyRenderer(m.renderer);
    SDL_DestroyWindow(m.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::windowWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
    return w;
}

int Window::windowHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
    return h;
}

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
                if (e.button.button == SDL_BUTTON_LEFT && input.pointer) {
                    m.mouseDown = true;
                    float x, y;
                    m.ToScreen(e.button.x, e.button.y, x, y);
                    input.pointer(PointerPhase::Down, x, y, true);
                }
                break;
            case SDL_MOUSEMOTION:
                if (input.pointer) {
                    float x, y;
                    m.ToScreen(e.motion.x, e.motion.y, x, y);
                    input.pointer(PointerPhase::Move, x, y, m.mouseDown);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && m.mouseDown && input.pointer) {
                    m.mouseDown = false;
                    float x, y;
                    m.ToScreen(e.button.x, e.button.y, x, y);
                    input.pointer(PointerPhase::Up, x, y, false);
                }
                break;
            case SDL_KEYDOWN:
                if (input.key) input.key(KeyName(e.key.keysym.sym));
                break;
            case SDL_TEXTINPUT:
                if (input.text) input.text(e.text.text);
                break;
            default: break;
        }
    }
    return open;
}

void Window::Present(const render::FrameBuffer& fb) { impl_->Present(fb.image(), &fb.repaint().rects, fb.version()); }

void Window::Present(const render::Image& frame) { impl_->Present(frame, nullptr, frame.version()); }

const Window::Stats& Window::stats() const { return impl_->stats; }

std::shared_ptr<render::Image> Window::ReadBack() {
    Impl& m = *impl_;
    // The back buffer is undefined after a present: draw the current picture again first.
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    int w = windowWidth(), h = windowHeight();
    auto image = render::Image::Create(w, h);
    SDL_Rect all{0, 0, w, h};
    int rc = SDL_RenderReadPixels(m.renderer, &all, SDL_PIXELFORMAT_ARGB8888, image->data(), image->stride());
    SDL_RenderPresent(m.renderer);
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

}  // namespace app
