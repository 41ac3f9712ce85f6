#pragma once
// Plays a recording back into a run: before each frame, the input the recorded run's game got
// before that frame, through the same door (GameInput); the frame's recorded time step; after the
// frames the recording checked, the state's checksums against the recorded ones. The first
// departure is told on the error stream with the frame and the sections that differ.
#include <cstdint>
#include <iosfwd>

#include "app/input/GameInput.h"
#include "app/record/Recording.h"

namespace app {

class Replay {
public:
    /// Prepares `recording` for `input`'s host, whose scene is loaded and which has not run a
    /// frame: the save the recorded run started from goes into the host's store (keep it in
    /// memory: the replay never touches the player's save) and the time-0 registry writes are
    /// set up. `sceneChecksum` is the checksum of the scene file loaded, compared with the
    /// recorded one. The recorded run's labelled dumps go to `out` again, messages to `err`.
    Replay(GameInput& input, Recording recording, const std::string& sceneChecksum, std::ostream& out,
           std::ostream& err);

    /// The run begins, before the welcome back: the log becomes the recorded run's as it began.
    void begin();
    /// Gives the game the input of the coming frame, or after the last frame the input that came
    /// before the quit path. Call before each frame.
    void beforeFrame();
    /// Frames the recorded run played before its play began: the begin pass and the welcome
    /// back's catch-up, to its end or to where it was stopped.
    uint64_t catchUpFrames() const { return rec_.start.catchUp; }
    /// The coming frame's time step.
    double dt() const { return dt_; }
    /// Every recorded frame has been played.
    bool done() const;
    /// Compares the state after a frame the recording checked.
    void afterFrame();
    /// Compares the state after the quit path with the recorded end, when every frame was played.
    void afterQuit();
    /// The replay's state has differed from the recording's at least once (or input was lost).
    bool departed() const { return departed_; }

private:
    GameInput& input_;
    host::Host& host_;
    Recording rec_;
    std::ostream& out_;
    std::ostream& err_;
    double dt_ = 0;
    /// The next frame line and the next check to reach.
    size_t nextFrames_ = 0;
    size_t nextCheck_ = 0;
    /// Play frames run (after the welcome back's catch-up).
    uint64_t played_ = 0;
    bool catchUpChecked_ = false;
    bool endApplied_ = false;
    bool departed_ = false;
    /// The last frame whose state matched the recording (0: the start).
    uint64_t matchedAt_ = 0;

    void apply(const std::vector<InputEvent>& events, int line);
    void compare(const Recording::Check& check);
    std::string where(int line) const;
};

}  // namespace app
