#pragma once
// `platehouse` from the command line to its exit status.
//
// Exit status: 0 after a run that ended by its time or a script's quit (and after --help);
// 2 for a bad command line (an empty value, a report or screenshot path where no file can be
// made, an output that names a file the run reads: the save by any of its names, the script, the
// scene, the recording replayed; or two outputs naming one file), scene or script, or a save path that is no
// file or a save another running game holds, refused before the first frame with one message on stderr; 1
// when the system cannot give what the run needs (a save location, a temporary folder, a display for the
// window) or the run fails unexpectedly; 3 when an output the run was asked for could not be written
// (standard output closed or full, the state, the screenshot, the report, or the save on quit itself, on a
// full disk), after the quit path has saved the game, with one message on stderr: a run whose
// standard output closes stops at the next frame; 128 + the signal (130 for SIGINT, 143 for SIGTERM,
// 129 for SIGHUP, 131 for SIGQUIT) after a run stopped by one, once the quit path has saved the game
// and the state has been printed; 4 after a replay whose state departed from its recording's (told
// on stderr with the first frame that differs).
#include <cstddef>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <string>
#include <system_error>

namespace app {

class WindowDriver;

class App {
public:
    /// Exit status when the system cannot give what the run needs, or the run fails unexpectedly.
    static constexpr int kSystemError = 1;
    /// Exit status when an output the run was asked for could not be written.
    static constexpr int kOutputError = 3;
    /// Exit status of a replay whose state departed from its recording's.
    static constexpr int kReplayDeparted = 4;
    /// Added to the signal number for the exit status of a run stopped by a signal.
    static constexpr int kSignalStatusBase = 128;
    /// The log file of a game in a window is kept under this size; one older file is kept beside
    /// it (platehouse.1.log), so the two stay under a megabyte.
    static constexpr size_t kLogFileBytes = 512 * 1024;
    /// What a save put aside for a new game is called after: `save.db.<tag>-<UTC time>`.
    static constexpr const char* kKeptAsideTag = "before-new-game";

    /// Gives the closed save at `path` and its -wal/-shm companions a new name, the same for all,
    /// `<path>.<tag>-<UTC time of now>` (with a counter if any of the three names is taken), so
    /// nothing of it is lost and no file is replaced. A kill at any moment leaves the save whole,
    /// journal and all, at one of the two names. Returns the new name of the save, or empty with
    /// `error` set and the save as it was. `afterEachStep` runs after each change on disk (where a
    /// test stops it, as a kill would).
    static std::string putAside(const std::string& path, const char* tag, std::error_code& error,
                                std::time_t now = std::time(nullptr),
                                const std::function<void()>& afterEachStep = {});

    /// Runs the game as `platehouse argv...`: JSON on `out`, messages on `err` (host log lines are
    /// echoed to the process's standard error as they happen). Without --headless the game plays
    /// in `window`; with none, a windowed run is refused. A new game chosen in the window puts the
    /// save aside and plays a fresh one in the same window (and in the same recording, whose replay
    /// plays both games).
    static int main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    WindowDriver* window = nullptr);
};

}  // namespace app
