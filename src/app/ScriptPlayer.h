#pragma once
// Plays a script into a running host: before each frame, every event whose time has come.
#include <functional>
#include <iosfwd>
#include <optional>

#include "app/GameTypes.h"
#include "app/PathWalker.h"
#include "app/Script.h"
#include "host/Host.h"
#include "host/Input.h"

namespace app {

class ScriptPlayer {
public:
    /// Name of the root node that carries the time-0 registry writes.
    static constexpr const char* kPresetsNode = "ScriptPresets";

    /// Prepares `script` (already checked against the host's scene) before the first frame; state
    /// dumps go to `out`, one JSON object a line.
    ScriptPlayer(host::Host& host, Script script, const GameTypes& types, std::ostream& out);

    /// Applies every event due by the time played since the first call (a welcome back's catch-up
    /// comes before it), in order, then steers the joystick for
    /// the coming frame. Call before each frame (and once more when the run ends).
    void beforeFrame();
    /// Where mouse events go (a window); without one they are dropped.
    void onPointer(std::function<void(const ScriptEvent&)> handler) { pointer_ = std::move(handler); }
    /// A `quit` event has come: the run ends now.
    bool quitRequested() const { return quit_; }

private:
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
    /// Writes a `set` event's values into the scene's registry; a failure is logged.
    static void writeRegistry(host::Host& host, const Script& script, const GameTypes& types,
                              const ScriptEvent& e);
    host::Joystick* joystick() const;
};

}  // namespace app
