/*
 * Holds the overlapping pairs that GridBroadphase keeps against a plain test of every two proxies.
 * Boxes are created, moved and destroyed, and the two sets of pairs must stay equal throughout.
 * Both sets name a pair by its unique ids, the lower first, so the order inside a pair does not
 * matter. One test makes many random changes, the other uses extreme boxes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "host/physics/GridBroadphase.h"

namespace host {
namespace {

using PairSet = std::set<std::pair<int, int>>;

/// The pairs the broadphase holds, by unique id, the lower first.
PairSet pairsHeld(GridBroadphase& grid) {
    PairSet held;
    btBroadphasePairArray& array = grid.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < array.size(); ++i) {
        const int a = array[i].m_pProxy0->getUid(), b = array[i].m_pProxy1->getUid();
        // A set would hide a pair that is stored twice, so the result of emplace is checked as
        // well.
        EXPECT_TRUE(held.emplace(std::min(a, b), std::max(a, b)).second) << "a pair held twice";
    }
    return held;
}

/// The pairs it should hold: every two proxies whose boxes (as the broadphase keeps them) meet
/// and whose groups let them pair.
PairSet pairsDue(GridBroadphase& grid, const std::vector<btBroadphaseProxy*>& proxies) {
    PairSet due;
    const btOverlappingPairCache& cache = *grid.getOverlappingPairCache();
    for (size_t i = 0; i < proxies.size(); ++i)
        for (size_t j = i + 1; j < proxies.size(); ++j) {
            btBroadphaseProxy* a = proxies[i];
            btBroadphaseProxy* b = proxies[j];
            // Asks the cache itself, so the expected pairs follow the same group and mask filter
            // as those held.
            if (!cache.needsBroadphaseCollision(a, b)) continue;
            // Boxes that just touch count as meeting. The kept boxes are used, so a pair may be
            // due through the margin alone.
            if (!TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax)) continue;
            due.emplace(std::min(a->getUid(), b->getUid()), std::max(a->getUid(), b->getUid()));
        }
    return due;
}

TEST(GridBroadphase, HoldsExactlyThePairsOfMeetingBoxesAsTheyComeMoveAndGo) {
    const struct {
        const char* what;
        float margin;
        float spread;  // the side of the square the boxes are scattered over, metres
        bool floors;   // now and then a box over the whole square
    } cases[] = {
        {"no margin", 0, 40, false},
        {"a margin", 0.25f, 40, false},
        {"crowded, with floors", 0.25f, 12, true},
        {"spread far beyond the cells' range", 0.25f, 4e10f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridBroadphase grid(4, c.margin);
        std::mt19937 engine(11);
        std::uniform_real_distribution<float> where(-c.spread / 2, c.spread / 2), size(0.05f, 5),
            step(-0.4f, 0.4f), chance(0, 1);
        std::vector<btBroadphaseProxy*> proxies;
        std::vector<btVector3> centres;
        auto boxAround = [&](const btVector3& centre, btVector3& min, btVector3& max) {
            // A new size is drawn at every call, so a move also grows or shrinks the box, and a
            // floor can turn into a small box again. With a spread of 12 a floor reaches 60 each
            // way from its centre, well past the square.
            const bool floor = c.floors && chance(engine) < 0.05f;
            const btVector3 half = floor ? btVector3(5 * c.spread, 0.1f, 5 * c.spread)
                                         : btVector3(size(engine), size(engine), size(engine)) * 0.5f;
            // In the 4e10 case floats near the border are about 2048 apart, so half sizes of at
            // most 2.5 vanish there and min equals max.
            min = centre - half;
            max = centre + half;
        };
        for (int round = 0; round < 400; ++round) {
            const float roll = chance(engine);
            // Below 20 proxies a round can only create, so the other branches have something to
            // pick from.
            if (proxies.size() < 20 || roll < 0.2f) {
                const btVector3 centre(where(engine), where(engine) * 0.01f, where(engine));
                btVector3 min, max;
                boxAround(centre, min, max);
                // Groups 1 and 2, paired as triggers and bodies are: 1 with 2 only, or 2 with all.
                const bool trigger = chance(engine) < 0.3f;
                // The last two numbers before the dispatcher are group and mask, and both sides
                // must accept. Two triggers fail, since group 1 is not in mask 2; a trigger and a
                // body pass, 1 being in 3 and 2 in 2.
                proxies.push_back(
                    grid.createProxy(min, max, 0, nullptr, trigger ? 1 : 2, trigger ? 2 : 3, nullptr));
                centres.push_back(centre);
            } else if (roll < 0.3f) {
                // The remainder keeps the index in range should the product round up to the size
                // itself.
                const size_t i = static_cast<size_t>(chance(engine) * proxies.size()) % proxies.size();
                grid.destroyProxy(proxies[i], nullptr);
                // proxies and centres run in parallel, so both lose the same index.
                proxies.erase(proxies.begin() + static_cast<long>(i));
                centres.erase(centres.begin() + static_cast<long>(i));
            } else {
                // A few walk a little, one now and then jumps elsewhere.
                for (int k = 0; k < 10; ++k) {
                    const size_t i = static_cast<size_t>(chance(engine) * proxies.size()) % proxies.size();
                    btVector3& centre = centres[i];
                    if (chance(engine) < 0.1f)
                        centre = btVector3(where(engine), 0, where(engine));
                    else
                        centre += btVector3(step(engine), 0, step(engine));
                    btVector3 min, max;
                    boxAround(centre, min, max);
                    grid.setAabb(proxies[i], min, max, nullptr);
                    btVector3 keptMin, keptMax;
                    grid.getAabb(proxies[i], keptMin, keptMax);
                    // pairsDue believes the kept boxes, so one kept too small would mislead both
                    // sets alike. This check catches that.
                    EXPECT_TRUE(keptMin.x() <= min.x() && keptMin.z() <= min.z() && max.x() <= keptMax.x() &&
                                max.z() <= keptMax.z())
                        << "the box kept holds the box given";
                    if (c.margin == 0) {
                        EXPECT_TRUE(keptMin == min && keptMax == max)
                            << "without a margin it is the box given";
                    }
                }
            }
            ASSERT_EQ(pairsHeld(grid), pairsDue(grid, proxies)) << "after round " << round;
        }
        EXPECT_EQ(grid.size(), proxies.size());
        // Destroying a proxy must take its pairs along, so none are left at the end.
        for (btBroadphaseProxy* p : proxies) grid.destroyProxy(p, nullptr);
        EXPECT_TRUE(pairsHeld(grid).empty());
    }
}

TEST(GridBroadphase, BoxesBeyondReasonKeepThePairsRight) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        btVector3 min, max;
    } cases[] = {
        {"not a number", {nan, 0, 0}, {1, 1, 1}},
        {"over everything", {-inf, -inf, -inf}, {inf, inf, inf}},
        {"inverted", {5, 5, 5}, {-5, -5, -5}},
        {"far out", {3e30f, 0, 3e30f}, {3e30f, 1, 3e30f}},
        {"over a huge floor", {-1e9f, 0, -1e9f}, {1e9f, 1, 1e9f}},
        {"an ordinary box again", {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
    };
    GridBroadphase grid(4, 0.25f);
    std::vector<btBroadphaseProxy*> proxies;
    for (int i = 0; i < 5; ++i) {
        // Unit boxes at x -6, -3, 0, 3 and 6, with gaps of 2 between them. The sixth, added below,
        // starts exactly on the middle one.
        const btVector3 at(static_cast<float>(i) * 3 - 6, 0, 0);
        proxies.push_back(grid.createProxy(at, at + btVector3(1, 1, 1), 0, nullptr, 2, 3, nullptr));
    }
    proxies.push_back(grid.createProxy(btVector3(0, 0, 0), btVector3(1, 1, 1), 0, nullptr, 2, 3, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One proxy goes through all the boxes in turn, so leaving an extreme box is tested as
        // well as entering it.
        grid.setAabb(proxies.back(), c.min, c.max, nullptr);
        // Comparisons with NaN are false, so a kept NaN bound separates nothing in the overlap
        // test and the box counts as meeting on that axis.
        EXPECT_EQ(pairsHeld(grid), pairsDue(grid, proxies));
        // The same box again through creation instead of a move, while the moved proxy still has
        // it, so two extreme boxes also meet each other.
        btBroadphaseProxy* fresh = grid.createProxy(c.min, c.max, 0, nullptr, 2, 3, nullptr);
        proxies.push_back(fresh);
        EXPECT_EQ(pairsHeld(grid), pairsDue(grid, proxies));
        grid.destroyProxy(fresh, nullptr);
        // Puts the moved proxy back at the end of the list, where the next case looks for it.
        proxies.pop_back();
        EXPECT_EQ(pairsHeld(grid), pairsDue(grid, proxies));
    }
    for (btBroadphaseProxy* p : proxies) grid.destroyProxy(p, nullptr);
    EXPECT_TRUE(pairsHeld(grid).empty());
    EXPECT_EQ(grid.size(), 0u);
}

}  // namespace
}  // namespace host
