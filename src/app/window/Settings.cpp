/*
 * Reads and writes the two switches as a small JSON object, and moves a file from its older place.
 * Failures come back as text for the caller to report, and load always leaves usable values, since
 * it starts from the defaults.
 */
#include "app/window/Settings.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/WholeFile.h"
#include "host/files/JsonInput.h"

namespace app {

// A save path without a folder gives just the file name, which is relative to the working
// directory.
std::string Settings::pathBeside(const std::string& savePath) {
    return (std::filesystem::path(savePath).parent_path() / kFileName).string();
}

Settings Settings::load(const std::string& path, std::string& problem) {
    Settings s;
    std::error_code error;
    // No file yet: the first start, not damage.
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found)
        return s;
    host::Json j;
    try {
        // As every file from outside: a folder, a FIFO, one too large or with a key twice is refused.
        j = host::JsonInput::parseFile(path);
    } catch (const host::SceneError& e) {
        problem = std::string(e.what()) + "; sound and haptics stay on";
        return s;
    }
    if (!j.is_object()) {
        problem = path + ": not a settings object; sound and haptics stay on";
        return s;
    }
    // A missing key keeps its default without a word. A wrong type, such as 1 for true, keeps it
    // too; "stays on" is true only while both defaults are true.
    auto flag = [&](const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (it->is_boolean())
            out = it->get<bool>();
        else
            problem = path + ": \"" + key + "\" must be true or false; it stays on";
    };
    flag("sound", s.sound);
    flag("haptics", s.haptics);
    return s;
}

bool Settings::save(const std::string& path, std::string& problem) const {
    // Keys must match those load looks up; other keys in an older file are not carried over.
    return writeOwnFile(path, nlohmann::json{{"sound", sound}, {"haptics", haptics}}.dump() + "\n", problem);
}

void Settings::moveOnce(const std::string& from, const std::string& to, std::string& note) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Links are not followed: even a dangling one at `to` counts as existing, and one at `from` is
    // not moved. `note` is then left untouched.
    if (from == to || fs::symlink_status(to, error).type() != fs::file_type::not_found ||
        !fs::is_regular_file(fs::symlink_status(from, error)))
        return;
    fs::create_directories(fs::path(to).parent_path(), error);
    fs::rename(from, to, error);
    if (error) {
        // Another file system: copied over, then the old one goes.
        error.clear();
        // The old file is removed only once the copy has succeeded, so a failed copy leaves it in
        // place.
        if (!fs::copy_file(from, to, error) || !fs::remove(from, error)) {
            note = "the settings stay in " + from + "; they could not move to " + to + " (" +
                   error.message() + ")";
            return;
        }
    }
    note = "the settings moved from " + from + " to " + to;
}

}  // namespace app
