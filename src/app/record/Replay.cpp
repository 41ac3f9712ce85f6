/*
 * Feeds a recording's input to a live game and compares the two states as it goes. The constructor
 * restores the save and presets, begin() restores the log, and then beforeFrame() and afterFrame()
 * are called around each play frame, with afterQuit() last. Two cursors, nextFrames_ and
 * nextCheck_, walk the recorded lines in order while played_ counts finished frames. Once
 * departed_ is set, by a lost click, a different catch-up or a failed check, no further state is
 * compared.
 */
#include "app/record/Replay.h"

#include <ostream>
#include <sstream>

#include "app/run/StateDump.h"
#include "host/save/SaveStore.h"

namespace app {

Replay::Replay(GameInput& input, Recording recording, const std::string& sceneChecksum, std::ostream& out,
               std::ostream& err)
    : input_(input), host_(input.host()), rec_(std::move(recording)), out_(out), err_(err) {
    // A different scene only brings a warning: departed_ stays false, so the checks still run and
    // tell whether the difference matters.
    if (sceneChecksum != rec_.start.sceneChecksum)
        err_ << "platehouse: " << where(2)
             << ": the scene is not the one recorded (its checksum differs); the replay may depart from "
                "the recording\n";
    host_.saveStore().restore(rec_.start.save);
    for (const host::Json& values : rec_.start.presets) input_.presetRegistry(values, where(2));
}

std::string Replay::where(int line) const {
    return rec_.file + ":" + std::to_string(line);
}

bool Replay::done() const {
    return played_ >= rec_.frameCount;
}

void Replay::begin() {
    // The log as the recorded run had it: its window's and its save's lines, not this run's.
    host::Log& log = host_.log();
    log.clear();
    // Echo is off while the recorded lines are put back, so they fill the log without being
    // printed by this run; the host's own option then decides again.
    log.setEcho(false);
    for (const host::LogLine& line : rec_.start.log) log.write(line.level, line.text);
    log.setEcho(host_.options().echoLog);
}

void Replay::beforeFrame() {
    if (!catchUpChecked_) {
        // The catch-up ran before: from the same save and clock it plays as many frames.
        catchUpChecked_ = true;
        if (host_.frame() != rec_.start.catchUp) {
            err_ << "platehouse: " << where(2) << ": the welcome back played " << host_.frame()
                 << " frames before play began, the recorded run's " << rec_.start.catchUp
                 << "; the replay departs from the recording\n";
            departed_ = true;
        }
    }
    // When all frames are played, the coming step is the quit path. endApplied_ keeps the closing
    // events from being applied again if this is called more than once.
    if (done()) {
        if (!endApplied_) apply(rec_.endEvents, rec_.end.line);
        endApplied_ = true;
        return;
    }
    // Recorded frames count from 1, so with played_ at 4 the coming frame is 5. If the next
    // recorded line is for frame 8, frames 5 to 7 return here, and the time step, stick and
    // fingers stay as they were last set.
    const uint64_t frame = played_ + 1;
    if (nextFrames_ >= rec_.frames.size() || rec_.frames[nextFrames_].frame != frame) return;
    const Recording::Frames& f = rec_.frames[nextFrames_++];
    apply(f.events, f.line);
    if (f.dt) dt_ = *f.dt;
    if (f.stick) {
        if (host::Joystick* stick = input_.joystick()) stick->setAxes(f.stick->x, f.stick->y);
    }
    // Each lift as it came (a finger pressed and lifted between two frames included), then the
    // fingers down: the host's list comes out in the recorded order.
    host::Input& fingers = host_.input();
    for (const host::Finger& lifted : f.lifted) {
        fingers.press(lifted.id, lifted.screenPosition);
        fingers.lift(lifted.id);
    }
    if (f.fingers)
        for (const host::Finger& down : *f.fingers) fingers.press(down.id, down.screenPosition);
}

void Replay::apply(const std::vector<InputEvent>& events, int line) {
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::Click:
                if (host::UIButton* button = input_.buttonAt(e.text, e.node)) {
                    input_.click(*button);
                } else {
                    err_ << "platehouse: " << where(line) << ": no button at " << e.text
                         << " in this scene; the click is lost and the replay departs from the recording\n";
                    departed_ = true;
                }
                break;
            case InputEvent::Kind::Set:
                input_.writeRegistry(e.values, where(line));
                break;
            case InputEvent::Kind::Log:
                host_.log().write(e.level, e.text);
                break;
            case InputEvent::Kind::Back:
                input_.back();
                break;
            case InputEvent::Kind::Pause:
                input_.pause(e.text);
                break;
            case InputEvent::Kind::Resume:
                input_.resume();
                break;
            case InputEvent::Kind::Dump:
                input_.dump(e.text, out_);
                break;
        }
    }
}

void Replay::compare(const Recording::Check& check) {
    // Only the first departure is reported, since later differences would mostly follow from it.
    if (departed_) return;
    const std::vector<std::string> differ =
        Recording::differences(check.state, Recording::checksums(StateDump::capture(host_, input_.types())));
    if (differ.empty()) {
        // Kept for the message of a later departure; 0 can stand for the start because frames
        // count from 1.
        matchedAt_ = check.frame;
        return;
    }
    departed_ = true;
    std::string sections;
    for (const std::string& s : differ) sections += (sections.empty() ? "" : ", ") + s;
    std::ostringstream time;
    time << host_.time();
    err_ << "platehouse: " << where(check.line) << ": the replay departs from the recording at frame "
         << check.frame << " (" << time.str() << " s of play"
         << (check.line == rec_.end.line ? ", after the quit path" : "") << "): " << sections << " differ"
         << (differ.size() == 1 ? "s" : "") << "; the state last matched "
         << (matchedAt_ ? "after frame " + std::to_string(matchedAt_) : std::string("at the start")) << '\n';
}

void Replay::afterFrame() {
    // Counted before the comparison, so the check recorded after frame 1 is met when played_ is 1.
    // At most one check is taken per frame.
    ++played_;
    if (nextCheck_ < rec_.checks.size() && rec_.checks[nextCheck_].frame == played_)
        compare(rec_.checks[nextCheck_++]);
}

void Replay::afterQuit() {
    // A replay stopped early has no recorded state to be held against, so the end is compared only
    // when every frame was played.
    if (done()) compare(rec_.end);
}

}  // namespace app
