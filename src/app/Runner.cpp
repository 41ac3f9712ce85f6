/*
 * Drives the host in fixed-length frames, with each frame boundary giving the report its look at
 * the frame just played before the script and then the autopilot act on the next. The script and
 * the autopilot are optional, and handlers passed on to them are dropped unless that part was set
 * up first.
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

uint64_t Runner::framesFor(double seconds, double frameTime) {
    // Rounds, so a quotient a hair under a whole number, such as 89.9999, still gives 90 frames.
    return static_cast<uint64_t>(std::llround(seconds / frameTime));
}

void Runner::beforeFrame() {
    observe();
    if (script_) script_->beforeFrame();
    if (autopilot_) autopilot_->beforeFrame();
}

void Runner::observe() {
    // The frame number guards against counting a frame twice when two calls come without a tick
    // between them.
    if (!report_ || host_.frame() == observedFrame_) return;
    report_->afterFrame(host_.time() - observedTime_, autopilot_ && autopilot_->idle(),
                        autopilot_ && autopilot_->boughtEverything());
    observedFrame_ = host_.frame();
    observedTime_ = host_.time();
}

bool Runner::quitRequested() const {
    return script_ && script_->quitRequested();
}

void Runner::finish(bool printState) {
    // A stop signal leaves run() before beforeFrame(), so the last frame played is taken in here.
    observe();
    host_.quit();
    if (printState) out_ << StateDump::text(StateDump::capture(host_, types_)) << '\n' << std::flush;
}

void Runner::onPointer(std::function<void(const ScriptEvent&)> handler) {
    if (script_) script_->onPointer(std::move(handler));
}

void Runner::onAutopilotTap(Autopilot::Tap tap) {
    if (autopilot_) autopilot_->tapThrough(std::move(tap));
}

int Runner::run(double seconds, bool printState) {
    const uint64_t frames = framesFor(seconds, frameTime_);
    int signal = 0;
    for (;;) {
        if ((signal = StopSignal::received())) break;
        // Events at the very end of the run still apply: a dump or a quit at the last moment.
        beforeFrame();
        if (quitRequested() || host_.frame() >= frames) break;
        host_.tick(frameTime_);
    }
    finish(printState);
    return signal;
}

}  // namespace app
