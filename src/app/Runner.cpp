/*
 * Drives a loaded host frame by frame: first the time away is caught up, then each pass lets the
 * script and autopilot act before the host ticks, and at the end the quit path runs and the state
 * is printed. The catch-up moves the start of play, from which both the fixed clock and the run's
 * length are measured. The report is fed once for each new frame number seen.
 */
#include "app/Runner.h"

#include <cmath>
#include <ostream>

#include "app/StateDump.h"
#include "app/StopSignal.h"

namespace app {

Runner::Runner(host::Host& host, const GameTypes& types, std::ostream& out, double frameTime)
    : host_(host), types_(types), out_(out), frameTime_(frameTime) {}

void Runner::play(Script script) {
    script_ = std::make_unique<ScriptPlayer>(host_, std::move(script), types_, out_);
}

void Runner::engageAutopilot() {
    autopilot_ = std::make_unique<Autopilot>(host_);
}

// Rounds to the nearest whole frame, so a quotient a hair under its whole number loses no frame; 1
// s in frames of 0.3 s gives 3.
uint64_t Runner::framesFor(double seconds, double frameTime) {
    return static_cast<uint64_t>(std::llround(seconds / frameTime));
}

// The frame just played is reported first, before the script or autopilot changes anything.
void Runner::beforeFrame() {
    observe();
    if (script_) script_->beforeFrame();
    if (autopilot_) autopilot_->beforeFrame();
}

void Runner::fixClock(int64_t now) {
    // The catch-up plays the time away itself: its autosaves are made at the moment play begins.
    host_.setWallClock([this, now] {
        // The epsilon keeps a time just short of a whole second from reading one second early:
        // with `now` 1000, 2.5 s of play reads 1002.
        if (catchingUp_) return now;
        return now +
               static_cast<int64_t>(std::floor(host_.time() - playStartTime_ + host::Host::kTimeEpsilon));
    });
}

void Runner::welcomeBack(const std::function<bool(const WelcomeBack&)>& progress) {
    welcome_ = WelcomeBack::start(host_, host_.unixTime(), frameTime_);
    if (!welcome_) return;
    catchingUp_ = true;
    observe(true);
    // One frame at a time, so that the report sees each.
    for (uint64_t n = 1; welcome_->play(1); ++n) {
        observe(true);
        if (n % kCatchUpChunk == 0 && ((progress && !progress(*welcome_)) || StopSignal::received())) {
            welcome_->stop();
            break;
        }
    }
    // Picks up a frame played by the last call, the one that ended the loop; without a new frame
    // it does nothing.
    observe(true);
    catchingUp_ = false;
    playStartTime_ = host_.time();
    playStartFrame_ = host_.frame();
}

void Runner::observe(bool idle) {
    // Returning on an unchanged frame number lets callers overlap without counting time twice.
    if (!report_ || host_.frame() == observedFrame_) return;
    report_->afterFrame(host_.time() - observedTime_, idle || (autopilot_ && autopilot_->idle()),
                        autopilot_ && autopilot_->boughtEverything());
    observedFrame_ = host_.frame();
    observedTime_ = host_.time();
}

bool Runner::quitRequested() const {
    return script_ && script_->quitRequested();
}

void Runner::finish(bool printState) {
    observe();
    host_.quit();
    if (!printState || !out_) {
        if (!out_) outputFailed("cannot write to standard output (closed or full); the game was saved");
        return;
    }
    // Captured after the quit path, so the dump shows what onQuit left behind.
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
    // The first problem is kept; later ones are dropped.
    if (outputProblem_.empty()) outputProblem_ = std::move(problem);
}

void Runner::onPointer(std::function<void(const ScriptEvent&)> handler) {
    // Without a script the handler is dropped, so play() has to come first.
    if (script_) script_->onPointer(std::move(handler));
}

void Runner::onAutopilotTap(Autopilot::Tap tap) {
    if (autopilot_) autopilot_->tapThrough(std::move(tap));
}

int Runner::run(double seconds, bool printState) {
    welcomeBack();
    const uint64_t frames = framesFor(seconds, frameTime_);
    int signal = 0;
    for (;;) {
        // A signal that cut the catch-up short is still set here and ends the run before any frame
        // of play.
        if ((signal = StopSignal::received())) break;
        // Events at the very end of the run still apply: a dump or a quit at the last moment.
        beforeFrame();
        // A stream that failed stays failed: nobody reads this run any more.
        if (quitRequested() || host_.frame() - playStartFrame_ >= frames || !out_) break;
        host_.tick(frameTime_);
    }
    finish(printState);
    return signal;
}

}  // namespace app
