#include "app/App.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "app/ComponentLookup.h"
#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/TypeRegistration.h"
#include "app/WholeFile.h"
#include "app/input/Script.h"
#include "app/record/Recording.h"
#include "app/record/RecordingWriter.h"
#include "app/record/Replay.h"
#include "app/record/Report.h"
#include "app/run/FreshSave.h"
#include "app/run/Runner.h"
#include "app/run/StopSignal.h"
#include "app/window/WindowDriver.h"
#include "host/files/JsonInput.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "host/save/SaveStoreRecovery.h"

namespace app {

namespace {

/// Gives the file at `from` the name `to` only if no file has that name: a name that appeared since
/// it was found free is never replaced.
bool renameToFreeName(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A file system without the flag: the name was free a moment ago.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string App::putAside(const std::string& path, const char* tag, std::error_code& error, std::time_t now,
                          const std::function<void()>& afterEachStep) {
    namespace fs = std::filesystem;
    auto changed = [&] {
        if (afterEachStep) afterEachStep();
    };
    auto taken = [](const std::string& name) {
        std::error_code ignored;
        return fs::symlink_status(name, ignored).type() != fs::file_type::not_found;
    };
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + "." + tag + "-" + stamp;
    for (int n = 1;; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (taken(aside) || taken(aside + "-wal") || taken(aside + "-shm")) continue;
        // The companions (a journal the last close could not fold in) first, under a second name:
        // until the save itself moves, both names hold them, so a kill at any moment leaves the
        // save whole with its journal beside it under one of its two names. A journal beside no
        // save is dropped by SQLite when a new store takes the name.
        std::vector<std::string> linked;
        std::vector<std::string> toRename;
        bool clash = false;
        for (const char* companion : {"-wal", "-shm"}) {
            if (!taken(path + companion)) continue;
            if (::link((path + companion).c_str(), (aside + companion).c_str()) == 0) {
                linked.push_back(companion);
                changed();
            } else if (errno == EEXIST) {
                clash = true;
                break;
            } else {
                toRename.push_back(companion);  // a file system without hard links
            }
        }
        if (!clash && renameToFreeName(path, aside)) {
            changed();
            for (const std::string& companion : linked) {
                ::unlink((path + companion).c_str());
                changed();
            }
            for (const std::string& companion : toRename) {
                renameToFreeName(path + companion, aside + companion);
                changed();
            }
            const fs::path folder = fs::path(path).parent_path();
            if (const int fd =
                    ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
            return aside;
        }
        const int failed = clash ? EEXIST : errno;
        for (const std::string& companion : linked) ::unlink((aside + companion).c_str());
        // Another name if this one was taken meanwhile; any other failure leaves the save as it was.
        if (failed != EEXIST) {
            error = std::error_code(failed, std::generic_category());
            return {};
        }
    }
}

namespace {

/// Whether `a` and `b` name one file: the same path once links are followed, or one file by two
/// names (a hard link).
bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    if (!ea && !eb && ca == cb) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

/// Whether `path` is a device or a pipe, which an output is written straight into (`/dev/null`).
bool streamedInto(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

/// The first output the command line names that is one of the files the run reads, told as
/// "--record game.db is the save (game.db); an output never replaces a file the game reads", or
/// that another output already names (its file would take the place of the other's); empty
/// when there is none.
std::string outputClash(const Options& options, const std::string& savePath, const std::string& scene) {
    std::vector<std::pair<std::string, std::string>> inputs;
    // The save by every file it is kept in.
    if (!savePath.empty())
        for (const std::string& name : {savePath, savePath + "-wal", savePath + "-shm", savePath + "-journal",
                                        host::savestore::GoodCopy::pathFor(savePath)})
            inputs.emplace_back(name, "the save");
    if (!options.script.empty()) inputs.emplace_back(options.script, "the script");
    inputs.emplace_back(scene, "the scene");
    if (!options.replay.empty()) inputs.emplace_back(options.replay, "the recording it replays");
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--record", &options.record}, {"--report", &options.report}, {"--screenshot", &options.screenshot}};
    for (const auto& [flag, output] : outputs)
        for (const auto& [input, what] : inputs)
            if (!output->empty() && sameFile(*output, input))
                return std::string(flag) + " " + *output + " is " + what + " (" + input +
                       "); an output never replaces a file the game reads";
    for (size_t i = 0; i < std::size(outputs); ++i)
        for (size_t j = 0; j < i; ++j) {
            const auto& [flag, output] = outputs[i];
            const auto& [earlierFlag, earlier] = outputs[j];
            if (!output->empty() && !earlier->empty() && sameFile(*output, *earlier) &&
                !streamedInto(*output))
                return std::string(flag) + " " + *output + " is also the file of " + earlierFlag + " (" +
                       *earlier + "); each output needs a file of its own";
        }
    return {};
}

/// How a game ended, read before its host is gone: what stopped it and what went wrong on the way.
struct GameEnd {
    int signal = 0;
    std::string outputProblem;
    std::string saveProblem;
    bool departed = false;
    bool replayedWhole = false;
};

/// One run of `platehouse` from its options to its exit status: the checks that refuse it before
/// the first frame, then each game it plays. Each step that can end the run returns the exit status
/// it ends with, or nothing for the run to go on.
class Run {
public:
    Run(const Options& options, std::ostream& out, std::ostream& err, WindowDriver* window)
        : options_(options), out_(out), err_(err), window_(window) {
        hostOptions_.seed = options_.seed;
        hostOptions_.assetsDir = options_.assets.empty() ? Options::defaultAssetsDir() : options_.assets;
        hostOptions_.echoLog = true;
        hostOptions_.drawsFrames = !options_.headless;
        hostOptions_.cacheDir = Options::defaultCacheDir();
        host::Log::setEchoLevel(options_.logLevel);
    }

    int exitStatus() {
        for (const auto step : {&Run::findAssets, &Run::loadReplay, &Run::makeFreshSave, &Run::placeSave,
                                &Run::refuseClashingOutputs, &Run::findWindow, &Run::probeOutputs})
            if (const std::optional<int> status = (this->*step)()) return *status;
        for (bool first = true;; first = false) {
            GameEnd end;
            if (const std::optional<int> status = playGame(first, end)) return *status;
            const bool again = playsAgain(end);
            if (const std::optional<int> status = endGame(end, again)) return *status;
            beginNextGame();
        }
    }

private:
    std::optional<int> findAssets() {
        if (std::error_code ignored;
            !std::filesystem::is_directory(hostOptions_.assetsDir + "/scenes", ignored)) {
            err_
                << "platehouse: no game assets in " << hostOptions_.assetsDir
                << " (scenes/, templates/ and fonts/); point PLATEHOUSE_ASSETS or --assets at their folder\n";
            return Options::kUsageError;
        }
        return {};
    }

    /// A replay runs on the recorded seed, screen and save, the save in memory: the player's stays
    /// as it is. The games begun with New game in the recorded run follow, each as it began.
    std::optional<int> loadReplay() {
        if (!replaying_) return {};
        try {
            recording_ = Recording::load(options_.replay);
        } catch (const RecordingError& e) {
            err_ << "platehouse: " << e.what() << '\n';
            return Options::kUsageError;
        }
        laterGames_ = std::move(recording_->later);
        return {};
    }

    std::optional<int> makeFreshSave() {
        try {
            if (options_.fresh) fresh_ = std::make_unique<FreshSave>();
        } catch (const std::exception& e) {
            err_ << "platehouse: " << e.what() << '\n';
            return App::kSystemError;
        }
        return {};
    }

    std::optional<int> placeSave() {
        hostOptions_.savePath = replaying_               ? std::string()
                                : fresh_                 ? fresh_->path()
                                : !options_.save.empty() ? options_.save
                                                         : Options::defaultSavePath();
        hostOptions_.saveThisRunOnly = fresh_ != nullptr;
        if (hostOptions_.savePath.empty() && !replaying_) {
            err_ << "platehouse: no place for the save: set XDG_DATA_HOME or HOME, or pass --save PATH or "
                    "--fresh\n";
            return App::kSystemError;
        }
        // The scene as given: the recorded run's unless the command line names another.
        givenScene_ = !options_.scene.empty() ? options_.scene
                      : recording_            ? recording_->start.scene
                                              : std::string();
        scene_ = givenScene_.empty() ? hostOptions_.assetsDir + "/scenes/gym.json" : givenScene_;
        return {};
    }

    /// An output never takes the place of what the run reads, by any of its names, nor of another
    /// output.
    std::optional<int> refuseClashingOutputs() {
        if (const std::string clash = outputClash(options_, hostOptions_.savePath, scene_); !clash.empty()) {
            err_ << "platehouse: " << clash << ", name another\n";
            return Options::kUsageError;
        }
        // A save given in a folder that is not there yet: the store makes it, and the player hears so.
        if (const std::filesystem::path folder = std::filesystem::path(hostOptions_.savePath).parent_path();
            !fresh_ && !folder.empty()) {
            std::error_code ignored;
            if (std::filesystem::symlink_status(folder, ignored).type() ==
                std::filesystem::file_type::not_found)
                err_ << "platehouse: " << folder.string() << " does not exist yet; making it for the save\n";
        }
        return {};
    }

    std::optional<int> findWindow() {
        if (!options_.headless && !window_) {
            err_ << "platehouse: this program has no window; run it with --headless\n";
            return App::kSystemError;
        }
        // A game in a window is often started from the desktop, where nobody reads its stderr.
        if (const std::string logPath = Options::defaultLogPath(); !options_.headless && !logPath.empty())
            if (std::string problem; !host::Log::echoToFile(logPath, App::kLogFileBytes, problem))
                err_ << "platehouse: " << problem << '\n';
        return {};
    }

    /// Refused before the run rather than after it: a file nobody can make is bad input. One that
    /// opens and still fails at the end (a full disk) fails the run with kOutputError. Nothing is
    /// written there before the end, so a run that fails on the way leaves the old file.
    std::optional<int> probeOutputs() {
        for (const auto& [path, what] :
             {std::pair{options_.report, "the report"}, std::pair{options_.screenshot, "the screenshot"}})
            if (WholeFile probe; !path.empty())
                if (std::string problem; !probe.open(path, problem, WholeFile::Kind::Output, what)) {
                    err_ << "platehouse: " << problem << '\n';
                    return Options::kUsageError;
                }
        return {};
    }

    /// Plays one game in its own host, from its save to its quit; `end` tells how it ended.
    std::optional<int> playGame(bool first, GameEnd& end) {
        // Only the last game's state is the run's end.
        Options game = options_;
        game.stateJson = options_.stateJson && laterGames_.empty();
        if (recording_) {
            hostOptions_.seed = recording_->start.seed;
            hostOptions_.screenSize = recording_->start.screen;
        }
        // The store locks the save file itself, so every name of it meets the same lock.
        host::Host host(hostOptions_);
        if (const std::string& refusal = host.saveStore().refusal(); !refusal.empty()) {
            err_ << "platehouse: " << refusal << '\n';
            return Options::kUsageError;
        }
        if (!keptAside_.empty()) host.log().info("a new game; the one before is kept in " + keptAside_);
        Runner runner(host, types_, out_, recording_ ? recording_->start.frameTime : options_.frameTime);
        if (options_.now) runner.fixClock(*options_.now);
        // A replay's wall clock reads what the recorded run's read when its play began.
        if (recording_) runner.fixClock(recording_->start.now);
        if (const std::optional<int> status = record(host, runner, first)) return *status;
        if (!options_.headless)
            if (const int status = window_->open(host, game, err_)) return status;
        Report* report = nullptr;
        if (const std::optional<int> status = setUp(host, runner, first, report)) return *status;
        end.signal = options_.headless ? runner.run(options_.seconds, game.stateJson)
                                       : window_->run(host, runner, game, err_);
        if (report)
            if (std::string problem; !report->write(options_.report, problem)) runner.outputFailed(problem);
        end.outputProblem = runner.outputProblem();
        end.saveProblem = runner.saveProblem();
        end.departed = runner.departed();
        end.replayedWhole = replaying_ && runner.quitRequested();
        return {};
    }

    /// A recording holds the game the run started with, and each new one after it.
    std::optional<int> record(host::Host& host, Runner& runner, bool first) {
        if (options_.record.empty()) return {};
        if (first) {
            Recording::Start start;
            start.seed = hostOptions_.seed;
            start.scene = givenScene_;
            start.screen = hostOptions_.screenSize;
            start.frameTime = options_.frameTime;
            start.madeIn = options_.headless ? "headless" : "window";
            writer_ = std::make_unique<RecordingWriter>(host, types_, std::move(start));
            if (std::string problem; !writer_->open(options_.record, problem)) {
                err_ << "platehouse: " << problem << '\n';
                return Options::kUsageError;
            }
        } else {
            writer_->newGame(host);
        }
        runner.recordTo(*writer_);
        return {};
    }

    /// The scene loaded and what drives the game set on it: the replay, the script, the autopilot
    /// and the report (attached to `report`).
    std::optional<int> setUp(host::Host& host, Runner& runner, bool first, Report*& report) {
        if (std::string missing; !checkGameResources(host, missing)) {
            err_ << "platehouse: " << missing << '\n';
            return Options::kUsageError;
        }
        try {
            host::loadSceneFile(host, scene_);
            const ComponentLookup lookup(host.scene(), types_);
            for (const auto& [type, role] :
                 {std::pair{types_.registry, "state registry"}, std::pair{types_.player, "player"},
                  std::pair{types_.saveManager, "save manager"}})
                if (lookup.all(type, true).empty())
                    throw host::SceneError(scene_ + ": the scene has no " + type + " (the " + role +
                                           "); the game cannot run without one");
            if (runner.recording() || recording_) {
                const std::string sceneChecksum = Recording::checksum(host::JsonInput::readFile(scene_));
                if (runner.recording()) runner.recording()->setSceneChecksum(sceneChecksum);
                if (recording_)
                    runner.replay(std::make_unique<Replay>(runner.input(), std::move(*recording_),
                                                           sceneChecksum, out_, err_));
            }
            // The script and the report belong to the game the run started with.
            if (first && !options_.script.empty()) {
                Script script = Script::load(options_.script);
                script.check(ComponentLookup(host.scene(), types_), !options_.headless);
                runner.play(std::move(script));
            }
            if (options_.autopilot) runner.engageAutopilot();
            if (first && !options_.report.empty()) runner.record(*(report = &Report::attach(host)));
        } catch (const host::SceneError& e) {
            err_ << "platehouse: " << e.what() << '\n';
            return Options::kUsageError;
        } catch (const ScriptError& e) {
            err_ << "platehouse: " << e.what() << '\n';
            return Options::kUsageError;
        }
        return {};
    }

    /// A replay plays the games its recording holds; a window's New game begins another.
    bool playsAgain(const GameEnd& end) const {
        return !end.signal && end.outputProblem.empty() && !end.departed &&
               (replaying_ ? end.replayedWhole && !laterGames_.empty()
                           : !options_.headless && window_->newGameRequested());
    }

    /// The game's problems told, and the run's exit status if it ends with this game.
    std::optional<int> endGame(GameEnd& end, bool again) {
        if (writer_ && !again)
            if (std::string problem; !writer_->finish(problem) && end.outputProblem.empty())
                end.outputProblem = problem;
        if (!end.outputProblem.empty()) err_ << "platehouse: " << end.outputProblem << '\n';
        if (!end.saveProblem.empty()) err_ << "platehouse: " << end.saveProblem << '\n';
        if (end.signal) return App::kSignalStatusBase + end.signal;
        if (!end.outputProblem.empty()) return App::kOutputError;
        if (end.departed) return App::kReplayDeparted;
        // A game that asked for a new one is put aside as it was last saved, and the new one plays.
        if (!end.saveProblem.empty() && !again) return App::kOutputError;
        if (!again) return 0;
        return {};
    }

    /// The next recorded game, or the save put aside for a new one.
    void beginNextGame() {
        if (replaying_) {
            recording_ = std::move(laterGames_.front());
            laterGames_.erase(laterGames_.begin());
            return;
        }
        // The game's host is gone and its save closed: the file is put aside whole, never deleted.
        std::error_code error;
        keptAside_ = App::putAside(hostOptions_.savePath, App::kKeptAsideTag, error);
        // The game goes on where it was, rather than end.
        if (keptAside_.empty())
            err_ << "platehouse: cannot put the game aside for a new one (" << error.message()
                 << "); it is kept in " << hostOptions_.savePath << " as it was, and goes on\n";
    }

    const Options& options_;
    std::ostream& out_;
    std::ostream& err_;
    WindowDriver* const window_;
    // First, so the fresh save's folder is removed last, after everything that used it.
    std::unique_ptr<FreshSave> fresh_;
    host::HostOptions hostOptions_;
    const bool replaying_ = !options_.replay.empty();
    std::optional<Recording> recording_;
    std::vector<Recording> laterGames_;
    std::string givenScene_;
    std::string scene_;
    const GameTypes types_;
    // Records every game of the run, the ones begun with New game included.
    std::unique_ptr<RecordingWriter> writer_;
    // Where the game before a new one was put, for the new one's log.
    std::string keptAside_;
};

}  // namespace

int App::main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, WindowDriver* window) {
    // Before anything else, so a signal at any moment ends through the quit path.
    const StopSignal stop;
    int status = 0;
    const std::optional<Options> options = Options::parse(argc, argv, out, err, status);
    if (!options) return status;
    registerAllComponents();
    return Run(*options, out, err, window).exitStatus();
}

}  // namespace app
