#pragma once
// A recorded run: everything a run needs to be played again, frame by frame, with the same time
// steps and the same input, in a JSON-lines file that a person can read:
//
//   {"platehouse": "recording", "version": 1}                       what the file is, always first
//   {"start": {"seed": 1, "scene": null, "sceneChecksum": "…",     how the run began: the seed, the
//     "screen": [1080, 1920], "frameTime": 0.016, "now": 1798…,     scene (null: the game's own), the
//     "catchUp": 0, "madeIn": "window", "save": [...],              wall clock, the welcome back's
//     "presets": [...], "log": [...]}}                              frames, the save as stored, log
//   {"frame": 1, "dt": 0.016, "stick": [0, 0]}                      what reached the game before a
//   {"frame": 40, "stick": [0.2, 1], "fingers": [[0, 360, 700]]}    frame; frames without a line
//   {"frame": 95, "lifted": [[0, 360, 700]], "fingers": [],         repeat the one before them
//     "events": [{"click": "Gym/HUD/Button", "node": [0, 4, 1]}]}   (same dt, stick and fingers)
//   {"check": 300, "state": {"time": "…", "registry": "…", …}}      state checksums after a frame
//   {"end": 600, "events": [...], "state": {...}}                   the last frame, the input after
//                                                                   it, the state after the quit
//   {"newGame": true}                                               a new game chosen in the window:
//   {"start": {...}} ... {"end": ...}                               the same again for that game
//
// A frame line names the frame (from 1, the first after the welcome back's catch-up, which a replay
// plays again from the same save and clock) and only what changed there: "dt" (its time step, kept for
// the frames after), "stick" (the joystick's axes), "fingers" (every finger down, [id, x, y] on the
// reference screen), "lifted" (the fingers lifted since the frame before, in order) and "events"
// (what came between the two frames, in order: {"click": path, "node": child indices},
// {"set": {field: value}}, {"back": true} (close the open menu), a line the app logged as
// {"info"|"warning"|"error"|"debug": text},
// {"pause": why}, {"resume": true}, {"dump": label} (a script's labelled state dump, printed).
// Between two lines of frames at most kCheckEvery seconds of play pass, as the checks come at that
// pace: a frame beyond that is refused. The save is kept as the store holds it, [key, type, value as
// JSON text] per slot, so a replay starts from the same save without the player's file.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/run/StateDump.h"
#include "host/Log.h"
#include "host/Math.h"
#include "host/devices/Input.h"
#include "host/save/SaveStore.h"

namespace app {

/// A recording the game cannot play; the message starts with "FILE:LINE: " (or "FILE: ").
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One input that came between two frames, in the order it came.
struct InputEvent {
    enum class Kind { Click, Set, Back, Log, Pause, Resume, Dump };
    Kind kind = Kind::Click;
    /// Click: the button's node path; Log: the line; Pause: what paused the game; Dump: its label.
    std::string text;
    /// Click: the child index of each node from the scene's root down to the button.
    std::vector<int> node;
    /// Log: the line's level.
    host::LogLevel level = host::LogLevel::Info;
    /// Set: registry field names and values.
    host::Json values;
};

/// What reached the game before one frame.
struct FrameInput {
    /// The frame's time step, seconds.
    double dt = 0;
    /// The joystick's axes as the frame reads them; empty when the scene has no joystick.
    std::optional<host::vec2> stick;
    /// The fingers down and those lifted since the frame before, as the host dispatches them.
    std::vector<host::Finger> fingers;
    std::vector<host::Finger> lifted;
    /// What came between the frame before and this one, in order.
    std::vector<InputEvent> events;
};

/// Checksums of the state, one per top-level section of the state dump, in its order.
using StateChecksums = std::vector<std::pair<std::string, std::string>>;

class Recording {
public:
    /// The version this build writes and reads.
    static constexpr int kVersion = 1;
    /// Host seconds between two state checksums.
    static constexpr double kCheckEvery = 5;
    /// The largest recording read: hours of play with a finger on the screen all the time.
    static constexpr size_t kMaxBytes = 256u << 20;

    /// How the run began.
    struct Start {
        uint64_t seed = 1;
        /// The scene file as given on the command line; empty for the game's own.
        std::string scene;
        /// Checksum of the scene file's bytes.
        std::string sceneChecksum;
        /// The reference screen the HUD and taps are laid out on.
        host::vec2 screen{0, 0};
        /// The headless frame length, which the welcome back's catch-up frames also take, seconds.
        double frameTime = 0;
        /// The wall clock when play began (Unix seconds), from which the welcome back reckons the
        /// time away.
        int64_t now = 0;
        /// Frames the welcome back played before the first recorded frame.
        uint64_t catchUp = 0;
        /// "window" or "headless", for the reader.
        std::string madeIn;
        /// Every slot the save store held when the run began.
        std::vector<host::SaveStore::Row> save;
        /// Registry writes at the first frame's begin, right after the save loads.
        std::vector<host::Json> presets;
        /// The host log as it stood before the first input.
        std::vector<host::LogLine> log;
    };
    /// One frame line: the frame and what changed there.
    struct Frames {
        uint64_t frame = 0;
        int line = 0;
        std::optional<double> dt;
        std::optional<host::vec2> stick;
        std::optional<std::vector<host::Finger>> fingers;
        std::vector<host::Finger> lifted;
        std::vector<InputEvent> events;
    };
    /// The state's checksums after a frame (after the quit path, for the end).
    struct Check {
        uint64_t frame = 0;
        int line = 0;
        StateChecksums state;
    };

    std::string file;
    Start start;
    /// Frame lines, in frame order, the first for frame 1.
    std::vector<Frames> frames;
    /// Checks, in frame order.
    std::vector<Check> checks;
    /// Frames the run played.
    uint64_t frameCount = 0;
    /// Input after the last frame, before the quit path.
    std::vector<InputEvent> endEvents;
    /// The state after the quit path, as the run printed it.
    Check end;
    /// The games the player began after this one with New game, in order (each without later ones).
    std::vector<Recording> later;

    /// Reads and parses a recording (at most kMaxBytes); throws RecordingError.
    static Recording load(const std::string& path);
    /// Parses a recording; `file` names it in errors. Refuses a line that is not JSON, an unknown
    /// key, a bad value, frames out of order, and a file that stops before its end line.
    static Recording parse(std::istream& in, const std::string& file);

    /// The lines a recording is written in, without their newline.
    static std::string versionLine();
    static std::string startLine(const Start& start);
    /// Writes into `line` the line of frame `frame`, holding only what differs from `before` (all
    /// of it when there is no frame before); empty when nothing differs and nothing came. Written
    /// by hand into the caller's buffer, so a frame of drags allocates nothing.
    static void frameLine(std::string& line, uint64_t frame, const FrameInput& input,
                          const FrameInput* before);
    static std::string checkLine(uint64_t frame, const StateChecksums& state);
    static std::string endLine(uint64_t frames, const std::vector<InputEvent>& events,
                               const StateChecksums& state);
    static std::string newGameLine();

    /// A checksum of every section of `state`.
    static StateChecksums checksums(const StateDump::Json& state);
    /// The sections whose checksums differ (or that only one side has), in the recorded order.
    static std::vector<std::string> differences(const StateChecksums& recorded, const StateChecksums& now);
    /// The checksum of some bytes, as 16 hexadecimal digits (64-bit FNV-1a).
    static std::string checksum(std::string_view bytes);
};

}  // namespace app
