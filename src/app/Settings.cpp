/*
 * Keeps two switches in a small JSON file. Loading starts from both switched on and changes only
 * what the file validly says, so a bad file costs a warning text and not the start.
 */
#include "app/Settings.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "host/JsonInput.h"

namespace app {

std::string Settings::pathBeside(const std::string& savePath) {
    return (std::filesystem::path(savePath).parent_path() / kFileName).string();
}

Settings Settings::load(const std::string& path, std::string& problem) {
    Settings s;
    // Looks at the name itself: a link whose target is gone still counts as present and goes on to
    // the parser.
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
    // A missing key keeps the default silently, a value of another type keeps it with a message;
    // if both keys are wrong, the message about haptics remains.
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
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << nlohmann::json{{"sound", sound}, {"haptics", haptics}}.dump() << '\n';
        // Flushing here brings a failed write to light before the old file is replaced; the block
        // then closes the stream ahead of the rename.
        if (!out.flush()) {
            problem = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        problem = "cannot replace " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace app
