#pragma once
// Where the window was, how big and whether fullscreen, kept in the player's state folder so the
// next start opens it there again.
#include <optional>
#include <string>

#include "host/platform/Window.h"

namespace app {

struct WindowPlaceFile {
    /// The place kept at `path`; none when there is no file, or (with `problem`) a broken one.
    static std::optional<host::platform::WindowPlace> load(const std::string& path, std::string& problem);
    /// Keeps `place` at `path`; false with `problem` when it cannot.
    static bool save(const std::string& path, const host::platform::WindowPlace& place, std::string& problem);
};

}  // namespace app
