#pragma once
// The one door through which input reaches the game, whoever gives it: the window's mouse, touch,
// keys and gamepad, a script, the autopilot, a replay. HUD clicks and a script's registry writes
// go in through here when they happen; the joystick's axes and the touch fingers are read off the
// host's devices here, right before each frame, as that frame will see them; and every frame runs
// from here with its time step. So a recording made here holds exactly what the game got, however
// it was played, and a replay put in here gives the game the same again.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "app/record/Recording.h"
#include "host/Host.h"
#include "host/devices/Hud.h"
#include "host/devices/Input.h"

namespace app {

class RecordingWriter;

class GameInput {
public:
    GameInput(host::Host& host, const GameTypes& types);

    host::Host& host() { return host_; }
    const GameTypes& types() const { return types_; }
    /// The joystick the game reads (the first on a node with the joystick tag), or null.
    host::Joystick* joystick();

    /// A click on a HUD button: a mouse or a finger on it in the window, a script's or the
    /// autopilot's tap, a replayed click. The button takes it only while shown and interactable.
    void click(host::UIButton& button);
    /// Registry fields written between frames (a script's `set`); a failure is logged, with `where`.
    void writeRegistry(const host::Json& values, const std::string& where);
    /// Registry fields written during the first frame's begin pass, right after the save loads, so
    /// the game begins as if the save had held them. Only before the first frame.
    void presetRegistry(host::Json values, std::string where);
    /// The player asked to close the open menu (a gamepad's B).
    void back();
    /// A labelled dump of the state (a script's `dump`), printed to `out` as one JSON line; a
    /// recording keeps it, so that its replay prints it again.
    void dump(const std::string& label, std::ostream& out);
    /// The window stopped playing frames (`why`: focus lost, Esc) or went on.
    void pause(const std::string& why);
    void resume();

    /// The run begins: its wall clock reads `now` (Unix seconds), and what a recording keeps of how
    /// it began is taken (the save as stored, the log). Call before the welcome back's catch-up;
    /// the first input or frame calls it with the host's clock otherwise.
    void begin(int64_t now);
    /// The welcome back's catch-up frames have run: what they logged is the game's.
    void caughtUp() { seeLog(); }
    /// Runs one frame of `dt` seconds.
    void tick(double dt);
    /// The end of the run: the input after the last frame, then the quit path (onQuit everywhere).
    void quit();

    /// Hands every frame from now on to `writer`, before it runs; null for none.
    void recordTo(RecordingWriter* writer) { writer_ = writer; }
    /// The button a click recorded at `path` / `node` reaches in this scene, or null.
    host::UIButton* buttonAt(const std::string& path, const std::vector<int>& node) const;

private:
    host::Host& host_;
    const GameTypes& types_;
    RecordingWriter* writer_ = nullptr;
    /// The run has begun (see begin).
    bool started_ = false;
    /// Frames run through here.
    uint64_t played_ = 0;
    /// Log lines written (kept or dropped) when the game last finished something; lines after them
    /// were written by the app (a script's warning), not by the game, and are input to replay.
    size_t logSeen_ = 0;
    /// What came since the last frame, for the writer.
    std::vector<InputEvent> pending_;
    /// The coming frame's input, kept for its room.
    FrameInput frame_;
    /// Registry writes for the first frame's begin pass.
    std::shared_ptr<std::vector<std::pair<host::Json, std::string>>> presets_;
    /// The joystick the game reads, found once.
    host::Ref<host::Joystick> joystick_;

    /// Begins the run with the host's clock, unless it has begun.
    void start();
    /// Takes the lines the app logged since the game last wrote as input events.
    void takeAppLog();
    /// Marks everything logged so far as seen.
    void seeLog();
    void record(InputEvent e);
    /// Writes `values` into the registry; a failure is logged.
    static void write(host::Host& host, const GameTypes& types, const host::Json& values,
                      const std::string& where);
};

}  // namespace app
