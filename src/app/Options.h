#pragma once
// The command line of `platehouse`.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "host/Log.h"

namespace app {

struct Options {
    /// Exit status for a bad command line, scene or script.
    static constexpr int kUsageError = 2;
    /// The longest run --seconds accepts (about 31 years), so the frame count stays exact.
    static constexpr double kMaxSeconds = 1e9;
    /// Seconds a run lasts when --seconds is not given: ten minutes of play.
    static constexpr double kDefaultSeconds = 600;
    /// Length of one headless frame when --frame-time is not given, seconds.
    static constexpr double kDefaultFrameTime = 1.0 / 60;
    /// The shortest and longest frame --frame-time accepts, seconds: even the longest run of
    /// the shortest frames keeps an exact frame count, and the longest holds all the physics
    /// steps the engine plays in one frame (ten of 0.02 s): a longer one would drop the rest, and
    /// characters would stop arriving where they walk.
    static constexpr double kMinFrameTime = 1e-4;
    static constexpr double kMaxFrameTime = 0.2;
    /// The latest moment --now accepts: the last second of the year 9999.
    static constexpr int64_t kMaxUnixTime = 253402300799;

    /// Scene file; empty means <assets>/scenes/gym.json.
    std::string scene;
    /// Folder holding scenes/ and templates/; empty means the one the game was built with.
    std::string assets;
    /// Run without a window.
    bool headless = false;
    /// Host time the run lasts, seconds.
    double seconds = kDefaultSeconds;
    /// --seconds was given (a window runs until it is closed otherwise).
    bool secondsGiven = false;
    /// PNG file the window writes of its last frame; empty for none.
    std::string screenshot;
    /// Width and height the window opens at, pixels (0 by 0: its last place, or the default).
    int windowWidth = 0, windowHeight = 0;
    /// Length of every headless frame, seconds; longer frames hold several physics steps.
    double frameTime = kDefaultFrameTime;
    /// Seed of the one random source.
    uint64_t seed = 1;
    /// Print the state as JSON at the end.
    bool stateJson = false;
    /// Save store file; empty means the default location.
    std::string save;
    /// Start from an empty store in a temporary file.
    bool fresh = false;
    /// Timed player input (JSON lines); empty for none.
    std::string script;
    /// Let the autopilot play, through the joystick as a person would.
    bool autopilot = false;
    /// Balance report (JSON) written at the end; empty for none.
    std::string report;
    /// The least important log lines shown on stderr and kept in the log file.
    host::LogLevel logLevel = host::LogLevel::Info;
    /// What the wall clock reads when play begins, Unix seconds (UTC), running on with the game
    /// time played; none for the system clock.
    std::optional<int64_t> now;
    /// File the run is recorded to, to be played again with --replay; empty for none.
    std::string record;
    /// Recording to play back instead of the player's input; empty for none.
    std::string replay;

    /// Parses the command line. Returns the options, or the exit status when the run should not
    /// start: 0 after --help or --version (printed to `out`), kUsageError after a message on `err`.
    static std::optional<Options> parse(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err, int& status);
    /// The save file when --save is not given: $XDG_DATA_HOME/platehouse/save.db, else
    /// ~/.local/share/platehouse/save.db; empty when neither variable gives a place.
    static std::string defaultSavePath();
    /// The pause menu's switches: $XDG_CONFIG_HOME/platehouse/settings.json, else
    /// ~/.config/platehouse/settings.json; empty when neither variable gives a place.
    static std::string defaultSettingsPath();
    /// The log file of a game in a window: $XDG_STATE_HOME/platehouse/platehouse.log, else
    /// ~/.local/state/platehouse/platehouse.log; empty when neither variable gives a place.
    static std::string defaultLogPath();
    /// What a start keeps to start faster next time (the baked navmesh): $XDG_CACHE_HOME/platehouse/,
    /// else ~/.cache/platehouse/; empty when neither variable gives a place, and in the browser.
    static std::string defaultCacheDir();
    /// Where the window was and how big, kept for the next start: window.json beside the log.
    static std::string defaultWindowPath();
    /// The folder of scenes, templates and the font when --assets is not given: $PLATEHOUSE_ASSETS,
    /// else the installed assets seen from the program's own folder (../share/platehouse); only a
    /// program inside its build folder falls back to the source tree's, so an installed game never
    /// reads from wherever it was built.
    static std::string defaultAssetsDir();
};

}  // namespace app
