/*
 * Walks the avatar to a node or a fixed point by setting the joystick once per call. steer()
 * tests, in this order, that the target still exists, that the avatar has not arrived and that it
 * still makes progress; then it plans if needed and aims at the next corner. plan() replaces
 * corners_ and rewinds next_, steer() advances next_ as corners are passed, and strayed() reads
 * both to find the current leg. When the walk ends the stick is centred before false is returned.
 * resolve() keeps no state: it turns a target's text into the node a walk can be built with.
 */
#include "app/autopilot/PathWalker.h"

#include <charconv>
#include <cmath>

#include "host/Log.h"
#include "host/navigation/Navigation.h"

namespace app {

namespace {
/// Distance on the floor plane: the avatar's height above its target does not matter.
float flatDistance(host::vec3 a, host::vec3 b) {
    return glm::length(host::vec2(a.x - b.x, a.z - b.z));
}

/// Distance on the floor plane from `p` to the segment a-b.
float flatDistanceToSegment(host::vec3 p, host::vec3 a, host::vec3 b) {
    // Projects p onto the segment and clamps to its ends. With a at (0, 0), b at (4, 0) and p at
    // (5, 1), t is 20 / 16, clamped to 1, so the distance is taken to b: about 1.41. A segment of
    // zero length would divide by zero, so t stays 0 and the distance is to a.
    const host::vec2 q(p.x, p.z), s(a.x, a.z), e(b.x, b.z);
    const host::vec2 d = e - s;
    const float len2 = glm::dot(d, d);
    const float t = len2 > 0 ? glm::clamp(glm::dot(q - s, d) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(q - (s + t * d));
}
}  // namespace

PathWalker::PathWalker(host::SceneNode& target, std::string name)
    : target_(&target), name_(std::move(name)) {}

// target_ stays empty here, so steer() has to test point_ before it touches the target.
PathWalker::PathWalker(host::vec3 point, std::string name) : point_(point), name_(std::move(name)) {}

// The forms are tried in a fixed order: a '#' anywhere makes it a list entry, then a known
// component type, then a node path. A form that matches but finds nothing ends with its own
// message and does not fall through to the next.
host::SceneNode* PathWalker::resolve(const ComponentLookup& lookup, const std::string& target,
                                     std::string& problem) {
    const host::Scene& scene = lookup.scene();
    const std::string quoted = "\"" + host::excerpt(target) + "\"";
    if (const size_t hash = target.find('#'); hash != std::string::npos) {
        const std::string type = target.substr(0, hash);
        const std::string digits = target.substr(hash + 1);
        const RegistryList* list = lookup.listOf(type);
        if (!list) {
            std::string known;
            for (const RegistryList& l : lookup.types().lists) known += (known.empty() ? "" : ", ") + l.type;
            problem = quoted + ": Type#i names a registry list entry, and only " + known + " have lists";
            return nullptr;
        }
        size_t index = 0;
        // Parsing stops at the first character that is not a digit, so "2x" yields 2 with `end`
        // short of the string's end; comparing `end` rejects it. A minus sign or a number too
        // large for size_t fails through `ec`.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
            problem = quoted + ": expected a list index after #";
            return nullptr;
        }
        if (!lookup.registry()) {
            problem =
                quoted + ": the scene has no " + lookup.types().registry + " to hold the list " + list->field;
            return nullptr;
        }
        const std::vector<host::Component*> entries = lookup.entries(*list);
        if (index >= entries.size()) {
            problem = quoted + ": the registry list " + list->field + " has " +
                      std::to_string(entries.size()) + " entries";
            return nullptr;
        }
        // Empty entries keep their place in the list, so an index counts them too.
        if (!entries[index]) {
            problem =
                quoted + ": entry " + host::excerpt(digits) + " of " + list->field + " names no " + type;
            return nullptr;
        }
        return &entries[index]->node();
    }
    if (host::ComponentTypes::all().find(target)) {
        if (host::Component* c = lookup.first(target)) return &c->node();
        // A station still hidden behind a locked area is where it will appear.
        const std::vector<host::Component*> hidden = lookup.all(target, true);
        if (!hidden.empty()) return &hidden.front()->node();
        problem = quoted + ": the scene has no " + target;
        return nullptr;
    }
    if (host::SceneNode* node = scene.findPath(target)) return node;
    problem = "unknown target " + quoted + ": not a component type, Type#i or node path of the scene";
    return nullptr;
}

void PathWalker::plan(host::Host& host, host::vec3 from, host::vec3 to) {
    // The new path starts where the avatar stands now, so progress along the old corners no longer
    // applies and next_ returns to 0.
    corners_ = host.navigation().findPath(from, to);
    next_ = 0;
    plannedAt_ = host.time();
}

bool PathWalker::strayed(host::vec3 at) const {
    // With no corner left, or no path at all, there is no leg to stray from; replanning then waits
    // for the interval.
    if (next_ >= corners_.size()) return false;
    // The first corner has none before it, so its leg shrinks to a point and the distance is
    // measured to that corner.
    const host::vec3 legStart = next_ > 0 ? corners_[next_ - 1] : corners_[next_];
    return flatDistanceToSegment(at, legStart, corners_[next_]) > kStrayDistance;
}

bool PathWalker::steer(host::Host& host, const host::SceneNode& avatar, host::Joystick& stick) {
    host::SceneNode* target = target_.get();
    // A node already marked for destruction counts as gone, even though the reference still
    // reaches it.
    if (!point_ && (!target || target->pendingDestroy())) {
        host.log().warning("walkTo " + name_ + ": the target is gone; the avatar stops");
        stick.setAxes(0, 0);
        return false;
    }
    const host::vec3 at = avatar.position();
    const host::vec3 goal = point_ ? *point_ : target->position();
    // Tested before the stuck check, so an avatar standing at its goal is reported as arrived and
    // not as stuck.
    if (flatDistance(at, goal) <= kArrivalDistance) {
        stick.setAxes(0, 0);
        return false;
    }

    const double now = host.time();
    // The reference position moves on only after more than kStuckMove, so slow progress adds up:
    // at 0.04 units a frame the third frame reaches 0.12 and restarts the clock. started_ keeps
    // the first call from measuring against the initial zero position.
    if (!started_ || flatDistance(at, lastMovedFrom_) > kStuckMove) {
        started_ = true;
        lastMovedFrom_ = at;
        lastMovedAt_ = now;
    } else if (now - lastMovedAt_ > kStuckSeconds) {
        host.log().warning("walkTo " + name_ + ": the avatar is stuck " +
                           std::to_string(flatDistance(at, goal)) + " units away; it stops");
        stick.setAxes(0, 0);
        return false;
    }

    // The tolerance lets summed frame times that fall a hair short of the interval count as full.
    // plannedAt_ begins at minus infinity, so the first call plans.
    if (now - plannedAt_ >= kReplanInterval - host::Host::kTimeEpsilon || strayed(at)) plan(host, at, goal);
    while (next_ < corners_.size() && flatDistance(at, corners_[next_]) <= kCornerReach) ++next_;

    // Past the last corner (or with no path at all) the target itself is straight ahead.
    const host::vec3 aim = next_ < corners_.size() ? corners_[next_] : goal;
    // Never zero: passed corners are skipped and the goal is farther than the arrival distance.
    const host::vec2 heading = glm::normalize(host::vec2(aim.x - at.x, aim.z - at.z));
    // The heading has length 1, so the stick is pushed fully; world x goes to the horizontal axis
    // and world z to the vertical one.
    stick.setAxes(heading.x, heading.y);
    return true;
}

}  // namespace app
