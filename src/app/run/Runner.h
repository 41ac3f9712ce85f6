#pragma once
// The headless run: frames of one fixed length (1/60 s unless asked otherwise) as fast as the
// machine allows, then the quit path.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/autopilot/Autopilot.h"
#include "app/input/GameInput.h"
#include "app/input/ScriptPlayer.h"
#include "app/record/RecordingWriter.h"
#include "app/record/Replay.h"
#include "app/record/Report.h"
#include "app/run/WelcomeBack.h"
#include "host/Host.h"

namespace app {

class Runner {
public:
    /// Length of a frame unless the command line asks for another, seconds.
    static constexpr double kFrameTime = Options::kDefaultFrameTime;

    /// Runs `host`, whose scene is loaded, in frames of `frameTime` seconds; the state goes to `out`.
    Runner(host::Host& host, const GameTypes& types, std::ostream& out, double frameTime = kFrameTime);

    /// Plays `script` (checked against the scene) during the run.
    void play(Script script);
    /// Lets the autopilot steer the joystick before every frame.
    void engageAutopilot();
    /// Keeps `report` (attached to the host's scene) up to date with every frame played.
    void record(Report& report) { report_ = &report; }
    /// Writes the run as it is played to `writer` (already open, and outliving the run).
    void recordTo(RecordingWriter& writer);
    /// Plays `replay` instead of the player's input: its frames, time steps and input, to its end.
    void replay(std::unique_ptr<Replay> replay) { replay_ = std::move(replay); }
    /// The writer the run is recorded with, or null.
    RecordingWriter* recording() { return recording_; }
    /// Where every input reaches the game.
    GameInput& input() { return input_; }
    host::Host& host() { return host_; }

    /// Sets the wall clock to read `now` (Unix seconds) when play begins and to run on with the
    /// time played from then on, so that a run repeats what it saves; the system clock otherwise.
    /// Either way, during the welcome back's catch-up, and after one that was stopped, it reads
    /// the moment the catch-up reached (see WelcomeBack::reached).
    void fixClock(int64_t now);
    /// The welcome back, before the first frame the player sees: when the save holds the moment
    /// it was last played, the gym catches up on the time since (see WelcomeBack). Frames of the
    /// catch-up count as frames the player idled through for the report. All at once here;
    /// a window plays it a share at a time through beginWelcomeBack() and catchUp().
    void welcomeBack();
    /// Starts the welcome back: true when there is a catch-up for catchUp() to play (a save with
    /// no moment of its last play has none, and its frames of play begin at once).
    bool beginWelcomeBack();
    /// Plays up to `frames` frames of the catch-up; false once it is over (or there was none),
    /// and the frames of play begin.
    bool catchUp(uint64_t frames);
    /// Ends the catch-up where it is (the window closed, a signal came).
    void stopCatchUp();
    /// The welcome back, if the save held the moment it was last played.
    const WelcomeBack* welcome() const { return welcome_.get(); }
    /// Host time and frame when play began (after the catch-up).
    double playStartTime() const { return playStartTime_; }

    /// Runs the welcome back, then frames until `seconds` of host time have passed (a replay: its
    /// last frame), a script
    /// quits, a stopping signal arrives (see StopSignal) or standard output can take no more
    /// (closed or full: nobody reads the run any longer); each is checked between frames. Then
    /// sends onQuit to every component (the save on quit) and prints the state when `printState`.
    /// Returns the signal that stopped the run, or 0.
    int run(double seconds, bool printState);

    /// The steps of a run, for a runner that paces frames itself (the window): the script's due
    /// events, the autopilot's stick and a replay's input before a frame (the report first takes in
    /// the frame just played); one frame of `dt` seconds (a replay's own time step instead), which
    /// returns the time step played; whether a script asked to quit or a replay is over; the quit
    /// path and the state.
    void beforeFrame();
    double tick(double dt);
    bool quitRequested() const;
    void finish(bool printState);
    /// A replay's state differed from its recording's (told on the error stream as it happened).
    bool departed() const { return replay_ && replay_->departed(); }
    /// Where the script's mouse events go.
    void onPointer(std::function<void(const ScriptEvent&)> handler);
    /// How the autopilot's taps on HUD buttons reach the game (a headless tap by default).
    void onAutopilotTap(Autopilot::Tap tap);

    /// Catch-up frames between two looks for a stop signal.
    static constexpr uint64_t kCatchUpChunk = 1800;

    /// Records that an output the run was asked for could not be written (the first one is kept).
    void outputFailed(std::string problem);
    /// What could not be written, or empty: the run then ends with App::kOutputError.
    const std::string& outputProblem() const { return outputProblem_; }
    /// Why the save on quit did not go in (a full disk), said for the player; empty when it did.
    const std::string& saveProblem() const { return saveProblem_; }

    /// Frames a run of `seconds` lasts in frames of `frameTime` seconds.
    static uint64_t framesFor(double seconds, double frameTime = kFrameTime);

private:
    host::Host& host_;
    const GameTypes& types_;
    std::ostream& out_;
    double frameTime_;
    GameInput input_;
    RecordingWriter* recording_ = nullptr;
    std::unique_ptr<Replay> replay_;
    std::unique_ptr<ScriptPlayer> script_;
    std::unique_ptr<Autopilot> autopilot_;
    Report* report_ = nullptr;
    std::unique_ptr<WelcomeBack> welcome_;
    double playStartTime_ = 0;
    uint64_t playStartFrame_ = 0;
    bool catchingUp_ = false;
    /// What the wall clock reads when play begins, when it is not the system's: --now, or where a
    /// stopped catch-up got to.
    std::optional<int64_t> playStartMoment_;

    /// Has the host's wall clock read playStartMoment_ (or the catch-up's moment) on from the
    /// start of play, or the system's clock when neither holds.
    void setClock();

    /// The catch-up is over: the frames of play begin.
    void endCatchUp();
    /// The first output of the run that could not be written.
    std::string outputProblem_;
    std::string saveProblem_;
    /// The frame and host time the report last took in.
    uint64_t observedFrame_ = 0;
    double observedTime_ = 0;

    /// Hands the frames played since the last look to the report; `idle` counts them as frames the
    /// player had nothing to do in.
    void observe(bool idle = false);
};

}  // namespace app
