#pragma once
// Timed player input for a headless run: a JSON-lines file, one event a line.
//
//   {"at": 1.5, "stick": [h, v]}                 hold the joystick at (h, v), each in -1 to 1
//   {"at": 2, "walkTo": "BarbellStorage"}        walk along the navmesh to a target, then stop
//   {"at": 0, "set": {"cashAmount": 500}}        write registry fields by name; a per-station list
//                                                either whole, one entry per station, or by station
//                                                name, {"equipmentSpent": {"PullUpBar": 30}}, the
//                                                others keeping the scene's first-run values
//   {"at": 5, "tap": "upgrade:trainer"}          click a HUD button: an upgrade row's, or a node path's
//   {"at": 9, "dump": "label"}                   print the state with this label
//   {"at": 20, "quit": true}                     end the run through the quit path
//   {"at": 1, "press": [x, y]}                   in a window: the mouse goes down at window
//   {"at": 1.2, "drag": [x, y]}                  pixels (x from the left, y from the bottom),
//   {"at": 2, "release": [x, y]}                 moves with the button held, and comes up
//
// A walkTo target is a component type (the first active one), "Type#i" (entry i of the registry
// list holding that type) or a node path ("Gym/Storage"). A tap on a hidden or disabled button
// does nothing, with a warning; a tap naming no button is refused before the run. Blank lines are
// allowed. Events at the same time apply in file order.
//
// An event at time t applies once host time has reached t, before the next frame runs, so the
// frame starting at t sees it: a stick at 0.5 is read first by frame 31. A `set` at time 0 goes
// in during the first frame's begin pass instead, right after the save is loaded, so the game
// begins as if the save had held it (a dump at 0 comes before that and shows the scene as
// loaded). Events after the end of the run never apply.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ComponentLookup.h"
#include "host/Math.h"
#include "host/scene/FieldCodec.h"

namespace app {

/// A script the run cannot play; the message starts with "FILE:LINE: ".
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One line of a script.
struct ScriptEvent {
    enum class Kind { Stick, WalkTo, Tap, Set, Dump, Quit, Press, Drag, Release };
    /// Host time, seconds, at which the event applies.
    double at = 0;
    Kind kind = Kind::Stick;
    /// Line of the script file, from 1.
    int line = 0;
    /// Stick: the axes held.
    host::vec2 stick{0, 0};
    /// Press, Drag, Release: the mouse position in window pixels.
    host::vec2 point{0, 0};
    /// WalkTo and Tap: the target as written; Dump: the label.
    std::string text;
    /// Set: field names and values.
    host::Json values;
};

class Script {
public:
    /// Reads and parses a script file; throws ScriptError.
    static Script load(const std::string& path);
    /// Parses a script; `file` names it in errors. Throws ScriptError for bad JSON, a missing
    /// "at", an unknown key or a bad value.
    static Script parse(std::istream& in, const std::string& file);

    /// Refuses, before the run starts, what the loaded scene cannot play: an unknown walk target,
    /// Refuses, before the run starts, what the loaded scene cannot play: an unknown walk target,
    /// a tap naming no button, an unknown or read-only registry field, a value of the wrong type,
    /// input without a joystick or without an avatar, mouse input without a window. Throws ScriptError.
    /// A per-station list a `set` gives by station name becomes the scene's whole list here.
    void check(const ComponentLookup& lookup, bool windowed = false);

    const std::string& file() const { return file_; }
    /// Every event, in time order (file order among equal times).
    const std::vector<ScriptEvent>& events() const { return events_; }
    /// "FILE:LINE", for messages about one event.
    std::string where(const ScriptEvent& e) const { return file_ + ":" + std::to_string(e.line); }
    /// How a `set` event reads its values: positions name the script line, references resolve
    /// against the scene.
    host::ReadContext readContext(const ScriptEvent& e, const host::Scene& scene) const;

private:
    std::string file_;
    std::vector<ScriptEvent> events_;
};

}  // namespace app
