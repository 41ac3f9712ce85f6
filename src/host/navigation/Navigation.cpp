// The crowd: NavAgent, and the DetourCrowd that walks the agents on the baked mesh.
//
// Needs: the mesh from the bake (NavigationBake.cpp), the agents' nodes (it writes their world
// positions, and follows a node the game moved) and the frame time.
//
// Algorithm: every live agent is a member with a crowd slot once it stands on the mesh. Detour's
// crowd keeps the agents and plans their paths; the walking is stepped at most 15 times a second,
// and between steps each walking agent coasts on its last velocity. A new destination, a velocity
// set or an agent placed is seen at once: only those agents are stepped by the crowd, by no time
// at all, so their paths are planned in the frame they asked. At a due step the agents whose path
// is still being planned (or cut short, or who have a velocity and no destination) take the
// crowd's own step, and every agent walking a planned path takes the light step (steer): the
// neighbours within its look from a grid of all agents, the next corners of its corridor, the
// velocity towards them (slowing down at the end), Detour's velocity sampling round neighbours
// and the mesh's nearby edges only while another agent is on a course into it, the push that
// parts two agents overlapping, and the move along its corridor. A walker heading straight for a
// corner well ahead, with nobody pushing it and nobody to steer round, keeps its corners for up to
// kStraightSteps steps and its corridor catches up at the next full one. An agent at the end of its
// walk rests (Detour's own idle state): the others keep it as an obstacle and nothing is spent on
// it until it is asked to move. Each agent's steering is set per step from what it saw last
// (arriving, threatened by a neighbour, due for a path shortcut). The nearest points asked of the
// mesh are kept, so a character sent to the same spot again costs a lookup.
//
// Data: the members in the order they went live (Navigation::Member in NavigationMesh.h), the
// frame count that staggers the shortcuts and the time not yet stepped; the mesh keeps the light
// step's grid, sampler and list of walkers, and the last nearest-point answers.
#include "host/navigation/Navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "host/Host.h"
#include "host/navigation/NavigationMesh.h"
#include "host/scene/FieldCodec.h"

namespace host {

using namespace navigation_detail;

namespace {

/// The largest agent radius the crowd's spatial grid is tuned for.
constexpr float kCrowdMaxAgentRadius = 1;
/// Agents look this many radii around them for others and walls to avoid.
constexpr float kCollisionRangeRadii = 4;
/// An agent closer to the end of its walk than this many radii steers straight for it and is no
/// longer held off by others (they still keep clear of it): two agents sent to points closer
/// than their two radii would otherwise stand short of both for good.
constexpr float kArrivingRadii = 4;
/// The crowd's velocity sampling (Detour's adaptive sampler): directions per ring, rings, and
/// refinement rounds. One round of five directions on two rings still steers a gym's characters
/// round each other (the crowd's own collision pass keeps any two apart), at a tenth of the
/// samples of Detour's default (five rounds of seven).
constexpr unsigned char kAvoidanceDivisions = 5;
constexpr unsigned char kAvoidanceRings = 2;
constexpr unsigned char kAvoidanceDepth = 1;
/// The light step's grid of agents: its cell side (three of the largest radius, as the crowd's
/// own) and room for the cells an agent's box may take.
constexpr float kGridCell = 3 * kCrowdMaxAgentRadius;
constexpr int kGridItemsPerAgent = 4;
/// An avoiding walker finds the mesh's edges near it again once it has moved this share of its
/// collision range from where it found them last.
constexpr float kBoundaryMove = 0.25f;
/// A walker heading straight for a corner well ahead keeps its corners and corridor for at most
/// this many steps in a row before they are found again.
constexpr int kStraightSteps = 3;
/// The light step's neighbour search looks at this many agents near each walker at most.
constexpr int kMaxNearby = 32;
/// A walker's corridor is looked over for a shorter way round after this long (one a step).
constexpr float kTopologySeconds = 0.5f;
/// Overlapping walkers are pushed apart in this many rounds, each by this share of half their
/// overlap.
constexpr int kCollisionRounds = 4;
constexpr float kCollisionResolve = 0.7f;
/// Two agents closer than this stand on top of each other and are pushed apart sideways, by this
/// share of their wanted velocity.
constexpr float kOnTopDistance = 0.0001f;
constexpr float kOnTopPush = 0.01f;
/// Agents shortcut their path this many radii ahead.
constexpr float kPathOptimizationRadii = 30;
/// The shortcut along the path is looked for every this many updates of an agent, not every
/// update: a raycast each, and the corners found between them already pull the walk tight.
constexpr unsigned kVisibilityInterval = 4;
/// An agent samples velocities round the others only when one of them, at the velocities of the
/// last update, would come closer than this many times their two radii within this many seconds
/// (Detour's own avoidance horizon); passing, following and standing agents cost no sampling.
constexpr float kThreatRadii = 1.5f;
constexpr float kThreatSeconds = 2.5f;
/// The crowd steps at most this often (it costs the same for a frame as for two); in the frames
/// between, each walking agent keeps to the velocity of the last step. A step falls due a little
/// early (kStepSlack of it) so that four 60 Hz frames of rounded lengths make one.
constexpr float kCrowdStep = 1.0f / 15;
constexpr float kStepSlack = 0.05f;
/// A walking agent whose heading moved by less than this (its cosine; a quarter of a degree)
/// since its node was last turned keeps the node's rotation.
constexpr float kSameHeading = 0.99999f;
/// Below this horizontal speed a walking agent keeps its facing (no spinning on the spot).
constexpr float kFacingMinSpeed = 0.1f;
/// A node moved further than this from where the crowd put it was moved by the game: the agent
/// follows it there.
constexpr float kMovedEpsilon = 1e-3f;
/// An agent this close to the end of its walk (or with nowhere to go) and slower than
/// kRestSpeed has come to rest: it leaves the crowd's per-agent work (see Member::resting).
constexpr float kRestDistance = 0.02f;
constexpr float kRestSpeed = 0.1f;

/// What the crowd saw around an agent at its last update, which decides how it steers now.
struct Surroundings {
    /// The agent is within kArrivingRadii of the end of its walk.
    bool arriving = false;
    /// Another agent within its collision range was on its way into it (see threatened()).
    bool neighbours = true;
    /// This update shortcuts its path where it sees further along it (every
    /// kVisibilityInterval-th update of each agent, staggered by crowd slot).
    bool optimizeVisibility = true;
};

dtCrowdAgentParams crowdParams(const NavAgent& a, Surroundings around = {}) {
    auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0 ? v : 0.0f; };
    dtCrowdAgentParams p{};
    p.radius = std::min(nonNegative(a.radius), kFarAway);
    p.height =
        std::isfinite(a.height) && a.height > 0 ? std::min(a.height, kFarAway) : Navigation::kAgentHeight;
    p.maxAcceleration = std::min(nonNegative(a.acceleration), kFarAway);
    p.maxSpeed = std::min(nonNegative(a.speed), kFarAway);
    const float reach = std::max(p.radius, Navigation::kCellSize);
    // An arriving agent looks at nobody: no neighbour pushes it or bends its last steps.
    p.collisionQueryRange = around.arriving ? 0 : kCollisionRangeRadii * reach;
    p.pathOptimizationRange = kPathOptimizationRadii * reach;
    // No separation push: it reaches across the whole collision range, so two agents heading for
    // points a metre apart would hold each other off short of both for good. Obstacle avoidance
    // alone keeps them from walking into each other; with nobody near there is nothing to avoid
    // (the path already keeps to the mesh), so the sampling is skipped.
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO;
    if (around.optimizeVisibility) p.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
    if (around.neighbours && !around.arriving) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    return p;
}

/// Brings the agent's velocity towards the one the crowd steered it to, by its acceleration over
/// `dt`, as the crowd's own step does.
void accelerate(dtCrowdAgent& a, float dt) {
    const vec3 vel = toVec(a.vel);
    vec3 change = toVec(a.nvel) - vel;
    const float most = a.params.maxAcceleration * dt;
    const float size = glm::length(change);
    if (size > most) change *= most / size;
    vec3 now = vel + change;
    if (glm::length(now) <= 0.0001f) now = vec3(0);
    std::copy_n(&now.x, 3, a.vel);
}

/// The crowd is still planning the agent's path.
bool planning(const dtCrowdAgent& a) {
    return a.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           a.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           a.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

/// The agent walks a path the crowd has planned all the way to its target: the light step
/// (Navigation::steer) walks it.
bool onPlannedPath(const dtCrowdAgent& a) {
    return a.state == DT_CROWDAGENT_STATE_WALKING && a.targetState == DT_CROWDAGENT_TARGET_VALID &&
           !a.partial && a.corridor.getLastPoly() == a.targetRef;
}

/// Adds a neighbour at squared distance `dist` to the agent's list, nearest first, as Detour's
/// crowd keeps it.
void addNeighbour(dtCrowdAgent& a, int slot, float dist) {
    int at = a.nneis;
    while (at > 0 && dist < a.neis[at - 1].dist) --at;
    if (at >= DT_CROWDAGENT_MAX_NEIGHBOURS) return;
    const int kept = std::min(a.nneis, DT_CROWDAGENT_MAX_NEIGHBOURS - 1);
    std::move_backward(a.neis + at, a.neis + kept, a.neis + kept + 1);
    a.neis[at] = dtCrowdNeighbour{slot, dist};
    a.nneis = kept + 1;
}

/// The agent's neighbours (Detour's list: the nearest few within its collision range, at about its
/// height) from the grid of all agents.
void findNeighbours(dtCrowdAgent& a, dtCrowd& crowd, const dtProximityGrid& grid) {
    const float range = a.params.collisionQueryRange;
    a.nneis = 0;
    if (range <= 0) return;
    unsigned short ids[kMaxNearby];
    const int found = grid.queryItems(a.npos[0] - range, a.npos[2] - range, a.npos[0] + range,
                                      a.npos[2] + range, ids, kMaxNearby);
    for (int i = 0; i < found; ++i) {
        const dtCrowdAgent* other = crowd.getAgent(ids[i]);
        if (other == &a) continue;
        if (std::abs(a.npos[1] - other->npos[1]) >= (a.params.height + other->params.height) / 2) continue;
        const float dx = a.npos[0] - other->npos[0];
        const float dz = a.npos[2] - other->npos[2];
        const float dist = dx * dx + dz * dz;
        if (dist <= range * range) addNeighbour(a, ids[i], dist);
    }
}

/// The velocity the agent takes to keep clear of its neighbours and of the mesh's edges near it,
/// by Detour's sampling, into `a.nvel`.
void avoid(dtCrowdAgent& a, dtCrowd& crowd, dtObstacleAvoidanceQuery& sampler, dtNavMeshQuery* query,
           const dtQueryFilter* filter) {
    sampler.reset();
    for (int j = 0; j < a.nneis; ++j) {
        const dtCrowdAgent* other = crowd.getAgent(a.neis[j].idx);
        sampler.addCircle(other->npos, other->params.radius, other->vel, other->dvel);
    }
    // The edges are found again once it has moved a share of its look (as the crowd's own step
    // does), so it never dodges into a wall.
    const float range = a.params.collisionQueryRange;
    const float* centre = a.boundary.getCenter();
    if (std::hypot(a.npos[0] - centre[0], a.npos[2] - centre[2]) > range * kBoundaryMove ||
        !a.boundary.isValid(query, filter))
        a.boundary.update(a.corridor.getFirstPoly(), a.npos, range, query, filter);
    for (int j = 0; j < a.boundary.getSegmentCount(); ++j) {
        const float* segment = a.boundary.getSegment(j);
        if (dtTriArea2D(a.npos, segment, segment + 3) >= 0) sampler.addSegment(segment, segment + 3);
    }
    sampler.sampleVelocityAdaptive(a.npos, a.params.radius, a.desiredSpeed, a.vel, a.dvel, a.nvel,
                                   crowd.getObstacleAvoidanceParams(a.params.obstacleAvoidanceType));
}

/// How far the agent is pushed off the neighbours it overlaps (into `a.disp`): by a share of half
/// each overlap, averaged; true when it overlaps any.
bool push(dtCrowdAgent& a, dtCrowd& crowd) {
    vec3 push(0);
    float count = 0;
    for (int j = 0; j < a.nneis; ++j) {
        const dtCrowdAgent* other = crowd.getAgent(a.neis[j].idx);
        vec3 apart(a.npos[0] - other->npos[0], 0, a.npos[2] - other->npos[2]);
        const float touching = a.params.radius + other->params.radius;
        const float dist2 = glm::dot(apart, apart);
        if (dist2 > touching * touching) continue;
        const float dist = std::sqrt(dist2);
        if (dist < kOnTopDistance) {
            // On top of each other: apart sideways, each to its own side.
            const float side = &a < other ? 1.0f : -1.0f;
            push += vec3(a.dvel[2], 0, -a.dvel[0]) * (side * kOnTopPush);
        } else {
            push += apart * ((touching - dist) * 0.5f * kCollisionResolve / dist);
        }
        count += 1;
    }
    if (count > 0) push /= count;
    std::copy_n(&push.x, 3, a.disp);
    return count > 0;
}

/// The direction to the next corner, bent towards the one after it (Detour's turn anticipation).
vec3 steerDirection(const dtCrowdAgent& a) {
    if (a.ncorners == 0) return vec3(0);
    const vec3 pos = toVec(a.npos);
    vec3 to0 = toVec(a.cornerVerts) - pos;
    vec3 to1 = toVec(&a.cornerVerts[std::min(1, a.ncorners - 1) * 3]) - pos;
    to0.y = to1.y = 0;
    const float len0 = glm::length(to0);
    const float len1 = glm::length(to1);
    if (len1 > 0.001f) to1 /= len1;
    const vec3 dir = to0 - to1 * (len0 * 0.5f);
    const float len = glm::length(dir);
    return len > 0 ? dir / len : vec3(0);
}

/// How far the agent has still to go to the end of its walk, at most `range`, if the end is
/// among its steering corners.
float distanceToEnd(const dtCrowdAgent& a, float range) {
    if (a.ncorners == 0 || !(a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END)) return range;
    const float* end = &a.cornerVerts[(a.ncorners - 1) * 3];
    return std::min(std::hypot(end[0] - a.npos[0], end[2] - a.npos[2]), range);
}

bool sameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
           a.maxSpeed == b.maxSpeed && a.collisionQueryRange == b.collisionQueryRange &&
           a.updateFlags == b.updateFlags;
}

}  // namespace

namespace navigation_detail {

bool initCrowd(dtCrowd& crowd, int agents, dtNavMesh& mesh) {
    if (!crowd.init(agents, kCrowdMaxAgentRadius, &mesh)) return false;
    dtObstacleAvoidanceParams avoidance = *crowd.getObstacleAvoidanceParams(0);
    avoidance.adaptiveDivs = kAvoidanceDivisions;
    avoidance.adaptiveRings = kAvoidanceRings;
    avoidance.adaptiveDepth = kAvoidanceDepth;
    crowd.setObstacleAvoidanceParams(0, &avoidance);
    return true;
}

}  // namespace navigation_detail

bool Navigation::Mesh::makeGrid(int agents) {
    std::unique_ptr<dtProximityGrid, DetourFree> grid(dtAllocProximityGrid());
    const int room = std::min(agents * kGridItemsPerAgent, int{std::numeric_limits<unsigned short>::max()});
    if (!grid || !grid->init(room, kGridCell)) return false;
    agentGrid = std::move(grid);
    return true;
}

// --- NavAgent --------------------------------------------------------------------------------

void NavAgent::declare(TypeBuilder<NavAgent>& t) {
    t.field("speed", &NavAgent::speed)
        .field("radius", &NavAgent::radius)
        .field("height", &NavAgent::height)
        .field("acceleration", &NavAgent::acceleration)
        .field("updateRotation", &NavAgent::updateRotation)
        .state("destination", &NavAgent::destination_)
        .state("remainingDistance", &NavAgent::remaining_)
        .state("velocity", &NavAgent::velocity_);
}

void NavAgent::setDestination(vec3 destination) {
    if (!usable(destination)) {
        host().log().warning("navigation: " + node().path() + " was sent to " + describe(destination) +
                             ", not a position; the destination is ignored");
        return;
    }
    destination_ = destination;
    hasDestination_ = true;
    destinationChanged_ = true;
    planned_ = false;
    remaining_ = kInfinity;
}

void NavAgent::setVelocity(vec3 v) {
    if (!usable(v)) return;
    velocity_ = v;
    velocityChanged_ = true;
}

void NavAgent::onEnabled() {
    host().navigation().add(*this);
}

void NavAgent::onDisabled() {
    host().navigation().remove(*this);
    // Out of the crowd it walks nowhere; switched on again it waits for a new destination.
    hasDestination_ = false;
    destinationChanged_ = false;
    planned_ = false;
    velocityChanged_ = false;
    remaining_ = 0;
    velocity_ = vec3(0);
}

// --- Navigation ------------------------------------------------------------------------------

Navigation::Navigation(Host& host) : host_(host) {}
Navigation::~Navigation() = default;

void Navigation::add(NavAgent& agent) {
    for (const Member& m : members_)
        if (m.agent == &agent) return;
    members_.push_back(Member{&agent});
    place(members_.back());
}

void Navigation::remove(NavAgent& agent) {
    auto it =
        std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.agent == &agent; });
    if (it == members_.end()) return;
    leaveCrowd(*it);
    members_.erase(it);
}

void Navigation::leaveCrowd(Member& member) {
    if (mesh_ && member.slot >= 0) mesh_->crowd->removeAgent(member.slot);
    member.slot = -1;
    member.resting = false;
}

bool Navigation::place(Member& member) {
    NavAgent* agent = member.agent.get();
    if (!mesh_ || !agent) return false;
    SceneNode& node = agent->node();
    auto idle = [&](const std::string& why) {
        if (!member.warned) host_.log().warning("navigation: " + node.path() + " " + why + "; it stays idle");
        member.warned = true;
        return false;
    };
    const vec3 at = node.position();
    vec3 onMesh;
    if (!mesh_->nearest(at, kSnapHalfExtents, onMesh))
        return idle("at " + describe(at) + " is off the navmesh");
    const dtCrowdAgentParams params = crowdParams(*agent);
    member.slot = mesh_->crowd->addAgent(&onMesh.x, &params);
    if (member.slot < 0 && growCrowd()) member.slot = mesh_->crowd->addAgent(&onMesh.x, &params);
    if (member.slot < 0)
        return idle("finds the crowd full (" + std::to_string(mesh_->crowd->getAgentCount()) + " agents)");
    member.applied = params;
    member.warned = false;
    member.resting = false;
    node.setPosition(onMesh);
    member.written = node.position();
    if (agent->hasDestination_) {
        // A new crowd slot starts without a path: plan the walk again.
        agent->destinationChanged_ = true;
        agent->planned_ = false;
        agent->remaining_ = kInfinity;
    }
    return true;
}

bool Navigation::growCrowd() {
    std::unique_ptr<dtCrowd, Mesh::DetourFree> crowd(dtAllocCrowd());
    const int room = mesh_->crowd->getAgentCount() * 2;
    if (!crowd || !initCrowd(*crowd, room, *mesh_->navMesh) || !mesh_->makeGrid(room)) {
        host_.log().error("navigation: no memory to grow the crowd to " + std::to_string(room) + " agents");
        return false;
    }
    for (Member& m : members_) {
        if (m.slot < 0) continue;
        const dtCrowdAgent* old = mesh_->crowd->getAgent(m.slot);
        m.slot = crowd->addAgent(old->npos, &m.applied);
        dtCrowdAgent* moved = crowd->getEditableAgent(m.slot);
        std::copy_n(old->vel, 3, moved->vel);
        m.resting = false;
        NavAgent& agent = *m.agent;
        if (agent.hasDestination_) {
            // The new crowd knows no paths yet: the walk is planned again from where it stands.
            agent.destinationChanged_ = true;
            agent.planned_ = false;
            agent.remaining_ = kInfinity;
        }
    }
    mesh_->crowd = std::move(crowd);
    return true;
}

void Navigation::applyParameters(Member& member) {
    const NavAgent& agent = *member.agent;
    const dtCrowdAgent* crowdAgent = mesh_->crowd->getAgent(member.slot);
    Surroundings around;
    // An agent standing with nowhere to go counts as arrived: others walk round it.
    around.arriving = !agent.hasDestination_ ||
                      (agent.planned_ && !agent.destinationChanged_ &&
                       agent.remaining_ < kArrivingRadii * std::max(member.applied.radius, kCellSize));
    around.neighbours = threatened(*crowdAgent);
    around.optimizeVisibility = (frame_ + static_cast<unsigned>(member.slot)) % kVisibilityInterval == 0;
    const dtCrowdAgentParams params = crowdParams(agent, around);
    if (sameParams(params, member.applied)) return;
    mesh_->crowd->updateAgentParameters(member.slot, &params);
    member.applied = params;
}

bool Navigation::threatened(const dtCrowdAgent& self) const {
    // Where it wants to go rather than where it went: that is what the sampling would bend.
    const vec2 own(self.dvel[0], self.dvel[2]);
    for (int i = 0; i < self.nneis; ++i) {
        const dtCrowdAgent* other = mesh_->crowd->getAgent(self.neis[i].idx);
        if (!other) continue;
        const vec2 apart(other->npos[0] - self.npos[0], other->npos[2] - self.npos[2]);
        const vec2 closing = own - vec2(other->vel[0], other->vel[2]);
        const float speed2 = glm::dot(closing, closing);
        const float t =
            speed2 > 0 ? std::clamp(glm::dot(apart, closing) / speed2, 0.0f, kThreatSeconds) : 0.0f;
        const vec2 miss = apart - closing * t;
        const float reach = kThreatRadii * (self.params.radius + other->params.radius);
        if (glm::dot(miss, miss) < reach * reach) return true;
    }
    return false;
}

void Navigation::requestDestination(Member& member) {
    NavAgent& agent = *member.agent;
    agent.destinationChanged_ = false;
    vec3 target;
    // Detour plans a partial path to a target it cannot reach and walks to its closest point.
    if (dtPolyRef ref = mesh_->nearestAnywhere(agent.destination_, target)) {
        mesh_->crowd->requestMoveTarget(member.slot, ref, &target.x);
        return;
    }
    mesh_->crowd->resetMoveTarget(member.slot);
    host_.log().warning("navigation: the destination " + describe(agent.destination_) + " of " +
                        agent.node().path() + " is off the navmesh; it stays where it is");
}

void Navigation::readBack(Member& member) {
    NavAgent& agent = *member.agent;
    SceneNode& node = agent.node();
    dtCrowdAgent* crowdAgent = mesh_->crowd->getEditableAgent(member.slot);
    const vec3 pos = toVec(crowdAgent->npos);
    agent.velocity_ = toVec(crowdAgent->vel);
    const vec3 facing(agent.velocity_.x, 0, agent.velocity_.z);
    // Walking straight on, the node already faces its way (unless the game has turned it since).
    const bool turn =
        agent.updateRotation && glm::length(facing) > kFacingMinSpeed &&
        (glm::dot(glm::normalize(facing), member.heading) < kSameHeading || node.rotation() != member.turned);
    // Both before reading the node back, so that its subtree is marked moved once.
    node.setPosition(pos);
    if (turn) node.setRotation(lookRotation(facing));
    member.written = node.position();
    if (turn) {
        member.heading = glm::normalize(facing);
        member.turned = node.rotation();
    }

    const bool still = glm::length(agent.velocity_) < kRestSpeed;
    if (!agent.hasDestination_) {
        agent.remaining_ = 0;
        if (still) rest(member);
        return;
    }
    if (crowdAgent->targetState == DT_CROWDAGENT_TARGET_VALID) agent.planned_ = true;
    if (!agent.planned_) {
        agent.remaining_ = kInfinity;
        return;
    }
    // The crowd's own steering corners, found in this update, when they reach the end of the walk;
    // otherwise the whole corridor, so that long walks count in full.
    const int steering = crowdAgent->ncorners;
    if (crowdAgent->targetState == DT_CROWDAGENT_TARGET_VALID && steering > 0 &&
        (crowdAgent->cornerFlags[steering - 1] & DT_STRAIGHTPATH_END)) {
        float length = 0;
        vec3 from = pos;
        for (int i = 0; i < steering; ++i) {
            length += glm::distance(from, toVec(&crowdAgent->cornerVerts[i * 3]));
            from = toVec(&crowdAgent->cornerVerts[i * 3]);
        }
        agent.remaining_ = length;
        if (still && length < kRestDistance) rest(member);
        return;
    }
    // No corner left ahead of where it stood, and the step left it there: none ahead now either
    // (it stands at the end, pushed about by no one).
    if (crowdAgent->targetState == DT_CROWDAGENT_TARGET_VALID && steering == 0 && pos == member.steppedFrom) {
        agent.remaining_ = 0;
        if (still) rest(member);
        return;
    }
    // Otherwise the whole corridor, so that long walks count in full.
    float corners[kMaxPathCorners * 3];
    unsigned char flags[kMaxPathCorners];
    dtPolyRef polys[kMaxPathCorners];
    const int n = crowdAgent->corridor.findCorners(corners, flags, polys, kMaxPathCorners, mesh_->query.get(),
                                                   &mesh_->filter);
    float length = 0;
    vec3 from = pos;
    for (int i = 0; i < n; ++i) {
        length += glm::distance(from, toVec(&corners[i * 3]));
        from = toVec(&corners[i * 3]);
    }
    if (n == kMaxPathCorners && !(flags[n - 1] & DT_STRAIGHTPATH_END))
        length += glm::distance(from, toVec(crowdAgent->corridor.getTarget()));
    agent.remaining_ = length;
}

void Navigation::update(float dt) {
    // Agents destroyed without saying goodbye (a scene torn down without hooks) leave their slot.
    for (Member& m : members_)
        if (!m.agent) leaveCrowd(m);
    std::erase_if(members_, [](const Member& m) { return !m.agent; });
    if (!mesh_ || !std::isfinite(dt) || dt <= 0) return;

    // A new destination, a velocity set or an agent (re)placed is seen by the crowd at once.
    pending_ += dt;
    const bool due = pending_ >= kCrowdStep * (1 - kStepSlack);
    bool asked = false;
    for (Member& m : members_) {
        NavAgent& agent = *m.agent;
        m.asked = false;
        if (m.slot >= 0) {
            const vec3 now = agent.node().position();
            if (usable(now) && glm::distance(now, m.written) > kMovedEpsilon) {
                leaveCrowd(m);
                m.asked = place(m);
            }
        } else {
            m.asked = place(m);
        }
        if (m.slot < 0) {
            agent.velocity_ = vec3(0);
            agent.velocityChanged_ = false;
            continue;
        }
        if (m.resting) {
            if (!agent.destinationChanged_ && !agent.velocityChanged_) continue;
            if (!agent.velocityChanged_ && m.restsAtEnd && agent.destination_ == m.restingFor) {
                agent.destinationChanged_ = false;
                agent.planned_ = true;
                agent.remaining_ = m.restingRemaining;
                continue;
            }
            wake(m);
        }
        m.asked = m.asked || agent.destinationChanged_ || agent.velocityChanged_;
        asked = asked || m.asked;
        // Only an agent the crowd steps now needs its parameters brought up to date.
        if (due || m.asked) applyParameters(m);
        if (agent.destinationChanged_) requestDestination(m);
        if (agent.velocityChanged_) {
            dtCrowdAgent* crowdAgent = mesh_->crowd->getEditableAgent(m.slot);
            std::copy_n(&agent.velocity_.x, 3, crowdAgent->vel);
            agent.velocityChanged_ = false;
        }
    }
    if (due) {
        // Agents walking a planned path to its target take the light step (steer); the others
        // (a path still being planned or cut short, a velocity with no destination) the crowd's
        // own, in which the first stand by.
        bool others = false;
        for (Member& m : members_) {
            if (m.slot < 0 || m.resting) continue;
            dtCrowdAgent* crowdAgent = mesh_->crowd->getEditableAgent(m.slot);
            m.held = onPlannedPath(*crowdAgent);
            if (m.held) crowdAgent->state = DT_CROWDAGENT_STATE_INVALID;
            others = others || !m.held;
        }
        if (others) step(pending_);
        for (Member& m : members_)
            if (m.slot >= 0 && !m.resting && m.held)
                mesh_->crowd->getEditableAgent(m.slot)->state = DT_CROWDAGENT_STATE_WALKING;
        steer(pending_);
        pending_ = 0;
        ++frame_;
        for (Member& m : members_) {
            if (m.slot < 0 || m.resting) continue;
            m.held = false;
            readBack(m);
        }
        return;
    }
    if (!asked) {
        // Between crowd steps every walking agent keeps to its velocity.
        for (Member& m : members_)
            if (m.slot >= 0 && !m.resting) coast(m, dt);
        return;
    }
    // Before a step is due, only the agents that asked (and those whose path is still being
    // planned) are stepped, and by no time at all: their paths are planned and their corners and
    // steering found. They then take up speed as the crowd would have over the time since the
    // last step and coast on it; the others sit out as resting agents do and keep coasting. The
    // next due step moves everyone through the whole time since the last one.
    for (Member& m : members_) {
        if (m.slot < 0 || m.resting) continue;
        dtCrowdAgent* crowdAgent = mesh_->crowd->getEditableAgent(m.slot);
        m.held = !m.asked && !planning(*crowdAgent) && crowdAgent->state == DT_CROWDAGENT_STATE_WALKING;
        if (m.held) crowdAgent->state = DT_CROWDAGENT_STATE_INVALID;
    }
    step(0);
    for (Member& m : members_) {
        if (m.slot < 0 || m.resting) continue;
        if (!m.held) {
            accelerate(*mesh_->crowd->getEditableAgent(m.slot), pending_);
            readBack(m);
            if (!m.resting) coast(m, dt);
            continue;
        }
        mesh_->crowd->getEditableAgent(m.slot)->state = DT_CROWDAGENT_STATE_WALKING;
        m.held = false;
        coast(m, dt);
    }
}

void Navigation::step(float dt) {
    for (Member& m : members_)
        if (m.slot >= 0 && !m.resting) m.steppedFrom = toVec(mesh_->crowd->getAgent(m.slot)->npos);
    mesh_->crowd->update(dt, nullptr);
}

void Navigation::steer(float dt) {
    dtCrowd& crowd = *mesh_->crowd;
    dtNavMeshQuery* query = mesh_->query.get();
    const dtQueryFilter* filter = &mesh_->filter;
    dtProximityGrid& grid = *mesh_->agentGrid;
    std::vector<Mesh::Walker>& walking = mesh_->walking;
    walking.clear();
    grid.clear();
    for (Member& m : members_) {
        if (m.slot < 0) continue;
        dtCrowdAgent& a = *crowd.getEditableAgent(m.slot);
        const float r = a.params.radius;
        grid.addItem(static_cast<unsigned short>(m.slot), a.npos[0] - r, a.npos[2] - r, a.npos[0] + r,
                     a.npos[2] + r);
        if (!m.held) continue;
        m.steppedFrom = toVec(a.npos);
        walking.push_back({&m, &a});
    }
    // Neighbours, corners and the velocity each wants, from where everyone stands.
    dtCrowdAgent* longest = nullptr;
    for (auto [m, a] : walking) {
        findNeighbours(*a, crowd, grid);
        // The corners are found again where the walk may bend: near the next one, round others,
        // after a push, and every few steps; in between it walks on for the ones it has.
        const bool avoiding = a->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE;
        const float reach = 2 * a->params.radius + 2 * a->params.maxSpeed * dt;
        const float toCorner =
            a->ncorners > 0 ? std::hypot(a->cornerVerts[0] - a->npos[0], a->cornerVerts[2] - a->npos[2])
                            : 0.0f;
        m->straight = !avoiding && !m->pushed && m->straightSteps < kStraightSteps && toCorner > reach;
        if (m->straight) {
            ++m->straightSteps;
        } else {
            m->straightSteps = 0;
            if (m->strayed) {
                // Its corridor follows it from where it was last found.
                a->corridor.movePosition(a->npos, query, filter);
                std::copy_n(a->corridor.getPos(), 3, a->npos);
                m->strayed = false;
            }
            a->ncorners = a->corridor.findCorners(a->cornerVerts, a->cornerFlags, a->cornerPolys,
                                                  DT_CROWDAGENT_MAX_CORNERS, query, filter);
            if ((a->params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && a->ncorners > 0)
                a->corridor.optimizePathVisibility(&a->cornerVerts[std::min(1, a->ncorners - 1) * 3],
                                                   a->params.pathOptimizationRange, query, filter);
        }
        if (a->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO) a->topologyOptTime += dt;
        if (a->topologyOptTime >= kTopologySeconds &&
            (!longest || a->topologyOptTime > longest->topologyOptTime))
            longest = a;
        const float slowDown = 2 * a->params.radius;
        a->desiredSpeed = a->params.maxSpeed;
        const float scale = slowDown > 0 ? distanceToEnd(*a, slowDown) / slowDown : 0.0f;
        const vec3 want = steerDirection(*a) * (a->desiredSpeed * scale);
        std::copy_n(&want.x, 3, a->dvel);
    }
    // One corridor a step looks for a shorter way round (Detour's topology optimisation).
    if (longest) {
        longest->corridor.optimizePathTopology(query, filter);
        longest->topologyOptTime = 0;
    }
    // Velocities: round threatening neighbours by sampling, otherwise the wanted one; then moved.
    for (auto [m, a] : walking) {
        if (a->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE)
            avoid(*a, crowd, *mesh_->avoidance, query, filter);
        else
            std::copy_n(a->dvel, 3, a->nvel);
    }
    for (auto [m, a] : walking) {
        accelerate(*a, dt);
        for (int i = 0; i < 3; ++i) a->npos[i] += a->vel[i] * dt;
        m->pushed = false;
    }
    // Agents that overlap are pushed apart (each walker by half its overlap with each, a few
    // rounds), as the crowd's own collision pass does; whoever stands still is not pushed.
    for (int round = 0; round < kCollisionRounds; ++round) {
        for (auto [m, a] : walking) m->pushed = push(*a, crowd) || m->pushed;
        for (auto [m, a] : walking)
            for (int i = 0; i < 3; ++i) a->npos[i] += a->disp[i];
    }
    // Kept on the mesh, along the corridor; a straight walker on its way to a corner far ahead
    // is moved along it at its next full step.
    for (auto [m, a] : walking) {
        if (m->straight && !m->pushed) {
            m->strayed = true;
            continue;
        }
        a->corridor.movePosition(a->npos, query, filter);
        std::copy_n(a->corridor.getPos(), 3, a->npos);
        m->strayed = false;
    }
}

void Navigation::coast(Member& member, float dt) {
    NavAgent& agent = *member.agent;
    const float step = glm::length(agent.velocity_) * dt;
    if (step <= 0) return;
    agent.node().setPosition(member.written + agent.velocity_ * dt);
    member.written = agent.node().position();
    if (agent.hasDestination_ && agent.planned_) agent.remaining_ = std::max(agent.remaining_ - step, 0.0f);
}

void Navigation::rest(Member& member) {
    dtCrowdAgent* crowdAgent = mesh_->crowd->getEditableAgent(member.slot);
    // Standing still, for the others' avoidance too.
    for (float* v : {crowdAgent->vel, crowdAgent->nvel, crowdAgent->dvel}) std::fill_n(v, 3, 0.0f);
    crowdAgent->state = DT_CROWDAGENT_STATE_INVALID;
    NavAgent& agent = *member.agent;
    agent.velocity_ = vec3(0);
    member.resting = true;
    member.restsAtEnd = agent.hasDestination_ && agent.planned_ && !agent.destinationChanged_;
    member.restingFor = agent.destination_;
    member.restingRemaining = agent.remaining_;
}

void Navigation::wake(Member& member) {
    mesh_->crowd->getEditableAgent(member.slot)->state = DT_CROWDAGENT_STATE_WALKING;
    member.resting = false;
}

}  // namespace host
