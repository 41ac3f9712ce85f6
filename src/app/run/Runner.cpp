#include "app/run/Runner.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "app/run/StateDump.h"
#include "app/run/StopSignal.h"

namespace app {

Runner::Runner(host::Host& host, const GameTypes& types, std::ostream& out, double frameTime)
    : host_(host), types_(types), out_(out), frameTime_(frameTime), input_(host, types) {}

void Runner::play(Script script) {
    script_ = std::make_unique<ScriptPlayer>(input_, std::move(script), types_, out_);
}

void Runner::engageAutopilot() {
    autopilot_ = std::make_unique<Autopilot>(input_);
}

void Runner::recordTo(RecordingWriter& writer) {
    recording_ = &writer;
    input_.recordTo(recording_);
}

uint64_t Runner::framesFor(double seconds, double frameTime) {
    return static_cast<uint64_t>(std::llround(seconds / frameTime));
}

void Runner::beforeFrame() {
    observe();
    if (script_) script_->beforeFrame();
    if (autopilot_) autopilot_->beforeFrame();
    if (replay_) replay_->beforeFrame();
}

double Runner::tick(double dt) {
    if (replay_) dt = replay_->dt();
    input_.tick(dt);
    if (replay_) replay_->afterFrame();
    return dt;
}

// No headless frame may hold more physics steps than the engine plays in one.
static_assert(Options::kMaxFrameTime <=
              host::Host::kMaxStepsPerTick * host::Host::kFixedStep + host::Host::kTimeEpsilon);

void Runner::fixClock(int64_t now) {
    playStartMoment_ = now;
    setClock();
}

void Runner::setClock() {
    if (!catchingUp_ && !playStartMoment_) {
        host_.setWallClock({});
        return;
    }
    // The catch-up plays the time away itself: its autosaves are made at the moment it has reached.
    host_.setWallClock([this] {
        if (catchingUp_) return welcome_->reached();
        return *playStartMoment_ +
               static_cast<int64_t>(std::floor(host_.time() - playStartTime_ + host::Host::kTimeEpsilon));
    });
}

void Runner::welcomeBack() {
    if (!beginWelcomeBack()) return;
    while (catchUp(kCatchUpChunk))
        if (StopSignal::received()) {
            stopCatchUp();
            return;
        }
}

bool Runner::beginWelcomeBack() {
    // Read once: the recording keeps what the catch-up was given.
    const int64_t now = host_.unixTime();
    if (replay_) replay_->begin();
    input_.begin(now);
    welcome_ = WelcomeBack::start(host_, now, frameTime_);
    if (!welcome_) {
        input_.caughtUp();
        return false;
    }
    catchingUp_ = true;
    setClock();
    observe(true);
    return true;
}

bool Runner::catchUp(uint64_t frames) {
    if (!catchingUp_) return false;
    // One frame at a time, so that the report sees each.
    for (uint64_t n = 0; n < frames; ++n) {
        // A replay's catch-up ends where the recorded run's did, stopped there or not.
        if (replay_ && host_.frame() >= replay_->catchUpFrames()) {
            stopCatchUp();
            return false;
        }
        if (!welcome_->play(1)) {
            endCatchUp();
            return false;
        }
        observe(true);
    }
    return true;
}

void Runner::stopCatchUp() {
    if (!catchingUp_) return;
    welcome_->stop();
    endCatchUp();
}

void Runner::endCatchUp() {
    observe(true);
    catchingUp_ = false;
    playStartTime_ = host_.time();
    playStartFrame_ = host_.frame();
    // After a catch-up stopped short the clock reads where it got to: the rest of the time away is
    // the next start's.
    if (playStartMoment_ || welcome_->stoppedShort()) playStartMoment_ = welcome_->reached();
    setClock();
    input_.caughtUp();
}

void Runner::observe(bool idle) {
    if (!report_ || host_.frame() == observedFrame_) return;
    report_->afterFrame(host_.time() - observedTime_, idle || (autopilot_ && autopilot_->idle()),
                        autopilot_ && autopilot_->boughtEverything());
    observedFrame_ = host_.frame();
    observedTime_ = host_.time();
}

bool Runner::quitRequested() const {
    return (script_ && script_->quitRequested()) || (replay_ && replay_->done());
}

void Runner::finish(bool printState) {
    stopCatchUp();
    observe();
    input_.quit();
    if (replay_) replay_->afterQuit();
    // The save on quit is the one the next start begins from: a quit that could not make it says so.
    if (const std::string failure = host_.saveStore().saveFailure(); !failure.empty()) {
        const size_t cause = failure.rfind(": ");
        saveProblem_ = "the game could not be saved to " + host_.saveStore().path() + " (" +
                       (cause == std::string::npos ? failure : failure.substr(cause + 2)) +
                       "); it holds the game as it was at the last save that went in";
    }
    if (!printState || !out_) {
        if (!out_) outputFailed("cannot write to standard output (closed or full); the game was saved");
        return;
    }
    StateDump::Json state = StateDump::capture(host_, types_);
    if (welcome_) {
        const WelcomeBack::Summary& w = welcome_->summary();
        state["welcomeBack"] = {
            {"awaySeconds", w.awaySeconds}, {"simulatedSeconds", w.simulatedSeconds}, {"earned", w.earned}};
    }
    out_ << StateDump::text(state) << '\n' << std::flush;
    if (!out_) outputFailed("cannot write to standard output (closed or full); the game was saved");
}

void Runner::outputFailed(std::string problem) {
    if (outputProblem_.empty()) outputProblem_ = std::move(problem);
}

void Runner::onPointer(std::function<void(const ScriptEvent&)> handler) {
    if (script_) script_->onPointer(std::move(handler));
}

void Runner::onAutopilotTap(Autopilot::Tap tap) {
    if (autopilot_) autopilot_->tapThrough(std::move(tap));
}

int Runner::run(double seconds, bool printState) {
    welcomeBack();
    // A replay ends where its recording ended, whatever the time.
    const uint64_t frames = replay_ ? std::numeric_limits<uint64_t>::max() : framesFor(seconds, frameTime_);
    int signal = 0;
    for (;;) {
        if ((signal = StopSignal::received())) break;
        // Events at the very end of the run still apply: a dump or a quit at the last moment.
        beforeFrame();
        // A stream that failed stays failed: nobody reads this run any more.
        if (quitRequested() || host_.frame() - playStartFrame_ >= frames || !out_) break;
        tick(frameTime_);
    }
    finish(printState);
    return signal;
}

}  // namespace app
