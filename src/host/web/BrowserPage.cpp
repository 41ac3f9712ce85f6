#include "host/web/BrowserPage.h"

#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <algorithm>

namespace host::web {
namespace {

/// The page whose game runs.
BrowserPage* current = nullptr;

/// A file's last change in milliseconds, or -1 when it is missing.
long long changeTime(const std::string& file) {
    struct stat s {};
    if (::stat(file.c_str(), &s) != 0) return -1;
    return static_cast<long long>(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000;
}

}  // namespace

BrowserPage::BrowserPage(std::function<void()> hidden) : hidden_(std::move(hidden)) {
    current = this;
}

BrowserPage::~BrowserPage() {
    if (current == this) current = nullptr;
}

void BrowserPage::pageHidden() {
    if (current) current->hidden_();
}

void BrowserPage::keepChanged(const std::vector<std::string>& files) {
    bool changed = false;
    for (const std::string& file : files) {
        const long long t = changeTime(file);
        auto it = std::find_if(seen_.begin(), seen_.end(), [&](const auto& s) { return s.first == file; });
        if (it == seen_.end()) {
            seen_.emplace_back(file, t);
        } else if (it->second != t) {
            it->second = t;
            changed = true;
        }
    }
    if (changed) keep();
}

void BrowserPage::keep() {
    EM_ASM({ Module.platehouseKeep(); });
}

render::SafeInsets BrowserPage::safeInsets() {
    // The page's script measures them (in CSS pixels) when the page changes size.
    const float ratio = pixelsPerPoint();
    const auto side = [ratio](int i) {
        return static_cast<float>(EM_ASM_DOUBLE({ return Module.platehouseSafeArea[$0]; }, i)) * ratio;
    };
    return {side(0), side(1), side(2), side(3)};
}

float BrowserPage::pixelsPerPoint() {
    return static_cast<float>(EM_ASM_DOUBLE({
        const c = Module.canvas;
        return c.clientWidth > 0 ? c.width / c.clientWidth : 1;
    }));
}

}  // namespace host::web

/// What the page's script calls when the page is hidden or left.
extern "C" EMSCRIPTEN_KEEPALIVE void platehouse_page_hidden() {
    host::web::BrowserPage::pageHidden();
}
