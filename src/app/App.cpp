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

/// The first output the command line names that is one of the files the run reads, told as
/// "--record game.db is the save (game.db)"; empty when none is.
std::string outputOverInput(const Options& options, const std::string& savePath, const std::string& scene) {
    std::vector<std::pair<std::string, std::string>> inputs;
    // The save by every file it is kept in.
    if (!savePath.empty())
        for (const std::string& name : {savePath, savePath + "-wal", savePath + "-shm", savePath + "-journal",
                                        host::savestore::GoodCopy::pathFor(savePath)})
            inputs.emplace_back(name, "the save");
    if (!options.script.empty()) inputs.emplace_back(options.script, "the script");
    inputs.emplace_back(scene, "the scene");
    if (!options.replay.empty()) inputs.emplace_back(options.replay, "the recording it replays");
    for (const auto& [flag, output] :
         {std::pair{"--record", &options.record}, std::pair{"--report", &options.report},
          std::pair{"--screenshot", &options.screenshot}})
        for (const auto& [input, what] : inputs)
            if (!output->empty() && sameFile(*output, input))
                return std::string(flag) + " " + *output + " is " + what + " (" + input + ")";
    return {};
}

}  // namespace

int App::main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, WindowDriver* window) {
    // Before anything else, so a signal at any moment ends through the quit path.
    const StopSignal stop;
    int status = 0;
    const std::optional<Options> options = Options::parse(argc, argv, out, err, status);
    if (!options) return status;
    registerAllComponents();

    std::unique_ptr<FreshSave> fresh;
    host::HostOptions hostOptions;
    hostOptions.seed = options->seed;
    hostOptions.assetsDir = options->assets.empty() ? Options::defaultAssetsDir() : options->assets;
    hostOptions.echoLog = true;
    hostOptions.drawsFrames = !options->headless;
    hostOptions.cacheDir = Options::defaultCacheDir();
    host::Log::setEchoLevel(options->logLevel);
    if (std::error_code ignored; !std::filesystem::is_directory(hostOptions.assetsDir + "/scenes", ignored)) {
        err << "platehouse: no game assets in " << hostOptions.assetsDir
            << " (scenes/, templates/ and fonts/); point PLATEHOUSE_ASSETS or --assets at their folder\n";
        return Options::kUsageError;
    }
    // A replay runs on the recorded seed, screen and save, the save in memory: the player's stays
    // as it is. The games begun with New game in the recorded run follow, each as it began.
    const bool replaying = !options->replay.empty();
    std::optional<Recording> recording;
    std::vector<Recording> laterGames;
    if (replaying) {
        try {
            recording = Recording::load(options->replay);
        } catch (const RecordingError& e) {
            err << "platehouse: " << e.what() << '\n';
            return Options::kUsageError;
        }
        laterGames = std::move(recording->later);
    }
    try {
        if (options->fresh) fresh = std::make_unique<FreshSave>();
    } catch (const std::exception& e) {
        err << "platehouse: " << e.what() << '\n';
        return kSystemError;
    }
    hostOptions.savePath = replaying                ? std::string()
                           : fresh                  ? fresh->path()
                           : !options->save.empty() ? options->save
                                                    : Options::defaultSavePath();
    if (hostOptions.savePath.empty() && !replaying) {
        err << "platehouse: no place for the save: set XDG_DATA_HOME or HOME, or pass --save PATH or "
               "--fresh\n";
        return kSystemError;
    }
    // The scene as given: the recorded run's unless the command line names another.
    const std::string givenScene = !options->scene.empty() ? options->scene
                                   : recording             ? recording->start.scene
                                                           : std::string();
    const std::string scene = givenScene.empty() ? hostOptions.assetsDir + "/scenes/gym.json" : givenScene;
    // An output never takes the place of what the run reads, by any of its names.
    if (const std::string clash = outputOverInput(*options, hostOptions.savePath, scene); !clash.empty()) {
        err << "platehouse: " << clash << "; an output never replaces a file the game reads, name another\n";
        return Options::kUsageError;
    }
    // A save given in a folder that is not there yet: the store makes it, and the player hears so.
    if (const std::filesystem::path folder = std::filesystem::path(hostOptions.savePath).parent_path();
        !fresh && !folder.empty()) {
        std::error_code ignored;
        if (std::filesystem::symlink_status(folder, ignored).type() == std::filesystem::file_type::not_found)
            err << "platehouse: " << folder.string() << " does not exist yet; making it for the save\n";
    }
    if (!options->headless && !window) {
        err << "platehouse: this program has no window; run it with --headless\n";
        return kSystemError;
    }
    // A game in a window is often started from the desktop, where nobody reads its stderr.
    if (const std::string logPath = Options::defaultLogPath(); !options->headless && !logPath.empty())
        if (std::string problem; !host::Log::echoToFile(logPath, kLogFileBytes, problem))
            err << "platehouse: " << problem << '\n';

    // Refused before the run rather than after it: a file nobody can make is bad input. One that
    // opens and still fails at the end (a full disk) fails the run with kOutputError. Nothing is
    // written there before the end, so a run that fails on the way leaves the old file.
    for (const auto& [path, what] :
         {std::pair{options->report, "the report"}, std::pair{options->screenshot, "the screenshot"}})
        if (WholeFile probe; !path.empty())
            if (std::string problem; !probe.open(path, problem, WholeFile::Kind::Output, what)) {
                err << "platehouse: " << problem << '\n';
                return Options::kUsageError;
            }

    const GameTypes types;
    // Records every game of the run, the ones begun with New game included.
    std::unique_ptr<RecordingWriter> writer;
    // Where the game before a new one was put, for the new one's log.
    std::string keptAside;
    for (bool first = true;; first = false) {
        int signal = 0;
        std::string outputProblem;
        std::string saveProblem;
        bool departed = false;
        bool replayedWhole = false;
        // Only the last game's state is the run's end.
        Options game = *options;
        game.stateJson = options->stateJson && laterGames.empty();
        if (recording) {
            hostOptions.seed = recording->start.seed;
            hostOptions.screenSize = recording->start.screen;
        }
        {
            // The store locks the save file itself, so every name of it meets the same lock.
            host::Host host(hostOptions);
            if (const std::string& refusal = host.saveStore().refusal(); !refusal.empty()) {
                err << "platehouse: " << refusal << '\n';
                return Options::kUsageError;
            }
            if (!keptAside.empty()) host.log().info("a new game; the one before is kept in " + keptAside);
            Runner runner(host, types, out, recording ? recording->start.frameTime : options->frameTime);
            if (options->now) runner.fixClock(*options->now);
            // A replay's wall clock reads what the recorded run's read when its play began.
            if (recording) runner.fixClock(recording->start.now);
            // A recording holds the game the run started with, and each new one after it.
            if (!options->record.empty()) {
                if (first) {
                    Recording::Start start;
                    start.seed = hostOptions.seed;
                    start.scene = givenScene;
                    start.screen = hostOptions.screenSize;
                    start.frameTime = options->frameTime;
                    start.madeIn = options->headless ? "headless" : "window";
                    writer = std::make_unique<RecordingWriter>(host, types, std::move(start));
                    if (std::string problem; !writer->open(options->record, problem)) {
                        err << "platehouse: " << problem << '\n';
                        return Options::kUsageError;
                    }
                } else {
                    writer->newGame(host);
                }
                runner.recordTo(*writer);
            }
            if (!options->headless)
                if (const int status = window->open(host, game, err)) return status;
            Report* report = nullptr;
            if (std::string missing; !checkGameResources(host, missing)) {
                err << "platehouse: " << missing << '\n';
                return Options::kUsageError;
            }
            try {
                host::loadSceneFile(host, scene);
                const ComponentLookup lookup(host.scene(), types);
                for (const auto& [type, role] :
                     {std::pair{types.registry, "state registry"}, std::pair{types.player, "player"},
                      std::pair{types.saveManager, "save manager"}})
                    if (lookup.all(type, true).empty())
                        throw host::SceneError(scene + ": the scene has no " + type + " (the " + role +
                                               "); the game cannot run without one");
                if (runner.recording() || recording) {
                    const std::string sceneChecksum = Recording::checksum(host::JsonInput::readFile(scene));
                    if (runner.recording()) runner.recording()->setSceneChecksum(sceneChecksum);
                    if (recording)
                        runner.replay(std::make_unique<Replay>(runner.input(), std::move(*recording),
                                                               sceneChecksum, out, err));
                }
                // The script and the report belong to the game the run started with.
                if (first && !options->script.empty()) {
                    Script script = Script::load(options->script);
                    script.check(ComponentLookup(host.scene(), types), !options->headless);
                    runner.play(std::move(script));
                }
                if (options->autopilot) runner.engageAutopilot();
                if (first && !options->report.empty()) runner.record(*(report = &Report::attach(host)));
            } catch (const host::SceneError& e) {
                err << "platehouse: " << e.what() << '\n';
                return Options::kUsageError;
            } catch (const ScriptError& e) {
                err << "platehouse: " << e.what() << '\n';
                return Options::kUsageError;
            }
            signal = options->headless ? runner.run(options->seconds, game.stateJson)
                                       : window->run(host, runner, game, err);
            if (report)
                if (std::string problem; !report->write(options->report, problem))
                    runner.outputFailed(problem);
            outputProblem = runner.outputProblem();
            saveProblem = runner.saveProblem();
            departed = runner.departed();
            replayedWhole = replaying && runner.quitRequested();
        }
        // A replay plays the games its recording holds; a window's New game begins another.
        const bool again = !signal && outputProblem.empty() && !departed &&
                           (replaying ? replayedWhole && !laterGames.empty()
                                      : !options->headless && window->newGameRequested());
        if (writer && !again)
            if (std::string problem; !writer->finish(problem) && outputProblem.empty())
                outputProblem = problem;
        if (!outputProblem.empty()) err << "platehouse: " << outputProblem << '\n';
        if (!saveProblem.empty()) err << "platehouse: " << saveProblem << '\n';
        if (signal) return kSignalStatusBase + signal;
        if (!outputProblem.empty()) return kOutputError;
        if (departed) return kReplayDeparted;
        // A game that asked for a new one is put aside as it was last saved, and the new one plays.
        if (!saveProblem.empty() && !again) return kOutputError;
        if (!again) return 0;
        if (replaying) {
            recording = std::move(laterGames.front());
            laterGames.erase(laterGames.begin());
            continue;
        }
        // The game's host is gone and its save closed: the file is put aside whole, never deleted.
        std::error_code error;
        keptAside = putAside(hostOptions.savePath, kKeptAsideTag, error);
        // The game goes on where it was, rather than end.
        if (keptAside.empty())
            err << "platehouse: cannot put the game aside for a new one (" << error.message()
                << "); it is kept in " << hostOptions.savePath << " as it was, and goes on\n";
    }
}

}  // namespace app
