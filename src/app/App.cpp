#include "app/App.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <utility>

#include "app/ComponentLookup.h"
#include "app/FreshSave.h"
#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/Recording.h"
#include "app/RecordingWriter.h"
#include "app/Registry.h"
#include "app/Replay.h"
#include "app/Report.h"
#include "app/Runner.h"
#include "app/Script.h"
#include "app/StopSignal.h"
#include "app/WindowDriver.h"
#include "host/JsonInput.h"
#include "host/SaveStore.h"
#include "host/SceneFile.h"

namespace app {

std::string App::putAside(const std::string& path, const char* tag, std::error_code& error) {
    namespace fs = std::filesystem;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + "." + tag + "-" + stamp;
    std::string aside = base;
    for (int n = 2; fs::exists(aside, error) || fs::exists(aside + "-wal", error); ++n)
        aside = base + "-" + std::to_string(n);
    fs::rename(path, aside, error);
    if (error) return {};
    for (const char* companion : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(path + companion, ignored)) fs::rename(path + companion, aside + companion, ignored);
    }
    return aside;
}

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
    host::Log::setEchoLevel(options->logLevel);
    if (std::error_code ignored; !std::filesystem::is_directory(hostOptions.assetsDir + "/scenes", ignored)) {
        err << "platehouse: no game assets in " << hostOptions.assetsDir
            << " (scenes/, templates/ and fonts/); point PLATEHOUSE_ASSETS or --assets at their folder\n";
        return Options::kUsageError;
    }
    // A replay runs on the recorded seed, screen and save, the save in memory: the player's stays
    // as it is.
    std::optional<Recording> recording;
    if (!options->replay.empty()) {
        try {
            recording = Recording::load(options->replay);
        } catch (const RecordingError& e) {
            err << "platehouse: " << e.what() << '\n';
            return Options::kUsageError;
        }
        hostOptions.seed = recording->start.seed;
        hostOptions.screenSize = recording->start.screen;
    }
    try {
        if (options->fresh) fresh = std::make_unique<FreshSave>();
    } catch (const std::exception& e) {
        err << "platehouse: " << e.what() << '\n';
        return kSystemError;
    }
    hostOptions.savePath = recording                ? std::string()
                           : fresh                  ? fresh->path()
                           : !options->save.empty() ? options->save
                                                    : Options::defaultSavePath();
    if (hostOptions.savePath.empty() && !recording) {
        err << "platehouse: no place for the save: set XDG_DATA_HOME or HOME, or pass --save PATH or "
               "--fresh\n";
        return kSystemError;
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

    // Refused before the run rather than after it: a file nobody can write is bad input. One that
    // opens and still fails at the end (a full disk) fails the run with kOutputError.
    for (const auto& [path, what] :
         {std::pair{options->report, "report"}, std::pair{options->screenshot, "screenshot"}})
        if (!path.empty() && !std::ofstream(path, std::ios::app)) {
            err << "platehouse: cannot write the " << what << " to " << path << '\n';
            return Options::kUsageError;
        }

    // Where the game before a new one was put, for the new one's log.
    std::string keptAside;
    for (bool first = true;; first = false) {
        int signal = 0;
        std::string outputProblem;
        bool departed = false;
        {
            // The store locks the save file itself, so every name of it meets the same lock.
            host::Host host(hostOptions);
            if (const std::string& refusal = host.saveStore().refusal(); !refusal.empty()) {
                err << "platehouse: " << refusal << '\n';
                return Options::kUsageError;
            }
            if (!keptAside.empty()) host.log().info("a new game; the one before is kept in " + keptAside);
            const GameTypes types;
            Runner runner(host, types, out, recording ? recording->start.frameTime : options->frameTime);
            // The scene as given: the recorded run's unless the command line names another.
            const std::string givenScene = !options->scene.empty() ? options->scene
                                           : recording             ? recording->start.scene
                                                                   : std::string();
            if (options->now) runner.fixClock(*options->now);
            // A replay's wall clock reads what the recorded run's read when its play began.
            if (recording) runner.fixClock(recording->start.now);
            // A recording holds the game the run started with.
            if (first && !options->record.empty()) {
                Recording::Start start;
                start.seed = hostOptions.seed;
                start.scene = givenScene;
                start.screen = hostOptions.screenSize;
                start.frameTime = options->frameTime;
                start.madeIn = options->headless ? "headless" : "window";
                auto writer = std::make_unique<RecordingWriter>(host, types, std::move(start));
                if (std::string problem; !writer->open(options->record, problem)) {
                    err << "platehouse: " << problem << '\n';
                    return Options::kUsageError;
                }
                runner.recordTo(std::move(writer));
            }
            if (!options->headless)
                if (const int status = window->open(host, *options, err)) return status;
            const std::string scene =
                givenScene.empty() ? host.options().assetsDir + "/scenes/gym.json" : givenScene;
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
                                                               sceneChecksum, err));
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
            signal = options->headless ? runner.run(options->seconds, options->stateJson)
                                       : window->run(host, runner, *options, err);
            if (std::string problem; !runner.recorded(problem)) runner.outputFailed(problem);
            if (report)
                if (std::string problem; !report->write(options->report, problem))
                    runner.outputFailed(problem);
            outputProblem = runner.outputProblem();
            departed = runner.departed();
        }
        if (!outputProblem.empty()) err << "platehouse: " << outputProblem << '\n';
        if (signal) return kSignalStatusBase + signal;
        if (!outputProblem.empty()) return kOutputError;
        if (departed) return kReplayDeparted;
        // A replay plays the one game it holds.
        if (options->headless || !window->newGameRequested() || !options->replay.empty()) return 0;
        // The game's host is gone and its save closed: the file is put aside whole, never deleted.
        std::error_code error;
        keptAside = putAside(hostOptions.savePath, kKeptAsideTag, error);
        if (keptAside.empty()) {
            err << "platehouse: cannot put the game aside for a new one (" << error.message()
                << "); it is kept in " << hostOptions.savePath << " as it was\n";
            return kSystemError;
        }
    }
}

}  // namespace app
