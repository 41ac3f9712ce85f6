// The bake: the navmesh made from the scene's marked floor and obstacle boxes, and the queries
// on it (the nearest point, a path).
//
// Needs: Recast and Detour, the scene's NavWalkable and NavObstacle nodes (each one's Box
// collider, or its unit box, in world space) and the host log for what Recast reports.
//
// Algorithm: Recast's usual pipeline, one tile. The floor boxes are rasterized into a voxel
// heightfield of 0.125-unit cells; the obstacles' footprints are cut out, up to an agent's height
// above the floor, before the walkable area is eroded by an agent's radius, so agents keep as
// clear of obstacles as of edges; regions, contours, polygons and a detail mesh follow, lowered
// onto the floor they came from, and Detour loads them with a query and a crowd. A floor too
// large, an empty result or a refusal by Detour leaves no mesh, with the reason in the log.
//
// Data: none kept beyond the mesh (Navigation::Mesh in NavigationMesh.h); a bake replaces it and
// places every live agent on the new one.
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/navigation/Navigation.h"
#include "host/navigation/NavigationMesh.h"
#include "host/physics/Physics.h"

namespace host {

using namespace navigation_detail;

namespace {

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

/// Mesh edges the light step's avoidance sampling keeps clear of (a local boundary holds 8).
constexpr int kAvoidanceSegments = 8;
/// Search nodes of the path query.
constexpr int kMaxSearchNodes = 2048;
/// Polygons a path may have.
constexpr int kMaxPathPolys = 512;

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

using navigation_detail::usable;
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

/// Everything a bake is made from: the settings (the bounds included), the agent's size, Detour's
/// format and the boxes, as bytes. Two bakes with the same key make the same mesh.
std::vector<unsigned char> bakeKey(const rcConfig& cfg, const std::vector<Box>& floors,
                                   const std::vector<Box>& obstacles) {
    std::vector<unsigned char> key;
    auto add = [&key](const void* p, size_t n) {
        const size_t at = key.size();
        key.resize(at + n);
        std::memcpy(key.data() + at, p, n);
    };
    const int version = DT_NAVMESH_VERSION;
    const float agent[3] = {Navigation::kAgentHeight, Navigation::kAgentRadius, Navigation::kAgentClimb};
    const uint64_t counts[2] = {floors.size(), obstacles.size()};
    add(&version, sizeof version);
    add(&cfg, sizeof cfg);
    add(agent, sizeof agent);
    add(counts, sizeof counts);
    for (const std::vector<Box>* boxes : {&floors, &obstacles})
        for (const Box& box : *boxes) add(box.data(), sizeof box);
    return key;
}

template <class Marker>
std::vector<SceneNode*> markedNodes(Scene& scene) {
    std::vector<SceneNode*> nodes;
    for (Marker* m : scene.findAll<Marker>())
        if (m->enabled()) nodes.push_back(&m->node());
    return nodes;
}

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

bool Navigation::Mesh::tileData(const rcPolyMesh& polys, const rcPolyMeshDetail& detail, const rcConfig& cfg,
                                Log& log, std::vector<unsigned char>& out) {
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
        return false;
    }
    out.assign(data, data + dataSize);
    dtFree(data);
    return true;
}

std::unique_ptr<Navigation::Mesh> Navigation::Mesh::load(const std::vector<unsigned char>& tile, Log& log) {
    const int dataSize = static_cast<int>(tile.size());
    auto* data = static_cast<unsigned char*>(dtAlloc(tile.size(), DT_ALLOC_PERM));
    if (!data) {
        log.error("navigation: out of memory for the navmesh");
        return nullptr;
    }
    std::copy(tile.begin(), tile.end(), data);
    auto mesh = std::make_unique<Mesh>();
    mesh->navMesh.reset(dtAllocNavMesh());
    if (!mesh->navMesh || dtStatusFailed(mesh->navMesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);  // the mesh owns the data only once init succeeds
        log.error("navigation: Detour could not load the baked navmesh");
        return nullptr;
    }
    mesh->query.reset(dtAllocNavMeshQuery());
    mesh->crowd.reset(dtAllocCrowd());
    mesh->avoidance.reset(dtAllocObstacleAvoidanceQuery());
    if (!mesh->query || dtStatusFailed(mesh->query->init(mesh->navMesh.get(), kMaxSearchNodes)) ||
        !mesh->crowd || !initCrowd(*mesh->crowd, kCrowdCapacity, *mesh->navMesh) || !mesh->avoidance ||
        !mesh->avoidance->init(DT_CROWDAGENT_MAX_NEIGHBOURS, kAvoidanceSegments) ||
        !mesh->makeGrid(kCrowdCapacity)) {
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
    // The same boxes and settings bake the same mesh: a start finds it in the cache instead.
    const std::vector<unsigned char> key = bakeKey(cfg, floors, obstacles);
    const std::string& cacheDir = host_.options().cacheDir;
    std::vector<unsigned char> tile;
    if (!cacheDir.empty() && readCachedTile(cacheDir, key, tile)) {
        log.debug("navigation: the navmesh comes from the cache, baked before from the same boxes");
        return Mesh::load(tile, log);
    }
    BakeContext ctx(log);
    RecastPtr<rcCompactHeightfield> chf = rasterize(ctx, cfg, floor);
    if (!chf || !carveObstacles(ctx, cfg, obstacles, *chf)) return nullptr;
    Polygons polygons;
    if (!buildPolygons(ctx, cfg, *chf, polygons, log)) return nullptr;
    if (!Mesh::tileData(*polygons.mesh, *polygons.detail, cfg, log, tile)) return nullptr;
    std::unique_ptr<Mesh> mesh = Mesh::load(tile, log);
    if (mesh && !cacheDir.empty()) writeCachedTile(cacheDir, key, tile, log);
    return mesh;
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

vec3 Navigation::nearestPoint(vec3 position, float radius) const {
    if (!mesh_ || !std::isfinite(radius) || radius < 0) return position;
    if (const Mesh::NearestAnswer* a = mesh_->answered(position, radius)) return a->point;
    const float r = std::min(radius, kFarAway);
    const float halfExtents[3] = {r, r, r};
    vec3 found;
    vec3 point = position;
    if (mesh_->nearest(position, halfExtents, found) && glm::distance(found, position) <= r) point = found;
    mesh_->keepAnswer(position, radius, 0, point);
    return point;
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
}  // namespace host
