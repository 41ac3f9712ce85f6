/*
 * Reads and writes two switches as a small JSON object. Loading starts from the defaults and
 * overrides only what the file states correctly, while saving replaces the file by a rename.
 */
#include "app/Settings.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace app {

std::string Settings::pathBeside(const std::string& savePath) {
    return (std::filesystem::path(savePath).parent_path() / kFileName).string();
}

Settings Settings::load(const std::string& path, std::string& problem) {
    Settings s;
    std::ifstream in(path);
    if (!in) return s;
    // The false turns off exceptions: bad JSON gives a discarded value, which the is_object() test
    // rejects.
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        problem = path + ": not a settings object; sound and haptics stay on";
        return s;
    }
    // An absent key keeps its default silently; {"sound": 0} keeps it too but sets `problem`.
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
        // Flushing brings out write errors, such as a full disk, before the old file is replaced.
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
