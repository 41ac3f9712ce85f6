#pragma once
// The player's sound and haptics switches from the pause menu, kept in a small file beside the
// save (they are the player's, not the game's progress).
#include <string>

namespace app {

struct Settings {
    /// The file's name in the save's folder.
    static constexpr const char* kFileName = "settings.json";

    bool sound = true;
    bool haptics = true;

    /// The settings file beside `savePath`.
    static std::string pathBeside(const std::string& savePath);
    /// Reads `path`; a missing file gives the defaults, a broken one (not a settings object, a
    /// folder, a FIFO, a key given twice, ...) the defaults and `problem`, one warning's text.
    static Settings load(const std::string& path, std::string& problem);
    /// Writes `path` whole (through a temporary file, so a crash leaves the old one); false with
    /// `problem` when it cannot.
    bool save(const std::string& path, std::string& problem) const;
};

}  // namespace app
