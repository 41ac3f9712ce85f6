#include "app/WebRunner.h"

#include <emscripten/emscripten.h>

#include "app/App.h"
#include "app/GameTypes.h"
#include "app/Settings.h"
#include "app/StateDump.h"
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

}  // namespace app

/// What `window.platehouse.state()` reads.
extern "C" EMSCRIPTEN_KEEPALIVE const char* platehouse_state() {
    return app::WebRunner::state().c_str();
}
