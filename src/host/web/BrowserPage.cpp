#include "host/web/BrowserPage.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>

namespace host::web {
namespace {

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* page) {
    if (e->hidden) (*static_cast<std::function<void()>*>(page))();
    return EM_FALSE;
}

/// A file's last change in milliseconds, or -1 when it is missing.
long long changeTime(const std::string& file) {
    struct stat s {};
    if (::stat(file.c_str(), &s) != 0) return -1;
    return static_cast<long long>(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000;
}

}  // namespace

BrowserPage::BrowserPage(std::function<void()> hidden) : hidden_(std::move(hidden)) {
    emscripten_set_visibilitychange_callback(&hidden_, EM_FALSE, onVisibility);
}

BrowserPage::~BrowserPage() {
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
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

}  // namespace host::web
