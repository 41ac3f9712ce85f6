#pragma once
// The player's sound and haptics switches from the pause menu, kept in a small file in the
// player's config folder (they are the player's, not the game's progress; older games kept it
// beside the save).
#include <string>

namespace app {

struct Settings {
    /// The file's name (where older games kept it, in the save's folder).
    static constexpr const char* kFileName = "settings.json";

    bool sound = true;
    bool haptics = true;

    /// The settings file beside `savePath`, where older games kept it.
    static std::string pathBeside(const std::string& savePath);
    /// Moves the settings file at `from` to `to` (making its folder) when `to` does not exist yet,
    /// so it moves once and a newer file is never replaced; `note` says what moved, or why not.
    static void moveOnce(const std::string& from, const std::string& to, std::string& note);
    /// Reads `path`; a missing file gives the defaults, a broken one (not a settings object, a
    /// folder, a FIFO, a key given twice, ...) the defaults and `problem`, one warning's text.
    static Settings load(const std::string& path, std::string& problem);
    /// Writes `path` whole (making its folder; through a temporary file, so a crash leaves the old
    /// one); false with `problem` when it cannot.
    bool save(const std::string& path, std::string& problem) const;
};

}  // namespace app
