#pragma once
// The browser's run: the same window, renderer, joystick, HUD and pause menu as the desktop's,
// with its frames driven by the browser's animation frames, its save kept in the browser's
// storage after every change and when the page is hidden or left, the game paused while it is
// hidden, the HUD clear of a phone's notch, and no Quit in the menu (the page is left instead).
#include <memory>
#include <string>

#include "app/window/WindowRunner.h"
#include "host/web/BrowserPage.h"

namespace app {

class WebRunner : public WindowRunner {
public:
    /// Starts the frames and returns to the browser at once, never to the caller: the objects of
    /// the caller's frame live on for the frames (see emscripten_set_main_loop). The state dump
    /// is read through state() meanwhile.
    int run(host::Host& host, Runner& runner, const Options& options, std::ostream& err) override;

    /// The running game's state dump as JSON text (what --state-json prints), or "null" before
    /// the first frame or after the last.
    static const std::string& state();
    /// What the running game's screen holds, as JSON text in the page's CSS pixels (x from the
    /// left, y from the top, of each box's top-left corner): "buttons", what a tap finds (each
    /// with its tap area, the pause menu's while it shows), and "items", what the HUD draws; or
    /// "null" before the first frame or after the last.
    static const std::string& screen();

protected:
    host::render::SafeInsets safeInsets() const override { return host::web::BrowserPage::safeInsets(); }
    float pixelsPerPoint() const override { return host::web::BrowserPage::pixelsPerPoint(); }
    bool canQuit() const override { return false; }

private:
    /// What a frame needs, taken over by run().
    host::Host* host_ = nullptr;
    Runner* runner_ = nullptr;
    const Options* options_ = nullptr;
    std::unique_ptr<host::web::BrowserPage> page_;
    /// The files the browser keeps: the save and the settings beside it.
    std::vector<std::string> kept_;

    /// One animation frame of the browser.
    static void animationFrame(void* runner);
    /// The page was hidden or left: pause as on a lost focus and save (the page keeps the save
    /// then). Nothing once the run is over: its save is final, or already put aside for a new game.
    void hidden();
};

}  // namespace app
