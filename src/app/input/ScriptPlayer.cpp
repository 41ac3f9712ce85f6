/*
 * Carries a checked script's events to the game through GameInput as their times come. Sets due at
 * time 0 are handed over during construction, so the player must be made before the first frame.
 * After that, each call before a frame applies the due events in order and then sets the joystick
 * for that frame. A held stick and a walk last across frames, and starting one ends the other.
 */
#include "app/input/ScriptPlayer.h"

#include <ostream>

#include "app/ComponentLookup.h"
#include "app/input/TapTarget.h"
#include "app/run/StateDump.h"

namespace app {

namespace {
// The constructor and apply both ask this, so a set goes in either as a preset or as a later
// write, not both.
bool atStart(const ScriptEvent& e) {
    return e.at <= host::Host::kTimeEpsilon;
}
}  // namespace

ScriptPlayer::ScriptPlayer(GameInput& input, Script script, const GameTypes& types, std::ostream& out)
    : input_(input), host_(input.host()), script_(std::move(script)), types_(types), out_(out) {
    for (const ScriptEvent& e : script_.events())
        if (e.kind == ScriptEvent::Kind::Set && atStart(e)) input_.presetRegistry(e.values, script_.where(e));
}

void ScriptPlayer::beforeFrame() {
    const auto& events = script_.events();
    // Taken once, at the first call. If the host's clock reads 3 then, an event at 2 applies when
    // it reads 5.
    if (!start_) start_ = host_.time();
    const double now = host_.time() - *start_;
    // The tolerance lets an event apply on its frame when summed time steps fall just short of its
    // time. A quit stops the loop, so later events are dropped even if they have the same time.
    while (!quit_ && next_ < events.size() && events[next_].at <= now + host::Host::kTimeEpsilon)
        apply(events[next_++]);
    if (quit_) return;

    host::Joystick* stick = joystick();
    if (!stick) return;
    // Steering is renewed before each frame until steer returns false, which ends the walk. A held
    // stick is likewise written again each time.
    if (walk_) {
        host::SceneNode* avatar = host_.scene().findWithTag(types_.playerTag);
        if (!avatar) {
            host_.log().warning("walkTo: no avatar tagged \"" + types_.playerTag +
                                "\" any more; the walk stops");
            stick->setAxes(0, 0);
            walk_.reset();
        } else if (!walk_->steer(host_, *avatar, *stick)) {
            walk_.reset();
        }
    } else if (held_) {
        stick->setAxes(held_->x, held_->y);
    }
}

void ScriptPlayer::apply(const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::Kind::Stick:
            walk_.reset();
            held_ = e.stick;
            break;
        case ScriptEvent::Kind::WalkTo: {
            // Both modes are cleared before the lookup, so a target that no longer resolves leaves
            // no earlier movement running. The axes must then be zeroed by hand, as nothing else
            // here would reset them.
            held_.reset();
            walk_.reset();
            std::string problem;
            if (host::SceneNode* target =
                    PathWalker::resolve(ComponentLookup(host_.scene(), types_), e.text, problem)) {
                walk_.emplace(*target, e.text);
            } else {
                host_.log().warning(script_.where(e) + ": walkTo " + problem + "; the avatar stops");
                if (host::Joystick* stick = joystick()) stick->setAxes(0, 0);
            }
            break;
        }
        case ScriptEvent::Kind::Tap: {
            std::string problem;
            if (host::UIButton* button =
                    TapTarget::resolve(ComponentLookup(host_.scene(), types_), e.text, problem))
                TapTarget::tap(input_, *button, e.text, script_.where(e));
            else
                host_.log().warning(script_.where(e) + ": tap " + problem + "; nothing happens");
            break;
        }
        case ScriptEvent::Kind::Set:
            // The time-0 values went in with the save, through ScriptPresets.
            if (!atStart(e)) input_.writeRegistry(e.values, script_.where(e));
            break;
        case ScriptEvent::Kind::Dump:
            input_.dump(e.text, out_);
            break;
        case ScriptEvent::Kind::Quit:
            quit_ = true;
            break;
        case ScriptEvent::Kind::Press:
        case ScriptEvent::Kind::Drag:
        case ScriptEvent::Kind::Release:
            if (pointer_) pointer_(e);
            break;
    }
}

// Looked up anew on each call, so a joystick that has left the scene gives null instead of a stale
// pointer.
host::Joystick* ScriptPlayer::joystick() const {
    host::SceneNode* pad = host_.scene().findWithTag(types_.joystickTag);
    return pad ? pad->getComponent<host::Joystick>() : nullptr;
}

}  // namespace app
