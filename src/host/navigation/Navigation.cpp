// The crowd: NavAgent, and the DetourCrowd that walks the agents on the baked mesh.
//
// Needs: the mesh from the bake (NavigationBake.cpp), the agents' nodes (it writes their world
// positions, and follows a node the game moved) and the frame time.
//
// Algorithm: every live agent is a member with a crowd slot once it stands on the mesh. The crowd
// steps at most 15 times a second; between steps each walking agent coasts on its last velocity.
// A new destination, a velocity set or an agent placed is seen at once: only those agents are
// stepped by no time at all, so their paths are planned in the frame they asked. An agent at
// the end of its walk rests (Detour's own idle state): the crowd keeps it as an obstacle for the
// others and spends nothing on it until it is asked to move. Each agent's steering is set per
// step from what it saw last (arriving, threatened by a neighbour, due for a path shortcut), so
// the costly avoidance sampling runs only where two agents are on a course into each other.
//
// Data: the members in the order they went live (Navigation::Member in NavigationMesh.h), the
// frame count that staggers the shortcuts and the time not yet stepped.
#include "host/navigation/Navigation.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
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
    if (!crowd || !initCrowd(*crowd, room, *mesh_->navMesh)) {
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
        step(pending_);
        pending_ = 0;
        ++frame_;
        for (Member& m : members_)
            if (m.slot >= 0 && !m.resting) readBack(m);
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
    member.agent->velocity_ = vec3(0);
    member.resting = true;
}

void Navigation::wake(Member& member) {
    mesh_->crowd->getEditableAgent(member.slot)->state = DT_CROWDAGENT_STATE_WALKING;
    member.resting = false;
}

}  // namespace host
