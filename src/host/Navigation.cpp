#include "host/Navigation.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "host/FieldCodec.h"
#include "host/Host.h"
#include "host/Physics.h"

namespace host {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Bake settings beyond the agent size (see Recast's rcConfig for what each one steers).
/// Longest polygon edge along the mesh border, world units.
constexpr float kMaxEdgeLength = 12;
/// How far a simplified border may stray from the voxel outline, in cells.
constexpr float kMaxSimplificationError = 1.3f;
/// Islands smaller than this many cells squared are dropped.
constexpr int kMinRegionSide = 8;
/// Regions smaller than this many cells squared merge into a neighbour.
constexpr int kMergeRegionSide = 20;
/// Detail mesh sampling distance, in cells, and its allowed height error, in cell heights.
constexpr float kDetailSampleCells = 6;
constexpr float kDetailMaxErrorCells = 1;
/// Largest heightfield side in cells; a floor bigger than this (256 world units) is refused
/// rather than eating the machine's memory.
constexpr int kMaxGridSide = 2048;
/// Empty cells kept around the walkable boxes.
constexpr float kBoundsMargin = Navigation::kCellSize;
/// Every polygon gets this flag so the default filter (all flags, all areas) accepts it.
constexpr unsigned short kWalkFlag = 1;

/// Search nodes of the path query.
constexpr int kMaxSearchNodes = 2048;
/// Polygons and corners a path may have.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxPathCorners = 256;
/// The largest agent radius the crowd's spatial grid is tuned for.
constexpr float kCrowdMaxAgentRadius = 1;
/// Half extents of the search that snaps an agent, its destination or a path end onto the mesh.
constexpr float kSnapHalfExtents[3] = {2, Navigation::kAgentHeight, 2};
/// A destination further off the mesh than the snap is searched for in boxes this many times
/// larger each round, up to the largest floor a mesh can have.
constexpr float kWidenFactor = 2;
constexpr float kWidestSearch = 512;
/// Agents look this many radii around them for others and walls to avoid.
constexpr float kCollisionRangeRadii = 6;
/// An agent closer to the end of its walk than this many radii steers straight for it and is no
/// longer held off by others (they still keep clear of it): two agents sent to points closer
/// than their two radii would otherwise stand short of both for good.
constexpr float kArrivingRadii = 4;
/// The crowd's velocity sampling (Detour's adaptive sampler): directions per ring, rings, and
/// refinement rounds. Two rounds of five directions on two rings still steer a gym's characters
/// round each other, at a fifth of the samples of Detour's default (five rounds of seven).
constexpr unsigned char kAvoidanceDivisions = 5;
constexpr unsigned char kAvoidanceRings = 2;
constexpr unsigned char kAvoidanceDepth = 2;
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
/// early (kStepSlack of it) so that two 60 Hz frames of rounded lengths make one.
constexpr float kCrowdStep = 1.0f / 30;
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
/// Coordinates beyond this are not positions in the gym (Detour's tile maths would overflow).
constexpr float kFarAway = 1e6f;

bool usable(vec3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::abs(p.x) < kFarAway &&
           std::abs(p.y) < kFarAway && std::abs(p.z) < kFarAway;
}

vec3 toVec(const float* v) {
    return vec3(v[0], v[1], v[2]);
}

std::string describe(vec3 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

/// Recast's messages go to the host log.
class BakeContext : public rcContext {
public:
    explicit BakeContext(Log& log) : rcContext(true), log_(log) {}

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_PROGRESS) return;
        const std::string text = "navmesh bake: " + std::string(msg, static_cast<size_t>(std::max(len, 0)));
        if (category == RC_LOG_ERROR)
            log_.error(text);
        else
            log_.warning(text);
    }

private:
    Log& log_;
};

struct RecastFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

/// The eight world-space corners of a node's nav box; corner i has +x when bit 0 is set, +y for
/// bit 1, +z for bit 2.
using Box = std::array<vec3, 8>;

/// The node's Box collider if it has one, else a unit box, in world space.
Box worldBox(const SceneNode& node) {
    vec3 center(0), size(1);
    for (const Collider* c : node.getComponents<Collider>())
        if (c->shape() == Collider::Shape::Box) {
            center = c->center();
            size = c->size();
            break;
        }
    const glm::mat4 world = node.worldMatrix();
    Box box;
    for (int i = 0; i < 8; ++i) {
        const vec3 sign((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
        box[i] = vec3(world * glm::vec4(center + 0.5f * size * sign, 1));
    }
    return box;
}

bool usable(const Box& box) {
    return std::all_of(box.begin(), box.end(), [](vec3 p) { return usable(p); });
}

/// The six faces by corner index, each a loop around the face.
constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                              {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

/// Appends the box's twelve triangles, each wound so that its normal points out of the box
/// (Recast tells floor from wall by the normal), whatever the node's rotation or mirroring.
void appendBox(const Box& box, std::vector<float>& verts, std::vector<int>& tris) {
    const int base = static_cast<int>(verts.size() / 3);
    vec3 center(0);
    for (vec3 p : box) {
        verts.insert(verts.end(), {p.x, p.y, p.z});
        center += p / 8.0f;
    }
    for (const auto& face : kFaces) {
        const vec3 faceCenter = (box[face[0]] + box[face[1]] + box[face[2]] + box[face[3]]) / 4.0f;
        for (const auto& tri :
             {std::array{face[0], face[1], face[2]}, std::array{face[0], face[2], face[3]}}) {
            const vec3 n = glm::cross(box[tri[1]] - box[tri[0]], box[tri[2]] - box[tri[0]]);
            const bool outward = glm::dot(n, faceCenter - center) >= 0;
            tris.insert(tris.end(), {base + tri[0], base + (outward ? tri[1] : tri[2]),
                                     base + (outward ? tri[2] : tri[1])});
        }
    }
}

/// The outline of the box seen from above (its convex hull on the floor plane), as Recast
/// vertices (x, 0, z); fewer than three when the box has no footprint.
std::vector<float> footprint(const Box& box) {
    std::vector<vec2> pts;
    for (vec3 p : box) pts.emplace_back(p.x, p.z);
    std::sort(pts.begin(), pts.end(), [](vec2 a, vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    auto turn = [](vec2 o, vec2 a, vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<vec2> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    std::vector<float> out;
    for (vec2 p : hull) out.insert(out.end(), {p.x, 0, p.y});
    return out;
}

std::vector<Box> boxesOf(const std::vector<SceneNode*>& nodes, Log& log, const char* role) {
    std::vector<Box> boxes;
    for (SceneNode* node : nodes) {
        Box box = worldBox(*node);
        if (usable(box))
            boxes.push_back(box);
        else
            log.warning("navigation: the " + std::string(role) + " box of " + node->path() +
                        " is not a finite box; it is left out of the navmesh");
    }
    return boxes;
}

template <class Marker>
std::vector<SceneNode*> markedNodes(Scene& scene) {
    std::vector<SceneNode*> nodes;
    for (Marker* m : scene.findAll<Marker>())
        if (m->enabled()) nodes.push_back(&m->node());
    return nodes;
}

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

/// Makes `crowd` room for `agents` on `mesh`, steering with the gym's avoidance sampling.
bool initCrowd(dtCrowd& crowd, int agents, dtNavMesh& mesh) {
    if (!crowd.init(agents, kCrowdMaxAgentRadius, &mesh)) return false;
    dtObstacleAvoidanceParams avoidance = *crowd.getObstacleAvoidanceParams(0);
    avoidance.adaptiveDivs = kAvoidanceDivisions;
    avoidance.adaptiveRings = kAvoidanceRings;
    avoidance.adaptiveDepth = kAvoidanceDepth;
    crowd.setObstacleAvoidanceParams(0, &avoidance);
    return true;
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

// --- The baked mesh --------------------------------------------------------------------------

struct Navigation::Mesh {
    struct DetourFree {
        void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
        void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
        void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
    };
    // Declared in the order they are made, so the crowd and the query go before the mesh they use.
    std::unique_ptr<dtNavMesh, DetourFree> navMesh;
    std::unique_ptr<dtNavMeshQuery, DetourFree> query;
    std::unique_ptr<dtCrowd, DetourFree> crowd;
    /// Every flag, every area at cost 1: "all areas".
    dtQueryFilter filter;

    /// The Detour mesh, query and crowd over baked polygons; null (logged) if Detour refuses them.
    static std::unique_ptr<Mesh> load(const rcPolyMesh& polys, const rcPolyMeshDetail& detail,
                                      const rcConfig& cfg, Log& log);

    /// The nearest polygon within `halfExtents` of `p` and the point on it; 0 when none.
    dtPolyRef nearest(vec3 p, const float* halfExtents, vec3& point) const {
        if (!usable(p)) return 0;
        dtPolyRef ref = 0;
        float found[3];
        if (dtStatusFailed(query->findNearestPoly(&p.x, halfExtents, &filter, &ref, found)) || !ref) return 0;
        point = toVec(found);
        return ref;
    }

    /// The nearest polygon to `p` however far off the mesh it lies; 0 only without any mesh near.
    dtPolyRef nearestAnywhere(vec3 p, vec3& point) const {
        float half[3] = {kSnapHalfExtents[0], kSnapHalfExtents[1], kSnapHalfExtents[2]};
        while (true) {
            if (dtPolyRef ref = nearest(p, half, point)) return ref;
            if (half[0] >= kWidestSearch) return 0;
            for (float& h : half) h *= kWidenFactor;
        }
    }
};

/// A live agent and its place in the crowd.
struct Navigation::Member {
    Ref<NavAgent> agent;
    /// Crowd slot; -1 while it is out of the crowd (no mesh, off the mesh, crowd full).
    int slot = -1;
    /// The parameters the crowd has for it.
    dtCrowdAgentParams applied{};
    /// The node's world position as the crowd last wrote it.
    vec3 written{0, 0, 0};
    /// Why it is out of the crowd has been logged.
    bool warned = false;
    /// The horizontal direction the crowd last turned its node to, and the node's world rotation
    /// as it came out (a turn by the game since shows as a different one).
    vec3 heading{0, 0, 0};
    quat turned{1, 0, 0, 0};
    /// It stands at the end of its walk (or with nowhere to go) and nothing has asked it to move
    /// since: the crowd keeps it as an obstacle for the others (in its grid, standing still) but
    /// spends nothing on it, and its node, velocity and remaining distance hold. Detour's own
    /// "not walking" state does exactly that: every per-agent step of dtCrowd::update skips it,
    /// while the proximity grid still holds every active agent. Its path and target stay as they
    /// were, so waking it (a new destination, a velocity set) is switching the state back.
    bool resting = false;
    /// This update, it asked for a crowd step at once (a destination or velocity set, or placed).
    bool asked = false;
    /// It sits out this update's early step (see Navigation::update).
    bool held = false;
};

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

void Navigation::bake() {
    std::unique_ptr<Mesh> mesh = buildMesh();
    // The old crowd goes with the old mesh; every live agent is placed on the new one.
    for (Member& m : members_) {
        m.slot = -1;
        m.resting = false;
    }
    mesh_ = std::move(mesh);
    std::erase_if(members_, [](const Member& m) { return !m.agent; });
    for (Member& m : members_) {
        m.warned = false;
        if (place(m)) continue;
        NavAgent& agent = *m.agent;
        agent.velocity_ = vec3(0);
        agent.remaining_ = agent.hasDestination_ ? kInfinity : 0;
    }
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
        mesh_->crowd->update(pending_, nullptr);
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
    mesh_->crowd->update(0, nullptr);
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

vec3 Navigation::nearestPoint(vec3 position, float radius) const {
    if (!mesh_ || !std::isfinite(radius) || radius < 0) return position;
    const float r = std::min(radius, kFarAway);
    const float halfExtents[3] = {r, r, r};
    vec3 found;
    if (!mesh_->nearest(position, halfExtents, found)) return position;
    return glm::distance(found, position) <= r ? found : position;
}

std::vector<vec3> Navigation::findPath(vec3 from, vec3 to) const {
    if (!mesh_) return {};
    vec3 start, end;
    const dtPolyRef startRef = mesh_->nearest(from, kSnapHalfExtents, start);
    const dtPolyRef endRef = mesh_->nearest(to, kSnapHalfExtents, end);
    if (!startRef || !endRef) return {};
    dtPolyRef path[kMaxPathPolys];
    int polyCount = 0;
    const dtStatus found = mesh_->query->findPath(startRef, endRef, &start.x, &end.x, &mesh_->filter, path,
                                                  &polyCount, kMaxPathPolys);
    // A partial path ends short of `to`: there is no way through.
    if (dtStatusFailed(found) || dtStatusDetail(found, DT_PARTIAL_RESULT) || polyCount == 0) return {};
    float corners[kMaxPathCorners * 3];
    int cornerCount = 0;
    if (dtStatusFailed(mesh_->query->findStraightPath(&start.x, &end.x, path, polyCount, corners, nullptr,
                                                      nullptr, &cornerCount, kMaxPathCorners)))
        return {};
    std::vector<vec3> out;
    for (int i = 0; i < cornerCount; ++i) out.push_back(toVec(&corners[i * 3]));
    return out;
}

// --- Baking ----------------------------------------------------------------------------------

namespace {

/// The Recast settings every bake uses; the bounds come from the floor.
rcConfig bakeConfig() {
    rcConfig cfg{};
    cfg.cs = Navigation::kCellSize;
    cfg.ch = Navigation::kCellHeight;
    cfg.walkableSlopeAngle = Navigation::kMaxSlopeDegrees;
    cfg.walkableHeight = static_cast<int>(std::ceil(Navigation::kAgentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(Navigation::kAgentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(Navigation::kAgentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(kMaxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = kMaxSimplificationError;
    cfg.minRegionArea = kMinRegionSide * kMinRegionSide;
    cfg.mergeRegionArea = kMergeRegionSide * kMergeRegionSide;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = kDetailSampleCells * cfg.cs;
    cfg.detailSampleMaxError = kDetailMaxErrorCells * cfg.ch;
    return cfg;
}

/// The walkable boxes as triangles.
struct FloorGeometry {
    std::vector<float> verts;
    std::vector<int> tris;
    int vertCount() const { return static_cast<int>(verts.size() / 3); }
    int triCount() const { return static_cast<int>(tris.size() / 3); }
};

/// The floors' triangles, with the config's bounds and grid set around them; false (logged) when
/// the floor is too large to bake.
bool floorGeometry(const std::vector<Box>& floors, rcConfig& cfg, FloorGeometry& out, Log& log) {
    vec3 lo(kInfinity), hi(-kInfinity);
    for (const Box& box : floors) {
        appendBox(box, out.verts, out.tris);
        for (vec3 p : box) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    // Bounds on whole cells from the world origin, so floor tops at multiples of the cell height
    // rasterize exactly onto their height.
    const vec3 cell(cfg.cs, cfg.ch, cfg.cs);
    lo = glm::floor(lo / cell) * cell - kBoundsMargin;
    hi = glm::ceil(hi / cell) * cell + vec3(kBoundsMargin, Navigation::kAgentHeight, kBoundsMargin);
    const vec3 extent = (hi - lo) / cell;
    if (extent.x > kMaxGridSide || extent.z > kMaxGridSide) {
        log.error("navigation: the walkable floor spans " + describe(hi - lo) + " world units, more than " +
                  std::to_string(static_cast<int>(kMaxGridSide * cfg.cs)) + " across; no navmesh is baked");
        return false;
    }
    std::copy_n(&lo.x, 3, cfg.bmin);
    std::copy_n(&hi.x, 3, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    return true;
}

/// The floor as a compact heightfield of the spans an agent can stand on; null if Recast fails.
RecastPtr<rcCompactHeightfield> rasterize(rcContext& ctx, const rcConfig& cfg, const FloorGeometry& floor) {
    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return nullptr;
    std::vector<unsigned char> areas(static_cast<size_t>(floor.triCount()), RC_NULL_AREA);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, floor.verts.data(), floor.vertCount(),
                            floor.tris.data(), floor.triCount(), areas.data());
    if (!rcRasterizeTriangles(&ctx, floor.verts.data(), floor.vertCount(), floor.tris.data(), areas.data(),
                              floor.triCount(), *solid, cfg.walkableClimb))
        return nullptr;
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return nullptr;
    return chf;
}

/// Cuts the obstacles out, then erodes the walkable area by the agents' radius. Obstacles go
/// before the erosion, so agents keep their radius clear of them as they do of the floor's edges.
/// Anything lower than an agent's height above a floor blocks it.
bool carveObstacles(rcContext& ctx, const rcConfig& cfg, const std::vector<Box>& obstacles,
                    rcCompactHeightfield& chf) {
    for (const Box& box : obstacles) {
        const std::vector<float> outline = footprint(box);
        if (outline.size() < 9) continue;
        float bottom = kInfinity, top = -kInfinity;
        for (vec3 p : box) {
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
        rcMarkConvexPolyArea(&ctx, outline.data(), static_cast<int>(outline.size() / 3),
                             bottom - Navigation::kAgentHeight, top, RC_NULL_AREA, chf);
    }
    return rcErodeWalkableArea(&ctx, cfg.walkableRadius, chf);
}

/// The polygon mesh and its detail mesh.
struct Polygons {
    RecastPtr<rcPolyMesh> mesh;
    RecastPtr<rcPolyMeshDetail> detail;
};

/// Regions, contours and polygons of what is left walkable, lowered onto the floor they came
/// from; false (logged when nothing is walkable) when there are none.
bool buildPolygons(rcContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf, Polygons& out, Log& log) {
    if (!rcBuildDistanceField(&ctx, chf)) return false;
    if (!rcBuildRegions(&ctx, chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
        return false;
    out.mesh.reset(rcAllocPolyMesh());
    if (!out.mesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *out.mesh)) return false;
    out.detail.reset(rcAllocPolyMeshDetail());
    if (!out.detail || !rcBuildPolyMeshDetail(&ctx, *out.mesh, chf, cfg.detailSampleDist,
                                              cfg.detailSampleMaxError, *out.detail))
        return false;
    rcPolyMesh& polys = *out.mesh;
    rcPolyMeshDetail& detail = *out.detail;
    if (polys.npolys == 0) {
        log.warning("navigation: nothing is walkable once the obstacles and edges are cleared; no navmesh");
        return false;
    }
    // Recast reports a surface as the top of the voxel it lies in (for our floors, on a cell
    // boundary, one cell above them) and lifts the detail mesh one cell more; put both back, so
    // points on the mesh lie on the floor they were baked from.
    for (int i = 0; i < polys.nverts; ++i)
        if (polys.verts[i * 3 + 1] > 0) --polys.verts[i * 3 + 1];
    for (int i = 0; i < detail.nverts; ++i) detail.verts[i * 3 + 1] -= 2 * chf.ch;
    for (int i = 0; i < polys.npolys; ++i) polys.flags[i] = kWalkFlag;
    return true;
}

}  // namespace

std::unique_ptr<Navigation::Mesh> Navigation::Mesh::load(const rcPolyMesh& polys,
                                                         const rcPolyMeshDetail& detail, const rcConfig& cfg,
                                                         Log& log) {
    dtNavMeshCreateParams params{};
    params.verts = polys.verts;
    params.vertCount = polys.nverts;
    params.polys = polys.polys;
    params.polyAreas = polys.areas;
    params.polyFlags = polys.flags;
    params.polyCount = polys.npolys;
    params.nvp = polys.nvp;
    params.detailMeshes = detail.meshes;
    params.detailVerts = detail.verts;
    params.detailVertsCount = detail.nverts;
    params.detailTris = detail.tris;
    params.detailTriCount = detail.ntris;
    params.walkableHeight = kAgentHeight;
    params.walkableRadius = kAgentRadius;
    params.walkableClimb = kAgentClimb;
    std::copy_n(polys.bmin, 3, params.bmin);
    std::copy_n(polys.bmax, 3, params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        log.error("navigation: the navmesh is too large for one tile; no navmesh");
        return nullptr;
    }

    auto mesh = std::make_unique<Mesh>();
    mesh->navMesh.reset(dtAllocNavMesh());
    if (!mesh->navMesh || dtStatusFailed(mesh->navMesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);  // the mesh owns the data only once init succeeds
        log.error("navigation: Detour could not load the baked navmesh");
        return nullptr;
    }
    mesh->query.reset(dtAllocNavMeshQuery());
    mesh->crowd.reset(dtAllocCrowd());
    if (!mesh->query || dtStatusFailed(mesh->query->init(mesh->navMesh.get(), kMaxSearchNodes)) ||
        !mesh->crowd || !initCrowd(*mesh->crowd, kCrowdCapacity, *mesh->navMesh)) {
        log.error("navigation: out of memory for the navmesh queries");
        return nullptr;
    }
    return mesh;
}

std::unique_ptr<Navigation::Mesh> Navigation::buildMesh() const {
    Scene& scene = host_.scene();
    Log& log = host_.log();
    const std::vector<Box> floors = boxesOf(markedNodes<NavWalkable>(scene), log, "walkable");
    if (floors.empty()) return nullptr;
    const std::vector<Box> obstacles = boxesOf(markedNodes<NavObstacle>(scene), log, "obstacle");

    rcConfig cfg = bakeConfig();
    FloorGeometry floor;
    if (!floorGeometry(floors, cfg, floor, log)) return nullptr;
    BakeContext ctx(log);
    RecastPtr<rcCompactHeightfield> chf = rasterize(ctx, cfg, floor);
    if (!chf || !carveObstacles(ctx, cfg, obstacles, *chf)) return nullptr;
    Polygons polygons;
    if (!buildPolygons(ctx, cfg, *chf, polygons, log)) return nullptr;
    return Mesh::load(*polygons.mesh, *polygons.detail, cfg, log);
}

}  // namespace host
