#pragma once
// Writes a recording (see Recording.h) as the run plays: the start at the first input, a line for
// each frame whose input differs from the frame before, the state's checksums every few seconds of
// play, and the end after the quit path. Lines are written as they come, so a recording of hours
// never sits in memory.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "app/Recording.h"
#include "host/Host.h"

namespace app {

class RecordingWriter {
public:
    /// Records `host`'s run; `start` gives what the command line chose (seed, scene, screen).
    RecordingWriter(host::Host& host, const GameTypes& types, Recording::Start start);

    /// Opens `path` for writing, emptying it; false with `problem` when it cannot.
    bool open(const std::string& path, std::string& problem);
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
    /// Whether every line reached the file; false with `problem` when one did not.
    bool finished(std::string& problem) const;

private:
    host::Host& host_;
    const GameTypes& types_;
    Recording::Start start_;
    std::string path_;
    std::ofstream out_;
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
