#pragma once
// The headless run: fixed 1/60 s frames as fast as the machine allows, then the quit path.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>

#include "app/GameTypes.h"
#include "app/ScriptPlayer.h"
#include "host/Host.h"

namespace app {

class Runner {
public:
    /// Frames per second of game time; every frame lasts exactly 1/kFrameRate seconds.
    static constexpr int kFrameRate = 60;
    static constexpr double kFrameTime = 1.0 / kFrameRate;

    /// Runs `host`, whose scene is loaded; the state goes to `out`.
    Runner(host::Host& host, const GameTypes& types, std::ostream& out);

    /// Plays `script` (checked against the scene) during the run.
    void play(Script script);

    /// Runs frames until `seconds` of host time have passed, a script quits, or SIGINT or SIGTERM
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

    /// Frames a run of `seconds` lasts.
    static uint64_t framesFor(double seconds);

private:
    host::Host& host_;
    const GameTypes& types_;
    std::ostream& out_;
    std::unique_ptr<ScriptPlayer> script_;
};

}  // namespace app
