/*
 * Turns the command line into an Options value and works out the default file places from the
 * environment. parse declares each flag with its checks, then runs the parser once; a request for
 * help or the version, or a bad command line, leaves through an exception that becomes an exit
 * status and an empty result. The default path functions below also supply the file list that the
 * help text prints.
 */
#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

namespace app {
namespace {

/// `$var/platehouse/name`, else `~/home/platehouse/name`; empty when neither gives a place. The
/// XDG rules ignore a relative folder in the variable.
std::string xdgFile(const char* var, const char* home, const char* name) {
    // An empty name leaves the tail ending in a slash, which is how defaultCacheDir gets a folder
    // instead of a file.
    const std::string tail = std::string("platehouse/") + name;
    // With the variable set to "/data" and the name "save.db" the result is
    // "/data/platehouse/save.db". Unset, empty or "data", it falls through to HOME, where "/h" and
    // ".local/share" give "/h/.local/share/platehouse/save.db".
    if (const char* folder = std::getenv(var); folder && folder[0] == '/')
        return std::string(folder) + "/" + tail;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0')
        return std::string(h) + "/" + home + "/" + tail;
    return {};
}

/// A file for the help text: its path here, or how it would be found.
std::string shown(const std::string& path, const char* otherwise) {
    return path.empty() ? otherwise : path;
}

}  // namespace

// Writes status only when it returns nullopt; after a successful parse the caller's value is
// unchanged. Help and version text go to out, usage errors to err.
std::optional<Options> Options::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                      int& status) {
    // The options below bind by reference to the fields of o and to the locals now and windowSize,
    // and are filled in only during cli.parse, so these must outlive that call. What a field holds
    // before parsing is its default.
    Options o;
    // An empty value is no path: taken for "not given", --save "" would play the player's own save.
    const CLI::Validator path(
        [](std::string& text) -> std::string { return text.empty() ? "must name a file, not be empty" : ""; },
        "PATH");
    CLI::App cli(
        "Platehouse: run a gym. Headless runs step fixed frames (1/60 s unless --frame-time says "
        "otherwise) as fast as they can.",
        "platehouse");
    // The version is joined on by literal concatenation, so PLATEHOUSE_VERSION must expand to a
    // string literal.
    cli.set_version_flag("--version", "platehouse " PLATEHOUSE_VERSION, "Print the game's version and exit");
    cli.add_option("--scene", o.scene, "Scene file to play (default: <assets>/scenes/gym.json)")->check(path);
    cli.add_option("--assets", o.assets, "Folder holding scenes/ and templates/ (default: the game's own)")
        ->check(path)
        ->check(CLI::ExistingDirectory);
    // The handle is kept so that the window-only options further down can exclude this flag.
    auto* headless = cli.add_flag("--headless", o.headless, "Run without a window");
    auto* seconds = cli.add_option("--seconds", o.seconds,
                                   "Seconds of game time to run, then quit (a window runs until closed "
                                   "when not given)")
                        ->capture_default_str()
                        ->check(CLI::Validator(
                            [](std::string& text) -> std::string {
                                // This judges the range only. strtod stops at the first character
                                // that doesn't fit, so "12x" counts as 12 here, and text with no
                                // number at all counts as 0; the conversion into the field is a
                                // separate step after validation.
                                const double s = std::strtod(text.c_str(), nullptr);
                                return std::isfinite(s) && s >= 0 && s <= kMaxSeconds
                                           ? std::string()
                                           : "must be a number of seconds from 0 to " +
                                                 std::to_string(static_cast<long long>(kMaxSeconds));
                            },
                            "SECONDS"));
    cli.add_option(
           "--frame-time", o.frameTime,
           "Seconds of game time in each headless frame (default 1/60, at most 0.2); a longer frame holds "
           "several physics steps, as a slow frame in a window does")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // The same range test as for --seconds, with a lower bound of its own. The message
                // goes through a stream because std::to_string prints six decimals: 0.2 would read
                // "0.200000".
                const double s = std::strtod(text.c_str(), nullptr);
                return std::isfinite(s) && s >= kMinFrameTime && s <= kMaxFrameTime
                           ? std::string()
                           : (std::ostringstream() << "must be a number of seconds from " << kMinFrameTime
                                                   << " to " << kMaxFrameTime)
                                 .str();
            },
            "SECONDS"));
    cli.add_option("--seed", o.seed, "Seed of the random draws; the same seed gives the same run")
        ->capture_default_str()
        // The unsigned conversion alone would take "-3" or a too large number as some huge seed.
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // from_chars takes no sign or leading space for an unsigned type and reports
                // overflow, so "-3" and 18446744073709551616 both fail while 18446744073709551615
                // passes. Requiring stop to equal end turns away "12x", where the conversion
                // itself succeeds after two digits.
                uint64_t seed = 0;
                const char* end = text.data() + text.size();
                const auto [stop, ec] = std::from_chars(text.data(), end, seed);
                return ec == std::errc() && stop == end
                           ? std::string()
                           : "must be a whole number from 0 to " +
                                 std::to_string(std::numeric_limits<uint64_t>::max());
            },
            "N"));
    cli.add_flag("--state-json", o.stateJson,
                 "At the end, print the game state as one JSON object on stdout");
    auto* save = cli.add_option("--save", o.save,
                                "Save store file (default: $XDG_DATA_HOME/platehouse/save.db, else "
                                "~/.local/share/platehouse/save.db)")
                     ->check(path);
    // CLI11 applies an exclusion both ways, so --fresh and --save clash in whichever order they
    // are given.
    cli.add_flag("--fresh", o.fresh, "Start from an empty save in a temporary file, removed at exit")
        ->excludes(save);
    auto* script =
        cli.add_option("--script", o.script, "Timed player input, one JSON object a line")->check(path);
    cli.add_flag("--autopilot", o.autopilot,
                 "Let the autopilot play from the save: it serves, collects, fills machines and buys "
                 "everything, the upgrade menu's rows included, through the joystick and HUD taps as a "
                 "person would")
        ->excludes(script);
    cli.add_option("--report", o.report,
                   "At the end, write a balance report (JSON: guidance flags, purchases, cash every 10 s, "
                   "customers served, idle time, cash ledger) to this file; ./gym report draws it")
        ->check(path);
    // 0 is a valid Unix time, so the value can't show whether --now was given. It lands in this
    // local first and is copied to o.now only when the option's count says so.
    int64_t now = 0;
    auto* nowOption =
        cli.add_option("--now", now,
                       "What the wall clock reads when play begins, Unix seconds (UTC); it runs on with the "
                       "game time played. The save keeps when it was last played, and the gym catches up on "
                       "the time since (default: the system clock)")
            ->check(CLI::Range(int64_t{0}, kMaxUnixTime));
    cli.add_option("--screenshot", o.screenshot, "In a window: write the last frame to this PNG file")
        ->check(path)
        ->excludes(headless);
    // Both numbers arrive through one option, width first, and the range check applies to each of
    // them. They are copied to o after parsing, only when the pair is there.
    std::vector<int> windowSize;
    cli.add_option("--window-size", windowSize,
                   "In a window: open it this many pixels wide and high (two numbers, as 390 844), a "
                   "phone's screen for one; it may still be resized")
        ->expected(2)
        ->check(CLI::Range(64, 8192))
        ->excludes(headless);
    // The transformer swaps the word for its enum value before conversion. Matching is case
    // sensitive, so "Debug" is refused. default_str sets only the text shown in the help; the
    // level used without the flag is the one o.logLevel starts with.
    cli.add_option("--log-level", o.logLevel,
                   "Least important log lines shown on stderr (and in the window's log file): debug, info, "
                   "warning or error")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, host::LogLevel>{{"debug", host::LogLevel::Debug},
                                                  {"info", host::LogLevel::Info},
                                                  {"warning", host::LogLevel::Warning},
                                                  {"error", host::LogLevel::Error}}))
        ->default_str("info");
    // The default paths are worked out while the footer is built, on every parse and not just for
    // --help, so the help names the files this environment would really use. Where a path comes
    // back empty, the general form is shown instead.
    cli.footer(
        "Keys in the window:\n  drag anywhere (mouse or finger), WASD or the arrow keys, or a gamepad's left "
        "stick to "
        "walk; a click or tap on a HUD button presses it; Esc (or a gamepad's Start) pauses, where the menu "
        "has "
        "Resume, Sound, Haptics, New game (which asks first, and keeps the old save aside) and Quit; a "
        "gamepad's "
        "D-pad picks a button of the open menu, A presses it, B closes the menu; F11 toggles fullscreen.\n\n"
        "Exit status:\n  0 after a run that ended by its time, the window's close or Quit, or a script's "
        "quit "
        "(and after --help and --version); 1 when the system cannot give what the run needs (a place for the "
        "save, a temporary folder, a display) or the run fails unexpectedly; 2 for a bad command line, "
        "scene, "
        "script or missing asset, a save another running game holds, or an output (--record, --report, "
        "--screenshot) that names a file the run reads or another output's file; 128 + the signal after "
        "SIGINT, "
        "SIGTERM, SIGHUP or SIGQUIT (the game is saved first); 3 when an output asked for (standard output, "
        "the "
        "state, a screenshot, the report, a recording) could not be written, or the save on quit (a full "
        "disk); 4 after a --replay whose state "
        "departs from its recording's.\n\n"
        "Files:\n"
        "  save       " +
        shown(defaultSavePath(), "$XDG_DATA_HOME/platehouse/save.db") +
        " (or --save)\n"
        "  analytics  analytics.jsonl beside the save\n"
        "  settings   " +
        shown(defaultSettingsPath(), "$XDG_CONFIG_HOME/platehouse/settings.json") +
        "\n"
        "  log        " +
        shown(defaultLogPath(), "$XDG_STATE_HOME/platehouse/platehouse.log") +
        " (window runs)\n"
        "  window     " +
        shown(defaultWindowPath(), "$XDG_STATE_HOME/platehouse/window.json") +
        "\n"
        "  cache      " +
        shown(defaultCacheDir(), "$XDG_CACHE_HOME/platehouse/") +
        " (the baked navmesh; safe to delete)\n"
        "  assets     " +
        shown(defaultAssetsDir(), "../share/platehouse beside the program") +
        " (or $PLATEHOUSE_ASSETS, or --assets)");
    // The recording options are declared last because --replay looks up the options it excludes by
    // name, and get_option throws for a name not yet added. That throw would happen outside the
    // try block below.
    cli.add_option("--record", o.record,
                   "Record the run to this file (the seed, the scene, the save it starts from, and every "
                   "frame's time step and input, through New game), to be played again with --replay; "
                   "the file takes the recording when the run is over");
    // What a replay plays is the recorded run's: its seed, time steps, input and save.
    cli.add_option("--replay", o.replay,
                   "Play a recording made with --record again, frame by frame to where it ended (with "
                   "--headless as fast as it can, else in a window to watch); never touches the save")
        ->excludes(cli.get_option("--script"))
        ->excludes(cli.get_option("--autopilot"))
        ->excludes(cli.get_option("--seed"))
        ->excludes(cli.get_option("--frame-time"))
        ->excludes(cli.get_option("--seconds"))
        ->excludes(cli.get_option("--save"))
        ->excludes(cli.get_option("--fresh"))
        ->excludes(cli.get_option("--now"));
    // In CLI11 the help and version requests derive from ParseError as well, so their handlers
    // must stay ahead of the general one, which would otherwise report them as usage errors.
    try {
        cli.parse(argc, argv);
        // Counting occurrences tells an explicit --seconds equal to the default from none at all,
        // which the value alone can't.
        o.secondsGiven = seconds->count() > 0;
        if (nowOption->count() > 0) o.now = now;
        if (windowSize.size() == 2) {
            o.windowWidth = windowSize[0];
            o.windowHeight = windowSize[1];
        }
    } catch (const CLI::CallForHelp&) {
        out << cli.help();
        status = 0;
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        out << cli.version() << '\n';
        status = 0;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        err << "platehouse: " << e.what() << "\nRun platehouse --help for the flags.\n";
        status = kUsageError;
        return std::nullopt;
    }
    return o;
}

// Empty when XDG_DATA_HOME is not an absolute path and HOME is unset or empty, so callers must
// handle having no place for the save.
std::string Options::defaultSavePath() {
    return xdgFile("XDG_DATA_HOME", ".local/share", "save.db");
}

std::string Options::defaultSettingsPath() {
#ifdef __EMSCRIPTEN__
    // The browser keeps only the save's folder: the switches stay beside the save.
    return {};
#else
    return xdgFile("XDG_CONFIG_HOME", ".config", "settings.json");
#endif
}

std::string Options::defaultCacheDir() {
#ifdef __EMSCRIPTEN__
    // The page's files go at a reload; a cache there would only be written.
    return {};
#else
    // The empty name makes this a folder with a trailing slash, such as "/h/.cache/platehouse/"
    // for a HOME of "/h".
    return xdgFile("XDG_CACHE_HOME", ".cache", "");
#endif
}

std::string Options::defaultLogPath() {
    return xdgFile("XDG_STATE_HOME", ".local/state", "platehouse.log");
}

std::string Options::defaultWindowPath() {
    return xdgFile("XDG_STATE_HOME", ".local/state", "window.json");
}

// Tries PLATEHOUSE_ASSETS first, then the installed folder located from the running program, then
// the folder fixed at build time. The variable is returned as given, without checking that the
// folder exists.
std::string Options::defaultAssetsDir() {
    namespace fs = std::filesystem;
    if (const char* folder = std::getenv("PLATEHOUSE_ASSETS"); folder && folder[0] != '\0') return folder;
    std::error_code error;
    // The link exists where Linux's /proc is mounted. Elsewhere read_symlink sets the error
    // instead of throwing, and the build-time folder is used.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return PLATEHOUSE_ASSETS_DIR;
    // The path is normalised as text, so a ".." in the installed part folds away without touching
    // the disk: "/opt/bin" joined with "../share/x" becomes "/opt/share/x".
    const fs::path installed = (program.parent_path() / PLATEHOUSE_INSTALLED_ASSETS).lexically_normal();
    // Looking for scenes inside means that a folder of the right name without them does not count
    // as an installation.
    if (fs::is_directory(installed / "scenes", error)) return installed.string();
    const fs::path build = fs::path(PLATEHOUSE_BUILD_DIR).lexically_normal();
    // Compares whole path components, so a build folder "/b/out" matches the program "/b/out/app"
    // but not "/b/output/app". Passing both end iterators keeps the walk in bounds when the
    // program's path is the shorter one.
    const auto [stop, _] = std::mismatch(build.begin(), build.end(), program.begin(), program.end());
    // Reaching the end of build means the program runs from inside the build tree. Any other
    // program gets the installed path, although its scenes folder was not found.
    return stop == build.end() ? PLATEHOUSE_ASSETS_DIR : installed.string();
}

}  // namespace app
