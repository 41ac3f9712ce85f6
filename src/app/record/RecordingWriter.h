#pragma once
// Writes a recording (see Recording.h) as the run plays: the start at the first input, a line for
// each frame whose input differs from the frame before, the state's checksums every few seconds of
// play, and the end after the quit path; after a new game chosen in the window, the same again for
// that game. Lines are written as they come, so a recording of hours never sits in memory, into a
// file that takes the recording's name only when the run is over (see WholeFile).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "app/WholeFile.h"
#include "app/record/Recording.h"
#include "host/Host.h"

namespace app {

class RecordingWriter {
public:
    /// Records `host`'s run; `start` gives what the command line chose (seed, scene, screen).
    RecordingWriter(host::Host& host, const GameTypes& types, Recording::Start start);

    /// Starts the recording for `path` (which stays as it is until finish()); false with
    /// `problem` when no file can be made there.
    bool open(const std::string& path, std::string& problem);
    /// The game before has ended (its end line is written) and a new one begins in `host`, from its
    /// own save and clock: the recording says so and goes on with the new game's start.
    void newGame(host::Host& host);
    /// The checksum of the scene file, once it has loaded.
    void setSceneChecksum(std::string checksum) { start_.sceneChecksum = std::move(checksum); }

    /// The run's start, before the welcome back: the wall clock, the save as the store holds it,
    /// the time-0 registry writes and the log. Written with the first frame, after the catch-up.
    void start(int64_t now, std::vector<host::SaveStore::Row> save, std::vector<host::Json> presets,
               std::vector<host::LogLine> log);
    /// What play frame `frame` (from 1) gets, before it runs.
    void frame(uint64_t frame, const FrameInput& input);
    /// After a frame: the state's checksums when another kCheckEvery seconds of play have passed.
    void afterFrame();
    /// After the quit path, `frames` played: the input since the last frame and the state as the
    /// run ends.
    void end(uint64_t frames, const std::vector<InputEvent>& events);
    /// The run is over: the recording takes its name. False with `problem` when a line did not
    /// reach the file (the old file at its name then stays as it was).
    bool finish(std::string& problem);

private:
    host::Host* host_;
    const GameTypes& types_;
    Recording::Start start_;
    WholeFile out_;
    /// The last frame's input, which the next line is told against.
    std::optional<FrameInput> last_;
    /// The start line is written.
    bool started_ = false;
    /// Host time when play began, and seconds of play at the next checksums.
    double playStart_ = 0;
    double nextCheck_ = Recording::kCheckEvery;
    /// The last frame recorded.
    uint64_t frame_ = 0;
    /// The frame line being written, kept for its room.
    std::string line_;

    void line(const std::string& text);
    /// Writes the start line, after the catch-up frames the host has run.
    void writeStart();
    StateChecksums state();
};

}  // namespace app
