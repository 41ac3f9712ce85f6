/*
 * Turns a running game into lines of text, written as play goes on. start() only gathers the
 * opening values; the first frame(), or end() if no frame came, writes them, because the
 * catch-up's frame count is known only then. Each game takes start(), then frame() and
 * afterFrame() by turns, then end(). newGame() resets the counters and the remembered input so the
 * same round can repeat in one file, and finish() commits it.
 */
#include "app/record/RecordingWriter.h"

#include "app/run/StateDump.h"

namespace app {

RecordingWriter::RecordingWriter(host::Host& host, const GameTypes& types, Recording::Start start)
    : host_(&host), types_(types), start_(std::move(start)) {}

bool RecordingWriter::open(const std::string& path, std::string& problem) {
    if (!out_.open(path, problem, WholeFile::Kind::Output, "the recording")) return false;
    line(Recording::versionLine());
    return true;
}

void RecordingWriter::newGame(host::Host& host) {
    host_ = &host;
    line(Recording::newGameLine());
    // With no last input, the new game's first frame line is not told against the game before.
    last_.reset();
    started_ = false;
    playStart_ = 0;
    nextCheck_ = Recording::kCheckEvery;
    frame_ = 0;
}

void RecordingWriter::line(const std::string& text) {
    out_.write(text);
    out_.write("\n");
}

StateChecksums RecordingWriter::state() {
    return Recording::checksums(StateDump::capture(*host_, types_));
}

void RecordingWriter::start(int64_t now, std::vector<host::SaveStore::Row> save,
                            std::vector<host::Json> presets, std::vector<host::LogLine> log) {
    start_.now = now;
    start_.save = std::move(save);
    start_.presets = std::move(presets);
    start_.log = std::move(log);
}

void RecordingWriter::writeStart() {
    if (started_) return;
    started_ = true;
    start_.catchUp = host_->frame();
    playStart_ = host_->time();
    line(Recording::startLine(start_));
}

void RecordingWriter::frame(uint64_t frame, const FrameInput& input) {
    writeStart();
    frame_ = frame;
    Recording::frameLine(line_, frame, input, last_ ? &*last_ : nullptr);
    if (!line_.empty()) line(line_);
    // Only what stays from frame to frame is told against; lifts and events are the frame's own.
    if (!last_) last_.emplace();
    last_->dt = input.dt;
    last_->stick = input.stick;
    last_->fingers = input.fingers;
}

void RecordingWriter::afterFrame() {
    const double played = host_->time() - playStart_ + host::Host::kTimeEpsilon;
    // A long frame may pass several marks but writes one check: with K for kCheckEvery, going from
    // 0.9 K to 2.5 K writes one line and moves the next mark to 3 K.
    if (played < nextCheck_) return;
    while (nextCheck_ <= played) nextCheck_ += Recording::kCheckEvery;
    line(Recording::checkLine(frame_, state()));
}

void RecordingWriter::end(uint64_t frames, const std::vector<InputEvent>& events) {
    writeStart();
    line(Recording::endLine(frames, events, state()));
}

bool RecordingWriter::finish(std::string& problem) {
    return out_.commit(problem);
}

}  // namespace app
