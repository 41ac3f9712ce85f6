#pragma once
// Inside navigation: what the bake (NavigationBake.cpp), its cache (NavigationCache.cpp) and the
// crowd (Navigation.cpp) share, the baked mesh with its query and crowd, and the crowd's record of
// each live agent. Only those files include it.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourProximityGrid.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/navigation/Navigation.h"
#include "host/scene/Object.h"

struct rcConfig;
struct rcPolyMesh;
struct rcPolyMeshDetail;

namespace host {

class Log;

namespace navigation_detail {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Corners a path may have.
constexpr int kMaxPathCorners = 256;
/// Half extents of the search that snaps an agent, its destination or a path end onto the mesh.
constexpr float kSnapHalfExtents[3] = {2, Navigation::kAgentHeight, 2};
/// A destination further off the mesh than the snap is searched for in boxes this many times
/// larger each round, up to the largest floor a mesh can have.
constexpr float kWidenFactor = 2;
constexpr float kWidestSearch = 512;
/// Coordinates beyond this are not positions in the gym (Detour's tile maths would overflow).
constexpr float kFarAway = 1e6f;

inline bool usable(vec3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::abs(p.x) < kFarAway &&
           std::abs(p.y) < kFarAway && std::abs(p.z) < kFarAway;
}

inline vec3 toVec(const float* v) {
    return vec3(v[0], v[1], v[2]);
}

inline std::string describe(vec3 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

/// The Detour tile baked from `key` (the bake's every input, as bytes), from the cache folder
/// `dir` into `tile`; false when the folder holds none, or one damaged or made from other input.
bool readCachedTile(const std::string& dir, const std::vector<unsigned char>& key,
                    std::vector<unsigned char>& tile);
/// Keeps the tile baked from `key` in the cache folder `dir`, made if missing; a folder that
/// takes no file is logged (debug) and the game goes on without.
void writeCachedTile(const std::string& dir, const std::vector<unsigned char>& key,
                     const std::vector<unsigned char>& tile, Log& log);

/// Makes `crowd` room for `agents` on `mesh`, steering with the gym's avoidance sampling.
bool initCrowd(dtCrowd& crowd, int agents, dtNavMesh& mesh);

}  // namespace navigation_detail

/// The baked navmesh, its query and the crowd walking on it.
struct Navigation::Mesh {
    struct DetourFree {
        void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
        void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
        void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
        void operator()(dtProximityGrid* p) const { dtFreeProximityGrid(p); }
        void operator()(dtObstacleAvoidanceQuery* p) const { dtFreeObstacleAvoidanceQuery(p); }
    };
    // Declared in the order they are made, so the crowd and the query go before the mesh they use.
    std::unique_ptr<dtNavMesh, DetourFree> navMesh;
    std::unique_ptr<dtNavMeshQuery, DetourFree> query;
    std::unique_ptr<dtCrowd, DetourFree> crowd;
    /// Every flag, every area at cost 1: "all areas".
    dtQueryFilter filter;
    /// The light step's (Navigation::steer) grid of every agent, its avoidance sampler and its
    /// list of walkers.
    std::unique_ptr<dtProximityGrid, DetourFree> agentGrid;
    std::unique_ptr<dtObstacleAvoidanceQuery, DetourFree> avoidance;
    struct Walker {
        Navigation::Member* member;
        dtCrowdAgent* agent;
    };
    std::vector<Walker> walking;
    /// A new grid with room for `agents` agents; false when there is no memory for it.
    bool makeGrid(int agents);

    /// The last answers of nearestPoint (by radius) and nearestAnywhere (radius +infinity) on
    /// this mesh, for the same question asked again: the characters send their walks to the same
    /// few spots over and over.
    struct NearestAnswer {
        vec3 position{0, 0, 0};
        float radius = -1;
        dtPolyRef ref = 0;
        vec3 point{0, 0, 0};
    };
    static constexpr std::size_t kNearestAnswers = 16;
    mutable std::array<NearestAnswer, kNearestAnswers> nearestAnswers{};
    /// The answer the next new question replaces (the oldest).
    mutable std::size_t nextAnswer = 0;
    /// The kept answer to (`p`, `radius`), or null.
    const NearestAnswer* answered(vec3 p, float radius) const {
        for (const NearestAnswer& a : nearestAnswers)
            if (a.radius == radius && a.position == p) return &a;
        return nullptr;
    }
    /// Keeps an answer (only for positions the query takes: a NaN is never asked again).
    void keepAnswer(vec3 p, float radius, dtPolyRef ref, vec3 point) const {
        if (!navigation_detail::usable(p)) return;
        nearestAnswers[nextAnswer] = {p, radius, ref, point};
        nextAnswer = (nextAnswer + 1) % kNearestAnswers;
    }

    /// Detour's tile of the baked polygons into `out`; false (logged) if they do not fit one tile.
    static bool tileData(const rcPolyMesh& polys, const rcPolyMeshDetail& detail, const rcConfig& cfg,
                         Log& log, std::vector<unsigned char>& out);
    /// The Detour mesh, query and crowd over a tile; null (logged) if Detour refuses it.
    static std::unique_ptr<Mesh> load(const std::vector<unsigned char>& tile, Log& log);

    /// The nearest polygon within `halfExtents` of `p` and the point on it; 0 when none.
    dtPolyRef nearest(vec3 p, const float* halfExtents, vec3& point) const {
        if (!navigation_detail::usable(p)) return 0;
        dtPolyRef ref = 0;
        float found[3];
        if (dtStatusFailed(query->findNearestPoly(&p.x, halfExtents, &filter, &ref, found)) || !ref) return 0;
        point = navigation_detail::toVec(found);
        return ref;
    }

    /// The nearest polygon to `p` however far off the mesh it lies; 0 only without any mesh near.
    dtPolyRef nearestAnywhere(vec3 p, vec3& point) const {
        using navigation_detail::kInfinity;
        using navigation_detail::kSnapHalfExtents;
        if (const NearestAnswer* a = answered(p, kInfinity)) {
            if (a->ref) point = a->point;
            return a->ref;
        }
        float half[3] = {kSnapHalfExtents[0], kSnapHalfExtents[1], kSnapHalfExtents[2]};
        dtPolyRef ref = 0;
        while (!(ref = nearest(p, half, point)) && half[0] < navigation_detail::kWidestSearch)
            for (float& h : half) h *= navigation_detail::kWidenFactor;
        keepAnswer(p, kInfinity, ref, point);
        return ref;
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
    /// Resting at the end of a walk: where the walk was sent (the destination as given) and the
    /// distance it had left. Sent to that same point again, it has nothing more to walk and stays
    /// at rest (a waiting trainer re-sends its spot every other frame).
    bool restsAtEnd = false;
    vec3 restingFor{0, 0, 0};
    float restingRemaining = 0;
    /// In the light step: it walked on for the corners it had (straight), for this many steps in
    /// a row, and its corridor has not followed it since (strayed); it was pushed off another.
    bool straight = false;
    int straightSteps = 0;
    bool strayed = false;
    bool pushed = false;
    /// Its crowd position before the last crowd step.
    vec3 steppedFrom{0, 0, 0};
    /// This update, it asked for a crowd step at once (a destination or velocity set, or placed).
    bool asked = false;
    /// It sits out this update's step by the crowd: an early step it was not asked for, or a due
    /// one it takes the light step for instead (see Navigation::update).
    bool held = false;
};

}  // namespace host
