#pragma once
// The browser's run: the same window, renderer, joystick, HUD and pause menu as the desktop's,
// with its frames driven by the browser's animation frames, its save kept in the browser's
// storage after every change and when the page is hidden, and the game paused while it is.
#include <memory>
#include <string>

#include "app/WindowRunner.h"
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
    /// The page was hidden: pause as on a lost focus, save and have the browser keep the save.
    void hidden();
};

}  // namespace app
