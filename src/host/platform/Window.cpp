#include "host/platform/Window.h"

#include <SDL2/SDL.h>
#ifndef __EMSCRIPTEN__
#include <epoxy/egl.h>
#include <epoxy/glx.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/platform/Gamepads.h"
#include "host/platform/IconArt.h"

namespace host::platform {
namespace {

// OpenGL 3.3 core on the desktop; in the browser OpenGL ES 3.0, which is WebGL2.
#ifdef __EMSCRIPTEN__
constexpr int kGlProfile = SDL_GL_CONTEXT_PROFILE_ES;
constexpr int kGlMajor = 3;
constexpr int kGlMinor = 0;
#else
constexpr int kGlProfile = SDL_GL_CONTEXT_PROFILE_CORE;
constexpr int kGlMajor = 3;
constexpr int kGlMinor = 3;
#endif
constexpr int kDepthBits = 24;
constexpr int kSamples = 4;

// True only when the environment names the off-screen driver explicitly; an unset variable counts
// as no.
bool offscreenAskedFor() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "offscreen") == 0;
}

/// The displays plugged in, as SDL sees them.
std::vector<DisplayArea> displays() {
    std::vector<DisplayArea> out;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i)
        if (SDL_Rect bounds; SDL_GetDisplayBounds(i, &bounds) == 0)
            out.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
    return out;
}

/// The game's own icon on the window's title bar and in the task switcher.
void setIcon(SDL_Window* window) {
    std::vector<uint8_t> pixels = IconArt::pixels(IconArt::kWindowSize);
    const int side = IconArt::kWindowSize;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), side, side, 32, side * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

/// The size of the current GL surface in pixels, asked of EGL or, in an X11 window, of GLX; false
/// when neither can tell (and in the browser, whose canvas has the size SDL gives).
bool surfaceSize([[maybe_unused]] vec2& size) {
#ifdef __EMSCRIPTEN__
    return false;
#else
    if (epoxy_has_egl()) {
        const EGLDisplay display = eglGetCurrentDisplay();
        const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        EGLint w = 0, h = 0;
        if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
            eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
            eglQuerySurface(display, surface, EGL_HEIGHT, &h)) {
            size = vec2(w, h);
            return true;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return false;
    unsigned w = 0, h = 0;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &w);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &h);
    size = vec2(w, h);
    return w > 0 && h > 0;
#endif
}

}  // namespace

bool Window::liesOnDisplay(const WindowPlace& place, const std::vector<DisplayArea>& displays) {
    if (place.width <= 0 || place.height <= 0) return false;
    return std::any_of(displays.begin(), displays.end(), [&](const DisplayArea& d) {
        // In 64 bits: a place read from a file may hold any int.
        return place.x >= d.x && place.y >= d.y && int64_t{place.x} + place.width <= int64_t{d.x} + d.width &&
               int64_t{place.y} + place.height <= int64_t{d.y} + d.height;
    });
}

bool Window::offscreen() const {
    return offscreenAskedFor();
}

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error, bool& noDisplay) {
    noDisplay = false;
    // A game in a window leaves the desktop's compositor on (SDL would ask X11 to switch it off).
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // On Wayland the desktop matches a window to its desktop entry by this name (X11 by the
    // program's name, which the entry gives as StartupWMClass).
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", PLATEHOUSE_APP_ID, 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        noDisplay = true;
        return nullptr;
    }
    // SDL falls back to its off-screen driver when no display answers: that is no display for a
    // player, unless off-screen drawing was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0 && !offscreenAskedFor()) {
        error = "no display answered";
        noDisplay = true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    vec2 size = options.size;
    // A page's canvas is as large as the page asks (a resizable window fills the browser's).
#ifndef __EMSCRIPTEN__
    SDL_Rect usable;
    if (!offscreenAskedFor() && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        const float fit = std::min(1.0f, kDisplayFill * usable.h / size.y);
        size *= fit;
    }
#endif
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kGlProfile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinor);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, kDepthBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int pw = static_cast<int>(size.x), ph = static_cast<int>(size.y);
    int px = SDL_WINDOWPOS_CENTERED, py = SDL_WINDOWPOS_CENTERED;
    const bool onDisplay = options.place && liesOnDisplay(*options.place, displays());
    w->placeRefused_ = options.place && !onDisplay;
    const bool placed = onDisplay && !offscreenAskedFor();
    if (placed) {
        px = options.place->x;
        py = options.place->y;
        pw = options.place->width;
        ph = options.place->height;
    }
    // Smooth edges when a display driver offers them (off-screen frames are for tests and
    // measurements, drawn in software, where four samples a pixel would cost four times).
    const bool smooth = !offscreenAskedFor();
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, smooth ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, smooth ? kSamples : 0);
    w->window_ = SDL_CreateWindow(options.title.c_str(), px, py, pw, ph, flags);
    if (!w->window_) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        w->window_ = SDL_CreateWindow(options.title.c_str(), px, py, pw, ph, flags);
    }
    // A place the display would not take after all opens the default window.
    if (!w->window_ && placed) {
        w->placeRefused_ = true;
        w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      static_cast<int>(size.x), static_cast<int>(size.y), flags);
    }
    if (!w->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    setIcon(w->window_);
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    w->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!w->vsync_) SDL_GL_SetSwapInterval(0);
    w->refreshSize();
    if (placed && options.place->fullscreen) w->toggleFullscreen();
    return w;
}

Window::Window() : gamepads_(std::make_unique<Gamepads>()) {}

Window::~Window() {
    gamepads_.reset();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::refreshSize() {
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &pw, &ph);
    SDL_GetWindowSize(window_, &ww, &wh);
    // SDL's two sizes may both be wrong, but not their ratio: the display's pixels per point.
    if (pw > 0 && ph > 0 && ww > 0 && wh > 0) pixelsPerPoint_ = vec2(pw, ph) / vec2(ww, wh);
    if (!surfaceSize(size_)) size_ = vec2(pw, ph);
}

vec2 Window::fromPoints(vec2 points) const {
    return vec2(points.x * pixelsPerPoint_.x, size_.y - points.y * pixelsPerPoint_.y);
}

bool Window::poll(WindowEvent& e) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                e = {WindowEvent::Kind::Quit};
                return true;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    e = {WindowEvent::Kind::FocusLost};
                    return true;
                }
                if (ev.window.event == SDL_WINDOWEVENT_RESIZED) refreshSize();
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    refreshSize();
                    e = {WindowEvent::Kind::Resized};
                    return true;
                }
                break;
            case SDL_KEYDOWN:
                if (ev.key.repeat) break;
                if (ev.key.keysym.sym == SDLK_ESCAPE) {
                    e = {WindowEvent::Kind::Pause};
                    return true;
                }
                if (ev.key.keysym.sym == SDLK_F11) {
                    e = {WindowEvent::Kind::Fullscreen};
                    return true;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // A touch also arrives as its finger; its copy as a mouse is dropped.
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                e = {ev.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::PointerDown
                                                    : WindowEvent::Kind::PointerUp,
                     0, fromPoints(vec2(ev.button.x, ev.button.y))};
                return true;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                e = {WindowEvent::Kind::PointerMove, 0, fromPoints(vec2(ev.motion.x, ev.motion.y))};
                return true;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONDOWN:
                if (gamepads_->take(ev, e)) return true;
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const WindowEvent::Kind kind = ev.type == SDL_FINGERDOWN ? WindowEvent::Kind::PointerDown
                                               : ev.type == SDL_FINGERUP ? WindowEvent::Kind::PointerUp
                                                                         : WindowEvent::Kind::PointerMove;
                // Fingers come as shares of the window's size in points, as SDL has it.
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window_, &ww, &wh);
                e = {kind, static_cast<int>(ev.tfinger.fingerId) + 1,
                     fromPoints(vec2(ev.tfinger.x * ww, ev.tfinger.y * wh))};
                return true;
            }
            default:
                break;
        }
    }
    return false;
}

// Opposite keys cancel to 0. A diagonal gives (1, 1), which is longer than 1, as the result is not
// normalised. SDL refreshes this key state while events are pumped, so it is as recent as the last
// `poll`.
vec2 Window::keyAxes() const {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    auto held = [keys](SDL_Scancode a, SDL_Scancode b) { return keys[a] || keys[b] ? 1.0f : 0.0f; };
    return {held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) - held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT),
            held(SDL_SCANCODE_W, SDL_SCANCODE_UP) - held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN)};
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

void Window::toggleFullscreen() {
    if (!fullscreen_) windowed_ = place();
    fullscreen_ = !fullscreen_;
    // With a window manager the new size is in place when this returns; without one the window
    // keeps its own, whatever SDL says.
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    refreshSize();
}

WindowPlace Window::place() const {
    if (fullscreen_) return {windowed_.x, windowed_.y, windowed_.width, windowed_.height, true};
    WindowPlace p;
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.width, &p.height);
    // SDL tells where the inside is; a window manager places a new window by its frame, so a
    // window reopened at its inside's place would creep down by its title bar at every start.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
        p.x -= left;
        p.y -= top;
    }
    return p;
}

void Window::pushPointer(WindowEvent::Kind kind, vec2 position) {
    SDL_Event ev{};
    const int x = static_cast<int>(position.x / pixelsPerPoint_.x);
    const int y = static_cast<int>((size_.y - position.y) / pixelsPerPoint_.y);
    if (kind == WindowEvent::Kind::PointerMove) {
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = x;
        ev.motion.y = y;
    } else {
        ev.type = kind == WindowEvent::Kind::PointerDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = x;
        ev.button.y = y;
    }
    SDL_PushEvent(&ev);
}

}  // namespace host::platform
