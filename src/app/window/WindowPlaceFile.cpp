/*
 * Turns a window's place into a small JSON object on disk and back; load() needs each of the five
 * keys that save() writes, so the two must change together.
 */
#include "app/window/WindowPlaceFile.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/WholeFile.h"
#include "host/files/JsonInput.h"

namespace app {

std::optional<host::platform::WindowPlace> WindowPlaceFile::load(const std::string& path,
                                                                 std::string& problem) {
    std::error_code error;
    // Looks at the path itself without following a link: a dangling link is not "not found" and
    // goes on to the parser, while a plain missing file, as on a first start, returns none with
    // `problem` untouched.
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    try {
        const host::Json j = host::JsonInput::parseFile(path);
        host::platform::WindowPlace p;
        // at() throws on a missing key and get() on a wrong type such as "x": "12", so a
        // half-filled place is never returned.
        p.x = j.at("x").get<int>();
        p.y = j.at("y").get<int>();
        p.width = j.at("width").get<int>();
        p.height = j.at("height").get<int>();
        p.fullscreen = j.at("fullscreen").get<bool>();
        return p;
    } catch (const host::SceneError& e) {
        problem = std::string(e.what()) + "; the window opens in the middle";
    } catch (const nlohmann::json::exception&) {
        problem =
            path + ": not a window place (x, y, width, height, fullscreen); the window opens in the middle";
    }
    return std::nullopt;
}

bool WindowPlaceFile::save(const std::string& path, const host::platform::WindowPlace& place,
                           std::string& problem) {
    const nlohmann::json j{{"x", place.x},
                           {"y", place.y},
                           {"width", place.width},
                           {"height", place.height},
                           {"fullscreen", place.fullscreen}};
    return writeOwnFile(path, j.dump() + "\n", problem);
}

}  // namespace app
