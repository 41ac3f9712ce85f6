#pragma once
// Navigation on a Recast navmesh baked from the walkable floor, with DetourCrowd agents.
#include <limits>
#include <memory>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

struct dtCrowdAgent;

namespace host {

class Host;

/// Marks a floor box as walkable: its Collider box (or its node's scale) is baked into the navmesh.
class NavWalkable : public Component {};

/// Marks a static obstacle cut out of the navmesh at bake time (walls, machines); agents keep
/// their radius clear of it.
class NavObstacle : public Component {};

/// A character steered by the crowd. The crowd writes its node's world position each frame.
class NavAgent : public Component {
public:
    /// Scene: top speed, world units per second; changes apply at the next crowd update.
    /// [Limit: >= 0; a negative or unreadable speed counts as 0]
    float speed = 3.5f;
    /// Scene: how far other agents keep from its centre. [Limit: >= 0]
    float radius = 0.4f;
    /// Scene: body height, for avoidance. [Limit: > 0; otherwise kAgentHeight]
    float height = 2;
    /// Scene: how fast it reaches its speed and stops, world units per second squared. [Limit: >= 0]
    float acceleration = 20;
    /// Scene: while moving, the node turns to face its horizontal velocity.
    bool updateRotation = true;

    /// Walks to `destination` (best set to a point on the mesh, see Navigation::nearestPoint);
    /// the path is planned at the next crowd update.
    void setDestination(vec3 destination);
    vec3 destination() const { return destination_; }
    /// +infinity while a path is pending (or cannot be walked: no mesh, off the mesh, disabled
    /// with a destination), then the length of the path still to walk; 0 with no destination.
    float remainingDistance() const { return remaining_; }
    /// The velocity the crowd moved it with in the last update; zero while it is out of the crowd.
    vec3 velocity() const { return velocity_; }
    /// Overrides its current velocity; the crowd steers on from it at the next update.
    void setVelocity(vec3 v);

    void onEnabled() override;
    void onDisabled() override;
    static void declare(TypeBuilder<NavAgent>& t);

private:
    friend class Navigation;
    vec3 destination_{0, 0, 0};
    float remaining_ = 0;
    vec3 velocity_{0, 0, 0};
    /// A destination is set and not yet given up (disabling the agent clears it).
    bool hasDestination_ = false;
    /// The destination has not been handed to the crowd yet.
    bool destinationChanged_ = false;
    /// The crowd has planned a path to the current destination at least once.
    bool planned_ = false;
    /// setVelocity was called since the last crowd update.
    bool velocityChanged_ = false;
};

class Navigation {
public:
    /// Recast voxel size across the floor, world units; a power of two so floor tops at multiples
    /// of it come out exact.
    static constexpr float kCellSize = 0.125f;
    /// Recast voxel height, world units.
    static constexpr float kCellHeight = 0.125f;
    /// Radius the mesh is eroded by: agents' centres keep this far from edges and obstacles.
    static constexpr float kAgentRadius = 0.4f;
    /// Clearance an agent needs above the floor.
    static constexpr float kAgentHeight = 2;
    /// Highest step an agent walks up.
    static constexpr float kAgentClimb = 0.4f;
    /// Steepest floor still walkable, degrees.
    static constexpr float kMaxSlopeDegrees = 45;
    /// Agents the crowd first makes room for; a full crowd doubles its room for the next one.
    static constexpr int kCrowdCapacity = 64;

    explicit Navigation(Host& host);
    ~Navigation();
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    /// Bakes the navmesh from every NavWalkable minus every NavObstacle now active in the scene,
    /// replacing the previous mesh; live agents are placed on the new mesh and keep their
    /// destinations. With nothing walkable there is no mesh and nothing moves.
    void bake();
    /// A navmesh has been baked.
    bool hasMesh() const { return mesh_ != nullptr; }
    /// One crowd update: agents move and their nodes follow.
    void update(float dt);
    /// The nearest navmesh point within `radius` of `position`, searched over all areas; the
    /// position itself when none is found. A destination off the mesh is still walked to: the
    /// agent goes to the reachable point closest to it.
    vec3 nearestPoint(vec3 position, float radius) const;
    /// The corners of the walk from the mesh point nearest `from` to the one nearest `to`: the
    /// start first, the end last. Empty with no mesh, no mesh near either end, or no way through.
    std::vector<vec3> findPath(vec3 from, vec3 to) const;

private:
    friend class NavAgent;
    struct Mesh;
    struct Member;
    /// A mesh baked from the scene's marked nodes; null (with the reason logged, if it is not
    /// simply an empty scene) when nothing is walkable.
    std::unique_ptr<Mesh> buildMesh() const;
    void add(NavAgent& agent);
    void remove(NavAgent& agent);
    /// Puts a member into the crowd at its node's position snapped to the mesh; false if it
    /// cannot be placed (it stays idle and is tried again next update).
    bool place(Member& member);
    void leaveCrowd(Member& member);
    /// Moves every member into a new crowd with twice the room; false (logged) when there is no
    /// memory for it.
    bool growCrowd();
    void applyParameters(Member& member);
    /// Another agent near `self` is on a course into it: it is worth steering round.
    bool threatened(const dtCrowdAgent& self) const;
    void requestDestination(Member& member);
    /// Reads the crowd's move back into the agent and its node; an agent come to rest is taken
    /// out of the crowd's work (see Member::resting).
    void readBack(Member& member);
    /// One crowd update by `dt`, each member's crowd position noted before it.
    void step(float dt);
    /// The light step by `dt` of the members held for it (Member::held): each steers for its
    /// next corners at the speed it wants, round threatening neighbours where it must, and is
    /// pushed off any it overlaps, then moves along its corridor.
    void steer(float dt);
    void rest(Member& member);
    /// Moves a walking agent's node on by its velocity, between two crowd steps.
    void coast(Member& member, float dt);
    void wake(Member& member);

    Host& host_;
    /// Null while no mesh is baked.
    std::unique_ptr<Mesh> mesh_;
    /// Every live agent (enabled, on an active node), in the order they went live.
    std::vector<Member> members_;
    /// Crowd updates so far, to stagger the agents' path shortcuts.
    unsigned frame_ = 0;
    /// Frame time the crowd has not stepped through yet.
    float pending_ = 0;
};

}  // namespace host
