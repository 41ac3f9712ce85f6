/*
 * Turns the command line into an Options value and works out the default save path. Each flag is
 * bound to a field of one Options object, so a flag that is not given leaves that field's default
 * in place. Range checks run during the parse, and a failure comes back as an empty result with a
 * message and an exit status. The status is written only when no options are returned, so it means
 * nothing after a success. parse does not call defaultSavePath: without --save the field stays
 * empty.
 */
#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <sstream>

namespace app {

std::optional<Options> Options::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                      int& status) {
    // The CLI::App below keeps references to the fields of `o`, so `o` has to exist before it and
    // stay in place until the parse is over.
    Options o;
    CLI::App cli(
        "Platehouse: run a gym. Headless runs step fixed frames (1/60 s unless --frame-time says "
        "otherwise) as fast as they can.",
        "platehouse");
    cli.add_option("--scene", o.scene, "Scene file to play (default: <assets>/scenes/gym.json)");
    cli.add_option("--assets", o.assets, "Folder holding scenes/ and templates/ (default: the game's own)")
        ->check(CLI::ExistingDirectory);
    auto* headless = cli.add_flag("--headless", o.headless, "Run without a window");
    auto* seconds = cli.add_option("--seconds", o.seconds,
                                   "Seconds of game time to run, then quit (a window runs until closed "
                                   "when not given)")
                        ->capture_default_str()
                        ->check(CLI::Validator(
                            [](std::string& text) -> std::string {
                                // Only the range is checked here. Text such as "abc" reads as 0
                                // and passes, then fails when CLI11 converts it to a double. "nan"
                                // and "inf" would convert, so isfinite turns them down.
                                const double s = std::strtod(text.c_str(), nullptr);
                                return std::isfinite(s) && s >= 0 && s <= kMaxSeconds
                                           ? std::string()
                                           : "must be a number of seconds from 0 to " +
                                                 std::to_string(static_cast<long long>(kMaxSeconds));
                            },
                            "SECONDS"));
    cli.add_option("--frame-time", o.frameTime,
                   "Seconds of game time in each headless frame (default 1/60); a longer frame holds several "
                   "physics steps, as a slow frame in a window does")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // With the shortest frame the longest run takes 1e9 / 1e-4 = 1e13 frames, well
                // below 2^53 (about 9e15), up to which a double holds every whole number.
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
                uint64_t seed = 0;
                const char* end = text.data() + text.size();
                const auto [stop, ec] = std::from_chars(text.data(), end, seed);
                // Both tests are needed: "12x" converts to 12 but stops at the x, while
                // 18446744073709551616, one past the largest seed, is read to its end and gives an
                // error code.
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
                                "~/.local/share/platehouse/save.db)");
    // The exclusion holds in either order on the command line: --fresh together with --save fails
    // the parse.
    cli.add_flag("--fresh", o.fresh, "Start from an empty save in a temporary file, removed at exit")
        ->excludes(save);
    auto* script = cli.add_option("--script", o.script, "Timed player input, one JSON object a line");
    cli.add_flag("--autopilot", o.autopilot,
                 "Let the autopilot play from the save: it serves, collects, fills machines and buys "
                 "everything, the upgrade menu's rows included, through the joystick and HUD taps as a "
                 "person would")
        ->excludes(script);
    cli.add_option("--report", o.report,
                   "At the end, write a balance report (JSON: guidance flags, purchases, cash every 10 s, "
                   "customers served, idle time, cash ledger) to this file; ./gym report draws it");
    cli.add_option("--screenshot", o.screenshot, "In a window: write the last frame to this PNG file")
        ->excludes(headless);
    try {
        cli.parse(argc, argv);
        // The value cannot tell, since --seconds 600 equals the default; the number of times the
        // flag appeared can.
        o.secondsGiven = seconds->count() > 0;
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
        // would be reported as an error with kUsageError.
        out << cli.help();
        status = 0;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        err << "platehouse: " << e.what() << "\nRun platehouse --help for the flags.\n";
        status = kUsageError;
        return std::nullopt;
    }
    return o;
}

std::string Options::defaultSavePath() {
    const std::string tail = "platehouse/save.db";
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data) + "/" + tail;
    // Reached also when XDG_DATA_HOME is set but relative: "data" with HOME=/home/u gives
    // /home/u/.local/share/platehouse/save.db. An empty HOME is skipped, as it would put the save
    // under the root folder.
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::string(home) + "/.local/share/" + tail;
    return {};
}

}  // namespace app
