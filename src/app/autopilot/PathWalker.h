#pragma once
// Steers the joystick so that the avatar walks to a target along a navmesh path, around the walls
// and machines in the way, as a player would.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/ComponentLookup.h"
#include "host/Host.h"
#include "host/devices/Input.h"

namespace app {

class PathWalker {
public:
    /// Arrived once the avatar stands this close to the target (horizontal distance).
    static constexpr float kArrivalDistance = 0.3f;
    /// A path corner this close counts as passed; below the arrival distance, above one step.
    static constexpr float kCornerReach = 0.25f;
    /// The path is planned again this often, seconds, so moving targets and pushes are followed.
    static constexpr double kReplanInterval = 0.5;
    /// Farther than this from the path leg being walked, the avatar has strayed: plan again.
    static constexpr float kStrayDistance = 1.0f;
    /// An avatar that has not moved kStuckMove in kStuckSeconds cannot get there: give up.
    static constexpr float kStuckMove = 0.1f;
    static constexpr double kStuckSeconds = 2.0;

    PathWalker(host::SceneNode& target, std::string name);
    /// A walk to a fixed point of the floor.
    PathWalker(host::vec3 point, std::string name);

    /// The node a walk target names, or null with the reason in `problem`: a component type (the
    /// first active one, else the first hidden one), "Type#i" (entry i of the registry list of
    /// that type) or a node path.
    static host::SceneNode* resolve(const ComponentLookup& lookup, const std::string& target,
                                    std::string& problem);

    /// Pushes the stick toward the next corner of the path for one frame. Centres the stick and
    /// returns false once the avatar has arrived, or has given up (the target is gone, or the
    /// avatar is stuck; both logged as warnings).
    bool steer(host::Host& host, const host::SceneNode& avatar, host::Joystick& stick);

private:
    /// The node walked to, or the point when there is no node.
    host::Ref<host::SceneNode> target_;
    std::optional<host::vec3> point_;
    /// The target as the script names it, for log lines.
    std::string name_;
    /// Corners of the current path, from the avatar to the target.
    std::vector<host::vec3> corners_;
    /// Index of the corner being walked to.
    size_t next_ = 0;
    /// Host time of the last plan.
    double plannedAt_ = -std::numeric_limits<double>::infinity();
    /// Where the avatar last stood when it was seen moving, and when.
    host::vec3 lastMovedFrom_{0, 0, 0};
    double lastMovedAt_ = 0;
    bool started_ = false;

    void plan(host::Host& host, host::vec3 from, host::vec3 to);
    bool strayed(host::vec3 at) const;
};

}  // namespace app
