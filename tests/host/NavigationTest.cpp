// Characters walking on a navmesh baked from the floor, around what stands on it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "host/navigation/Navigation.h"
#include "host/physics/Physics.h"
#include "support/Helpers.h"
#include "support/TempDir.h"

namespace {

using host::vec3;

using test_support::kFrame;
constexpr float kArrived = 0.1f;
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 20 x 10 floor whose top is at y = 0, with a 2 x 6 block in the middle of it: the only ways
// from the west half to the east half are the lanes north and south of the block.
const host::Json kGym = host::Json::parse(R"({"nodes": [
  {"name": "Floor", "position": [0, -0.5, 0],
   "components": [{"type": "Collider", "size": [20, 1, 10]}, {"type": "NavWalkable"}]},
  {"name": "Block", "position": [0, 1, 0], "scale": [2, 2, 6], "components": [{"type": "NavObstacle"}]}
]})");

/// The block's footprint, from the scene above.
bool insideBlock(vec3 p) {
    return std::abs(p.x) < 1 && std::abs(p.z) < 3;
}

using test_support::Near;

class NavigationTest : public ::testing::Test {
protected:
    host::Host host;
    host::Scene& scene = host.scene();
    host::Navigation& nav = host.navigation();

    void loadGym() { host::loadScene(host, kGym, "gym"); }

    host::NavAgent& agentAt(vec3 position, const std::string& name = "Walker") {
        host::SceneNode& node = scene.createNode(name);
        node.setPosition(position);
        return node.addComponent<host::NavAgent>();
    }

    /// Ticks until the agent is within the arrival distance (or `seconds` run out); calls
    /// `each` after every frame.
    template <class Each>
    bool walk(host::NavAgent& agent, double seconds, Each each) {
        for (double t = 0; t < seconds; t += kFrame) {
            host.tick(kFrame);
            each();
            if (agent.remainingDistance() < kArrived) return true;
        }
        return false;
    }
    bool walk(host::NavAgent& agent, double seconds) {
        return walk(agent, seconds, [] {});
    }

    bool warned(const std::string& part) {
        for (const auto& line : host.log().lines())
            if (line.level == host::LogLevel::Warning && line.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(NavigationTest, AgentWalksAroundTheBlockAndArrives) {
    loadGym();
    ASSERT_TRUE(nav.hasMesh());
    host::NavAgent& agent = agentAt({-6, 0, 0});
    host.tick(kFrame);
    const vec3 goal(6, 0, 0);
    agent.setDestination(goal);
    EXPECT_EQ(agent.remainingDistance(), kInf) << "pending until the crowd plans it";

    host.tick(kFrame);
    // Planned: the whole way round the block (at least the two legs out to a lane and back),
    // longer than the 12 units straight through it.
    EXPECT_GT(agent.remainingDistance(), 13.0f);
    EXPECT_LT(agent.remainingDistance(), 20.0f);

    float lastRemaining = agent.remainingDistance();
    bool enteredBlock = false, facedItsWay = false;
    const bool arrived = walk(agent, 15, [&] {
        const vec3 at = agent.node().position();
        enteredBlock = enteredBlock || insideBlock(at);
        EXPECT_LE(agent.remainingDistance(), lastRemaining + 0.05f);
        lastRemaining = agent.remainingDistance();
        const vec3 v = agent.velocity();
        if (glm::length(vec3(v.x, 0, v.z)) > 1)
            facedItsWay =
                facedItsWay || glm::dot(agent.node().forward(), glm::normalize(vec3(v.x, 0, v.z))) > 0.99f;
        EXPECT_LE(glm::length(v), agent.speed + 0.01f);
    });
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(enteredBlock);
    EXPECT_TRUE(facedItsWay);
    EXPECT_TRUE(Near(agent.node().position(), goal, kArrived));

    // Standing at its goal it stays arrived.
    for (int i = 0; i < 30; ++i) host.tick(kFrame);
    EXPECT_LT(agent.remainingDistance(), kArrived);
}

TEST_F(NavigationTest, NearestPointSnapsOntoTheFloorOrGivesThePositionBack) {
    struct Case {
        const char* what;
        vec3 position;
        float radius;
        vec3 expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    loadGym();
    const Case cases[] = {
        {"half a unit above the floor", {4.3f, 0.5f, -1.7f}, 1, {4.3f, 0, -1.7f}},
        {"on the floor", {-7, 0, 2}, 1, {-7, 0, 2}},
        {"five above the floor", {4, 5, 0}, 1, {4, 5, 0}},
        {"five beside the floor", {15, 0, 0}, 1, {15, 0, 0}},
        {"on the block, far from its edges", {0, 2, 0}, 1, {0, 2, 0}},
        {"a negative radius", {4.3f, 0.5f, -1.7f}, -1, {4.3f, 0.5f, -1.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Near(nav.nearestPoint(c.position, c.radius), c.expected, 1e-4f));
    }
    // Within reach of an edge the point moves onto the mesh, no further than the radius.
    const vec3 beside(10.2f, 0, 0);
    const vec3 edge = nav.nearestPoint(beside, 1);
    EXPECT_LT(edge.x, 10);
    EXPECT_LE(glm::distance(edge, beside), 1);
    const vec3 notANumber = nav.nearestPoint(vec3(nan, 0, 0), 1);
    EXPECT_TRUE(std::isnan(notANumber.x));
}

TEST_F(NavigationTest, AStoppedAgentStaysAndComesBackAtItsNode) {
    struct Way {
        const char* what;
        void (*stop)(host::NavAgent&);
        void (*resume)(host::NavAgent&);
    };
    const Way ways[] = {
        {"disabled", [](host::NavAgent& a) { a.setEnabled(false); },
         [](host::NavAgent& a) { a.setEnabled(true); }},
        {"hidden", [](host::NavAgent& a) { a.node().setActive(false); },
         [](host::NavAgent& a) { a.node().setActive(true); }},
    };
    loadGym();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        host::NavAgent& agent = agentAt({-6, 0, -4}, way.what);
        host.tick(kFrame);
        agent.setDestination({-6, 0, 4});
        for (int i = 0; i < 20; ++i) host.tick(kFrame);
        ASSERT_GT(glm::length(agent.velocity()), 0.5f);

        way.stop(agent);
        const vec3 stoppedAt = agent.node().position();
        for (int i = 0; i < 60; ++i) host.tick(kFrame);
        EXPECT_EQ(agent.node().position(), stoppedAt);
        EXPECT_EQ(agent.velocity(), vec3(0));

        // Moved while off (as a customer on a machine is), it comes back where it was put, on the
        // floor, and waits for a new destination.
        agent.node().setPosition({3, 0.7f, 2});
        way.resume(agent);
        for (int i = 0; i < 30; ++i) host.tick(kFrame);
        EXPECT_TRUE(Near(agent.node().position(), {3, 0, 2}, 1e-3f));
        EXPECT_EQ(agent.remainingDistance(), 0);
        scene.destroy(agent.node());
    }
}

TEST_F(NavigationTest, AnAgentAtRestHoldsStillAndWalksAgainWhenSentOnOrPushed) {
    struct Way {
        const char* what;
        void (*move)(host::NavAgent&);
        vec3 end;
    };
    const vec3 goal(-6, 0, 2);
    const Way ways[] = {
        {"sent on",
         [](host::NavAgent& a) {
             a.setDestination({6, 0, 2});
         },
         {6, 0, 2}},
        {"pushed",
         [](host::NavAgent& a) {
             a.setVelocity({3, 0, 0});
         },
         goal},
    };
    loadGym();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        host::NavAgent& agent = agentAt({-6, 0, -3}, way.what);
        host.tick(kFrame);
        agent.setDestination(goal);
        host.tick(kFrame);
        // The crowd steps every other frame; once under way its node still moves on every frame.
        for (int i = 0; i < 10; ++i) host.tick(kFrame);
        for (int i = 0; i < 30; ++i) {
            const vec3 before = agent.node().position();
            const float remaining = agent.remainingDistance();
            host.tick(kFrame);
            EXPECT_GT(glm::distance(agent.node().position(), before), 0.5f * agent.speed * kFrame) << i;
            EXPECT_LT(agent.remainingDistance(), remaining) << i;
        }
        ASSERT_TRUE(walk(agent, 5));
        // Long enough to come to rest; standing there it stays put and arrived.
        for (int i = 0; i < 120; ++i) host.tick(kFrame);
        const vec3 restsAt = agent.node().position();
        for (int i = 0; i < 30; ++i) host.tick(kFrame);
        EXPECT_EQ(agent.node().position(), restsAt);
        EXPECT_EQ(agent.velocity(), vec3(0));
        EXPECT_LT(agent.remainingDistance(), kArrived);
        EXPECT_NEAR(agent.remainingDistance(), glm::distance(restsAt, goal), 0.01f);

        way.move(agent);
        bool leftItsSpot = false;
        for (int i = 0; i < 20; ++i) {
            host.tick(kFrame);
            leftItsSpot = leftItsSpot || glm::distance(agent.node().position(), restsAt) > 0.1f;
        }
        EXPECT_TRUE(leftItsSpot);
        EXPECT_TRUE(walk(agent, 10));
        for (int i = 0; i < 60; ++i) host.tick(kFrame);
        EXPECT_TRUE(Near(agent.node().position(), way.end, kArrived));
        EXPECT_LT(agent.remainingDistance(), kArrived);
        scene.destroy(agent.node());
    }
}

TEST_F(NavigationTest, AnAgentSentOnEveryFrameNeitherHoldsUpNorStopsTheOthers) {
    // Each new destination steps the crowd for that agent at once, on frames between the crowd's
    // own steps: the walker must go on at its pace all the same, and the agent sent on must still
    // be planned at once and get there.
    loadGym();
    host::NavAgent& walker = agentAt({-6, 0, -4}, "Walker");
    host::NavAgent& sent = agentAt({-6, 0, 4}, "Sent");
    host.tick(kFrame);
    walker.setDestination({6, 0, -4});
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    const vec3 goal(-2, 0, 4);
    bool sentArrived = false;
    for (int i = 0; i < 120; ++i) {
        const vec3 before = walker.node().position();
        const float remaining = walker.remainingDistance();
        sent.setDestination(goal);
        host.tick(kFrame);
        EXPECT_GT(glm::distance(walker.node().position(), before), 0.5f * walker.speed * kFrame) << i;
        EXPECT_LT(walker.remainingDistance(), remaining) << i;
        EXPECT_LT(sent.remainingDistance(), 10.0f) << i << ": planned at the next frame";
        sentArrived = sentArrived || sent.remainingDistance() < kArrived;
    }
    EXPECT_TRUE(sentArrived);
    EXPECT_TRUE(Near(sent.node().position(), goal, kArrived));
    ASSERT_TRUE(walk(walker, 10));
    EXPECT_TRUE(Near(walker.node().position(), {6, 0, -4}, kArrived));
}

TEST_F(NavigationTest, MovingTheNodeOfAWalkingAgentTakesTheAgentAlong) {
    loadGym();
    host::NavAgent& agent = agentAt({-6, 0, -4});
    host.tick(kFrame);
    agent.setDestination({-6, 0, 4});
    for (int i = 0; i < 10; ++i) host.tick(kFrame);
    agent.node().setPosition({6, 0, -4});
    host.tick(kFrame);
    EXPECT_TRUE(Near(agent.node().position(), {6, 0, -4}, kArrived)) << "it goes on from where it was put";
    bool enteredBlock = false;
    ASSERT_TRUE(
        walk(agent, 10, [&] { enteredBlock = enteredBlock || insideBlock(agent.node().position()); }));
    EXPECT_FALSE(enteredBlock);
    EXPECT_TRUE(Near(agent.node().position(), {-6, 0, 4}, kArrived));
}

TEST_F(NavigationTest, FindPathLeadsAroundTheBlock) {
    EXPECT_TRUE(nav.findPath({-6, 0, 0}, {6, 0, 0}).empty()) << "no mesh yet";
    loadGym();
    const std::vector<vec3> corners = nav.findPath({-6, 0.3f, 0}, {6, 0, 0});
    ASSERT_GE(corners.size(), 3u);
    EXPECT_TRUE(Near(corners.front(), {-6, 0, 0}, 1e-3f));
    EXPECT_TRUE(Near(corners.back(), {6, 0, 0}, 1e-3f));
    for (size_t i = 0; i + 1 < corners.size(); ++i)
        for (float t = 0; t <= 1; t += 0.05f) {
            const vec3 p = glm::mix(corners[i], corners[i + 1], t);
            EXPECT_FALSE(insideBlock(p)) << "leg " << i << " crosses the block at x " << p.x << ", z " << p.z;
        }
}

TEST_F(NavigationTest, FindPathToAnUnconnectedFloorIsEmpty) {
    host::loadScene(host, host::Json::parse(R"({"nodes": [
      {"name": "Here", "position": [0, -0.5, 0], "scale": [6, 1, 6], "components": [{"type": "NavWalkable"}]},
      {"name": "There", "position": [20, -0.5, 0], "scale": [6, 1, 6], "components": [{"type": "NavWalkable"}]}
    ]})"),
                    "islands");
    EXPECT_FALSE(nav.findPath({0, 0, 0}, {1, 0, 1}).empty());
    EXPECT_TRUE(nav.findPath({0, 0, 0}, {20, 0, 0}).empty());
}

TEST_F(NavigationTest, SpeedChangesApplyAtTheNextUpdate) {
    loadGym();
    host::NavAgent& agent = agentAt({-8, 0, -4});
    host.tick(kFrame);
    agent.setDestination({-8, 0, 4});
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    EXPECT_NEAR(glm::length(agent.velocity()), agent.speed, 0.1f);
    agent.speed = 1;
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    EXPECT_NEAR(glm::length(agent.velocity()), 1, 0.05f);
}

TEST_F(NavigationTest, BakingAgainKeepsAgentsWalkingAndAnEmptyBakeStopsThem) {
    host::NavAgent& early = agentAt({-6, 0, -4}, "Early");  // before any mesh
    early.setDestination({-6, 0, 4});
    host.tick(kFrame);
    EXPECT_EQ(early.remainingDistance(), kInf) << "no mesh, no path";
    EXPECT_EQ(early.node().position(), vec3(-6, 0, -4));

    loadGym();
    for (int i = 0; i < 30; ++i) host.tick(kFrame);
    const float halfway = early.remainingDistance();
    EXPECT_LT(halfway, 7.5f);

    nav.bake();
    ASSERT_TRUE(walk(early, 10)) << "re-added to the new mesh, still on its way";

    scene.findPath("Floor")->setActive(false);
    nav.bake();
    EXPECT_FALSE(nav.hasMesh());
    early.setDestination({6, 0, 4});
    const vec3 at = early.node().position();
    for (int i = 0; i < 30; ++i) host.tick(kFrame);
    EXPECT_EQ(early.node().position(), at);
    EXPECT_EQ(early.remainingDistance(), kInf);
    EXPECT_EQ(nav.nearestPoint({1, 0.5f, 1}, 1), vec3(1, 0.5f, 1));
}

TEST_F(NavigationTest, AgentsKeepClearOfEachOtherYetAllReachTheirEnds) {
    loadGym();
    // Two characters sent to points closer than their two radii (a trainer topping up at the
    // storage while the other still stands there) both get there.
    host::NavAgent& first = agentAt({-8, 0, -3}, "First");
    host::NavAgent& second = agentAt({-8, 0, 3}, "Second");
    host.tick(kFrame);
    first.setDestination({-5, 0, 0});
    second.setDestination({-5.2f, 0, 0.1f});
    bool bothArrived = false;
    for (double t = 0; t < 10 && !bothArrived; t += kFrame) {
        host.tick(kFrame);
        bothArrived = first.remainingDistance() < kArrived && second.remainingDistance() < kArrived;
    }
    EXPECT_TRUE(bothArrived);

    // A walker whose way leads past one standing still goes round it.
    host::NavAgent& walker = agentAt({-8, 0, -4}, "Walker");
    host::NavAgent& standing = agentAt({-5, 0, -4}, "Standing");
    host.tick(kFrame);
    walker.setDestination({-2, 0, -4});
    float closest = kInf;
    EXPECT_TRUE(walk(walker, 10, [&] {
        closest = std::min(closest, glm::distance(walker.node().position(), standing.node().position()));
    }));
    EXPECT_GT(closest, 0.6f) << "two radii of 0.4 apart, less a little for the crowd's push";
}

TEST_F(NavigationTest, WalkersSwappingPlacesPassEachOtherWithoutOverlapping) {
    loadGym();
    // Pairs head-on across the open west half, and one pair that starts a hand's width off the
    // same line: every walker steps round the one coming at it, all of them get to the other end.
    struct Swap {
        float z;
        float offset;
    };
    std::vector<host::NavAgent*> agents;
    std::vector<vec3> ends;
    int n = 0;
    for (Swap swap : {Swap{-3.5f, 0}, Swap{0, 0}, Swap{3, 0.1f}}) {
        const vec3 west(-9, 0, swap.z), east(-2.5f, 0, swap.z + swap.offset);
        agents.push_back(&agentAt(west, "West" + std::to_string(n)));
        ends.push_back(east);
        agents.push_back(&agentAt(east, "East" + std::to_string(n++)));
        ends.push_back(west);
    }
    host.tick(kFrame);
    for (std::size_t i = 0; i < agents.size(); ++i) agents[i]->setDestination(ends[i]);
    float closest = kInf;
    bool allArrived = false;
    for (double t = 0; t < 15 && !allArrived; t += kFrame) {
        host.tick(kFrame);
        allArrived = true;
        for (std::size_t i = 0; i < agents.size(); ++i) {
            allArrived = allArrived && agents[i]->remainingDistance() < kArrived;
            const vec3 at = agents[i]->node().position();
            EXPECT_LT(std::abs(at.x), 10) << i;
            EXPECT_LT(std::abs(at.z), 5) << i;
            for (std::size_t j = i + 1; j < agents.size(); ++j)
                closest = std::min(closest, glm::distance(at, agents[j]->node().position()));
        }
    }
    EXPECT_TRUE(allArrived);
    EXPECT_GT(closest, 0.5f)
        << "two radii of 0.4 apart, less what a head-on meeting overlaps before the push";
}

TEST_F(NavigationTest, TheCrowdGrowsSoEveryAgentWalks) {
    loadGym();
    constexpr int kAgents = 3 * host::Navigation::kCrowdCapacity;
    constexpr int kPerRow = 16;
    std::vector<host::NavAgent*> agents;
    // Slim agents, so the packed rows do not overlap and each one is free to walk.
    constexpr float kSlimRadius = 0.2f;
    for (int i = 0; i < kAgents; ++i) {
        agents.push_back(&agentAt({-9.5f + 0.5f * (i % kPerRow), 0, -4.5f + 0.75f * (i / kPerRow)},
                                  "Agent" + std::to_string(i)));
        agents.back()->radius = kSlimRadius;
    }
    host.tick(kFrame);
    // The first agent was planned in the first crowd, the last ones in a crowd grown twice since.
    for (host::NavAgent* agent : agents) agent->setDestination(agent->node().position() + vec3(0, 0, 0.5f));
    std::vector<vec3> from;
    for (host::NavAgent* agent : agents) from.push_back(agent->node().position());
    for (int i = 0; i < 60; ++i) host.tick(kFrame);
    EXPECT_FALSE(warned("crowd full"));
    for (int i = 0; i < kAgents; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(agents[i]->remainingDistance(), kInf);
        EXPECT_GT(glm::distance(agents[i]->node().position(), from[i]), 0.05f);
    }
}

TEST_F(NavigationTest, AnUnreachableDestinationIsWalkedToItsClosestReachablePoint) {
    host::loadScene(host, host::Json::parse(R"({"nodes": [
      {"name": "Floor", "position": [0, -0.5, 0], "scale": [20, 1, 10], "components": [{"type": "NavWalkable"}]},
      {"name": "Wall", "position": [0, 1, 0], "scale": [8, 2, 6], "components": [{"type": "NavObstacle"}]},
      {"name": "Island", "position": [30, -0.5, 0], "scale": [6, 1, 6], "components": [{"type": "NavWalkable"}]}
    ]})"),
                    "walled");
    struct Case {
        const char* what;
        vec3 destination;
        /// How far from it the walk ends: at the lane beside the wall (its half depth and the
        /// agents' clearance), at the floor's edge nearest the island.
        float shortBy;
    };
    const Case cases[] = {
        {"inside the wall", {0, 0, 0}, 3.4f},
        {"on an island out of reach", {30, 0, 0}, 20.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::NavAgent& agent = agentAt({-8, 0, 0}, c.what);
        host.tick(kFrame);
        agent.setDestination(c.destination);
        // Round the wall to the far edge takes a few seconds more.
        ASSERT_TRUE(walk(agent, 20));
        EXPECT_NEAR(glm::distance(agent.node().position(), c.destination), c.shortBy, 0.2f);
        EXPECT_FALSE(warned("off the navmesh"));
        agent.setEnabled(false);
    }
}

TEST_F(NavigationTest, BrokenInputNeverCrashes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    host::SceneNode& badFloor = scene.createNode("BadFloor");
    badFloor.setLocalScale({nan, 1, 1});
    badFloor.addComponent<host::NavWalkable>();
    loadGym();
    EXPECT_TRUE(nav.hasMesh()) << "the broken floor is left out, the rest is baked";
    EXPECT_TRUE(warned("BadFloor"));

    host::NavAgent& lost = agentAt({nan, 0, 0}, "Lost");
    EXPECT_TRUE(warned("Lost"));
    host::NavAgent& walker = agentAt({-6, 0, -4});
    walker.setDestination({nan, 0, 0});
    walker.speed = nan;
    walker.radius = -1;
    host::NavAgent& doomed = agentAt({-6, 0, 4}, "Doomed");
    doomed.setDestination({6, 0, 4});
    host.tick(kFrame);
    scene.destroy(doomed.node());  // goes at the end of the next frame
    for (int i = 0; i < 30; ++i) host.tick(kFrame);
    EXPECT_TRUE(std::isnan(lost.node().position().x));
    const vec3 at = walker.node().position();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_TRUE(nav.findPath({nan, 0, 0}, {6, 0, 0}).empty());
}

TEST(NavigationCache, AStartTakesTheMeshBakedBeforeFromTheSameBoxesAndBakesAnythingElseAnew) {
    TempDir cache;
    host::HostOptions options;
    options.cacheDir = (cache.path() / "platehouse").string();
    auto cacheFiles = [&] {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(options.cacheDir, ignored))
            files.push_back(e.path());
        return files;
    };
    auto fromCache = [](host::Host& h) {
        for (const auto& line : h.log().lines())
            if (line.text.find("navmesh comes from the cache") != std::string::npos) return true;
        return false;
    };
    auto pathIn = [&](const host::Json& scene, bool& cached) {
        host::Host h(options);
        host::loadScene(h, scene, "gym");
        cached = fromCache(h);
        return h.navigation().findPath({-6, 0, 0}, {6, 0, 0});
    };
    bool cached = true;
    const std::vector<vec3> baked = pathIn(kGym, cached);
    EXPECT_FALSE(cached);
    ASSERT_GE(baked.size(), 3u);
    ASSERT_EQ(cacheFiles().size(), 1u);

    EXPECT_EQ(pathIn(kGym, cached), baked);
    EXPECT_TRUE(cached) << "the same boxes: the mesh baked before";

    // A damaged file (a torn write, a bad disk) is baked anew and written over.
    const std::filesystem::path file = cacheFiles().front();
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-3, std::ios::end);
        f.put('\x5a');
    }
    EXPECT_EQ(pathIn(kGym, cached), baked);
    EXPECT_FALSE(cached);
    EXPECT_EQ(pathIn(kGym, cached), baked);
    EXPECT_TRUE(cached) << "the damaged file was written over";

    // Another scene (the block moved aside) has a mesh of its own.
    host::Json moved = kGym;
    moved["nodes"][1]["position"] = {0, 1, 3};
    const std::vector<vec3> other = pathIn(moved, cached);
    EXPECT_FALSE(cached);
    EXPECT_NE(other, baked);
    EXPECT_EQ(cacheFiles().size(), 2u);

    // A cache folder that cannot be made (a file stands in its place) costs only the saving.
    std::filesystem::remove_all(options.cacheDir);
    std::ofstream(options.cacheDir) << "not a folder";
    host::Host h(options);
    host::loadScene(h, kGym, "gym");
    EXPECT_EQ(h.navigation().findPath({-6, 0, 0}, {6, 0, 0}), baked);
    for (const auto& line : h.log().lines()) EXPECT_LT(line.level, host::LogLevel::Warning) << line.text;
}

}  // namespace
