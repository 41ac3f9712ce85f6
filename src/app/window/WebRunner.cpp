#include "app/window/WebRunner.h"

#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/GameTypes.h"
#include "app/run/StateDump.h"
#include "app/window/Settings.h"
#include "core/SaveManager.h"

namespace app {
namespace {

/// The one run of the page, for the page's script.
WebRunner* running = nullptr;

}  // namespace

int WebRunner::run(host::Host& host, Runner& runner, const Options& options, std::ostream&) {
    host_ = &host;
    runner_ = &runner;
    options_ = &options;
    kept_ = {host.options().savePath, Settings::pathBeside(host.options().savePath)};
    page_ = std::make_unique<host::web::BrowserPage>([this] { hidden(); });
    running = this;
    start(host, runner, options);
    // Zero frames a second: the browser's animation frame paces the game, as vsync does on the
    // desktop. Never returns.
    emscripten_set_main_loop_arg(&WebRunner::animationFrame, this, 0, true);
    return 0;
}

void WebRunner::animationFrame(void* self) {
    auto& r = *static_cast<WebRunner*>(self);
    if (r.playFrame(*r.host_, *r.runner_, *r.options_)) {
        r.page_->keepChanged(r.kept_);
        return;
    }
    emscripten_cancel_main_loop();
    r.finish(*r.host_, *r.runner_, *r.options_);
    running = nullptr;
    if (r.newGameRequested()) {
        // The game is saved and no frame touches its save again: as on the desktop it is put
        // aside whole, and the page starts afresh on an empty save.
        std::error_code error;
        const std::string& save = r.host_->options().savePath;
        if (App::putAside(save, App::kKeptAsideTag, error).empty())
            r.host_->log().error("cannot put the game aside for a new one (" + error.message() +
                                 "); it is kept in " + save + " as it was");
        EM_ASM({ Module.platehouseRestart(); });
        return;
    }
    host::web::BrowserPage::keep();
    EM_ASM({ Module.platehouseEnded(); });
}

void WebRunner::hidden() {
    if (running != this) return;
    handle({host::platform::WindowEvent::Kind::FocusLost}, *host_);
    if (SaveManager::instance) SaveManager::instance->SaveValues();
}

const std::string& WebRunner::state() {
    static std::string text;
    text = running ? StateDump::text(StateDump::capture(*running->host_, GameTypes())) : "null";
    return text;
}

const std::string& WebRunner::screen() {
    static std::string text;
    if (!running) return text = "null";
    const WebRunner& r = *running;
    const host::render::HudFrame& hud = r.hud();
    const float ratio = r.pixelsPerPoint();
    const float height = r.window().size().y;
    // A box of window pixels (y from the bottom, by its centre) in CSS pixels.
    const auto box = [&](host::vec2 center, host::vec2 size) {
        return nlohmann::json{{"x", (center.x - size.x / 2) / ratio},
                              {"y", (height - center.y - size.y / 2) / ratio},
                              {"width", size.x / ratio},
                              {"height", size.y / ratio}};
    };
    const auto tapArea = [&](host::vec2 size) { return glm::max(size, host::vec2(hud.leastTap)); };
    nlohmann::json buttons = nlohmann::json::array(), items = nlohmann::json::array();
    if (!r.paused())
        for (const host::render::HudButton& b : hud.buttons) {
            if (!b.button) continue;
            nlohmann::json j = box(b.center, tapArea(b.size));
            j["name"] = b.button->node().name();
            buttons.push_back(j);
        }
    const Overlay::View view = r.overlayView();
    for (const Overlay::Button& b : r.overlayButtons(*r.host_)) {
        nlohmann::json j = box(b.center, tapArea(b.size));
        j["name"] = Overlay::label(b.action, view);
        buttons.push_back(j);
    }
    for (const host::render::HudItem& item : hud.items) {
        nlohmann::json j = box(item.center, item.size);
        j["text"] = item.text;
        items.push_back(j);
    }
    return text = nlohmann::json{{"buttons", buttons}, {"items", items}}.dump();
}

}  // namespace app

/// What `window.platehouse.state()` reads.
extern "C" EMSCRIPTEN_KEEPALIVE const char* platehouse_state() {
    return app::WebRunner::state().c_str();
}

/// What `window.platehouse.screen()` reads.
extern "C" EMSCRIPTEN_KEEPALIVE const char* platehouse_screen() {
    return app::WebRunner::screen().c_str();
}
