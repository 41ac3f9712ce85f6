#pragma once
// Plays a script into a running host: before each frame, every event whose time has come.
#include <functional>
#include <iosfwd>
#include <optional>

#include "app/GameTypes.h"
#include "app/autopilot/PathWalker.h"
#include "app/input/GameInput.h"
#include "app/input/Script.h"
#include "host/Host.h"
#include "host/devices/Input.h"

namespace app {

class ScriptPlayer {
public:
    /// Prepares `script` (already checked against the host's scene) before the first frame; its
    /// taps and registry writes reach the game through `input`; state dumps go to `out`, one JSON
    /// object a line.
    ScriptPlayer(GameInput& input, Script script, const GameTypes& types, std::ostream& out);

    /// Applies every event due by the time played since the first call (a welcome back's catch-up
    /// comes before it), in order, then steers the joystick for
    /// the coming frame. Call before each frame (and once more when the run ends).
    void beforeFrame();
    /// Where mouse events go (a window); without one they are dropped.
    void onPointer(std::function<void(const ScriptEvent&)> handler) { pointer_ = std::move(handler); }
    /// A `quit` event has come: the run ends now.
    bool quitRequested() const { return quit_; }

private:
    GameInput& input_;
    host::Host& host_;
    Script script_;
    const GameTypes& types_;
    std::ostream& out_;
    /// Next event to apply.
    size_t next_ = 0;
    /// Host time at the first beforeFrame: the script's time 0.
    std::optional<double> start_;
    /// Axes held by the last `stick`, while no walk runs.
    std::optional<host::vec2> held_;
    /// The walk under way.
    std::optional<PathWalker> walk_;
    bool quit_ = false;
    std::function<void(const ScriptEvent&)> pointer_;

    void apply(const ScriptEvent& e);
    host::Joystick* joystick() const;
};

}  // namespace app
