#include "app/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vandra::app {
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
    int screenWidth, screenHeight;
    uint64_t shownVersion = ~0ull;
    const render::Image* shownImage = nullptr;
    bool mouseDown = false;
    bool needsRedraw = true;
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
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // Mouse positions come back in screen pixels through the logical size.
        SDL_RenderSetLogicalSize(m.renderer, m.screenWidth, m.screenHeight);
        m.texture = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, m.screenWidth,
                                      m.screenHeight);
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
                    input.pointer(PointerPhase::Down, float(e.button.x), float(e.button.y), true);
                }
                break;
            case SDL_MOUSEMOTION:
                if (input.pointer) input.pointer(PointerPhase::Move, float(e.motion.x), float(e.motion.y), m.mouseDown);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && m.mouseDown && input.pointer) {
                    m.mouseDown = false;
                    input.pointer(PointerPhase::Up, float(e.button.x), float(e.button.y), false);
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

void Window::Present(const render::Image& frame) {
    Impl& m = *impl_;
    bool fresh = &frame != m.shownImage || frame.version() != m.shownVersion;
    if (!fresh && !m.needsRedraw) return;
    if (fresh) {
        int w = std::min(frame.width(), m.screenWidth), h = std::min(frame.height(), m.screenHeight);
        SDL_Rect area{0, 0, w, h};
        // Cairo's ARGB32 is SDL's ARGB8888 (premultiplied over an opaque black background:
        // the frame buffer is opaque).
        SDL_UpdateTexture(m.texture, &area, frame.data(), frame.stride());
        m.shownImage = &frame;
        m.shownVersion = frame.version();
    }
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    SDL_RenderPresent(m.renderer);
    m.needsRedraw = false;
}

std::shared_ptr<render::Image> Window::ReadBack() {
    Impl& m = *impl_;
    // The back buffer is undefined after a present: draw the current picture again first.
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    int w = windowWidth(), h = windowHeight();
    auto image = render::Image::Create(w, h);
    // Read the whole output, not the logical viewport.
    SDL_RenderSetLogicalSize(m.renderer, 0, 0);
    SDL_RenderSetViewport(m.renderer, nullptr);
    SDL_Rect all{0, 0, w, h};
    int rc = SDL_RenderReadPixels(m.renderer, &all, SDL_PIXELFORMAT_ARGB8888, image->data(), image->stride());
    SDL_RenderSetLogicalSize(m.renderer, m.screenWidth, m.screenHeight);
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

}  // namespace vandra::app
