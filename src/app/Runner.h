#pragma once
// The headless run: frames of one fixed length (1/60 s unless asked otherwise) as fast as the
// machine allows, then the quit path.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>

#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/ScriptPlayer.h"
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

    /// Runs frames until `seconds` of host time have passed, a script quits, or a stopping signal
    /// arrives (see StopSignal); each is checked between frames. Then sends onQuit to every
    /// component (the save on quit) and prints the state when `printState`. Returns the signal
    /// that stopped the run, or 0.
    int run(double seconds, bool printState);

    /// The steps of a run, for a runner that paces frames itself (the window): the script's due
    /// events before a frame; whether a script asked to quit; the quit path and the state.
    void beforeFrame();
    bool quitRequested() const;
    void finish(bool printState);
    /// Where the script's mouse events go.
    void onPointer(std::function<void(const ScriptEvent&)> handler);

    /// Frames a run of `seconds` lasts in frames of `frameTime` seconds.
    static uint64_t framesFor(double seconds, double frameTime = kFrameTime);

private:
    host::Host& host_;
    const GameTypes& types_;
    std::ostream& out_;
    double frameTime_;
    std::unique_ptr<ScriptPlayer> script_;
};

}  // namespace app
