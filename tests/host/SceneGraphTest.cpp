// Transforms, hierarchy, tags and scans of the scene graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/Host.h"
#include "support/Helpers.h"

namespace {

using host::vec3;

// Runs small scenes on a local host and compares what the scene graph reports with hand-worked
// poses or with lists the test keeps itself. The pose tests set local or world values, change
// parents and read the result back through position, forward or matrix. The scan tests create,
// destroy, hide and tag nodes, with ticks in between to run the frame pass, and expect survivors
// in creation order. The last two tests need no host: they check the heading rotation and the
// seeded random draws.
class Marker : public host::Component {};

using test_support::Near;

TEST(SceneGraphTest, WorldPoseComposesParentsAndReparentingKeepsIt) {
    host::Host host;
    auto& parent = host.scene().createNode("Parent");
    parent.setLocalPosition(vec3(10, 0, 0));
    parent.setLocalRotation(glm::angleAxis(glm::radians(90.0f), vec3(0, 1, 0)));
    // Scale applies before the turn and the offset, so it stretches the child's offset but not the
    // parent's own position: (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), then (12, 0, 0).
    parent.setLocalScale(vec3(2));
    auto& child = host.scene().createNode("Child", &parent);
    child.setLocalPosition(vec3(0, 0, 1));
    EXPECT_TRUE(Near(child.position(), vec3(12, 0, 0)));  // +Z turned to +X, doubled

    auto& other = host.scene().createNode("Other");
    other.setLocalPosition(vec3(0, 5, 0));
    // Without a second argument setParent keeps the world pose and works out a new local one: (12,
    // 0, 0) less the new parent's (0, 5, 0) gives (12, -5, 0).
    child.setParent(&other);
    EXPECT_TRUE(Near(child.position(), vec3(12, 0, 0)));
    EXPECT_TRUE(Near(child.localPosition(), vec3(12, -5, 0)));
    EXPECT_TRUE(Near(child.localScale(), vec3(2)));  // keeps its world size
    child.setPosition(vec3(1, 1, 1));
    EXPECT_TRUE(Near(child.localPosition(), vec3(1, -4, 1)));
    // Set in the world again after the parent moved and turned: placed from the parent's new pose.
    other.setLocalPosition(vec3(0, 7, 0));
    // The same world point as before, so only the parent's move can change the local y: 1 - 7 is
    // -6, where the parent's old pose would still give -4.
    child.setPosition(vec3(1, 1, 1));
    EXPECT_TRUE(Near(child.localPosition(), vec3(1, -6, 1)));
    other.setLocalRotation(glm::angleAxis(glm::radians(90.0f), vec3(0, 1, 0)));
    // The world offset from the parent is (1, -6, 1). Undoing the quarter turn takes world +X to
    // local +Z and world +Z to local -X, hence (-1, -6, 1).
    child.setPosition(vec3(1, 1, 1));
    EXPECT_TRUE(Near(child.localPosition(), vec3(-1, -6, 1)));  // the parent's +Z is world +X
    EXPECT_TRUE(Near(child.position(), vec3(1, 1, 1)));
}

/// A change to some node of a three-level chain, after the leaf's world pose has been read.
struct ChainChange {
    // Becomes the end of the test's name through the generator below, so it must be unique and
    // keep to letters and digits.
    const char* name;
    void (*change)(host::SceneNode& top, host::SceneNode& middle, host::SceneNode& other);
    vec3 leafPosition;
    // A direction, so moves and even scaling leave it at +Z; it changes only in the cases where a
    // node above the leaf turns.
    vec3 leafForward;
};

class SceneGraphChainTest : public ::testing::TestWithParam<ChainChange> {};

// The reads before the change matter: without them the leaf would have no earlier pose to go
// stale, and a change that failed to reach it could pass unnoticed.
TEST_P(SceneGraphChainTest, ALeafsWorldPoseFollowsEveryChangeAboveIt) {
    host::Host host;
    auto& top = host.scene().createNode("Top");
    auto& middle = host.scene().createNode("Middle", &top);
    auto& leaf = host.scene().createNode("Leaf", &middle);
    auto& other = host.scene().createNode("Other");
    other.setLocalPosition(vec3(0, 0, 5));
    leaf.setLocalPosition(vec3(1, 0, 0));
    EXPECT_TRUE(Near(leaf.position(), vec3(1, 0, 0)));  // read once before the change
    EXPECT_TRUE(Near(leaf.forward(), vec3(0, 0, 1)));
    GetParam().change(top, middle, other);
    EXPECT_TRUE(Near(leaf.position(), GetParam().leafPosition));
    EXPECT_TRUE(Near(leaf.forward(), GetParam().leafForward));
    // glm stores matrices by column, so the fourth column is the translation; the matrix and
    // position() must agree.
    EXPECT_TRUE(Near(vec3(leaf.worldMatrix()[3]), GetParam().leafPosition));
}

// Takes +Z to +X and +X to -Z, so the leaf's offset (1, 0, 0) becomes (0, 0, -1). Its static
// storage lets the lambdas below use it without a capture.
const host::quat kQuarterTurn = glm::angleAxis(glm::radians(90.0f), vec3(0, 1, 0));

INSTANTIATE_TEST_SUITE_P(Changes, SceneGraphChainTest,
                         ::testing::Values(ChainChange{"TopMoves",
                                                       [](auto& top, auto&, auto&) {
                                                           top.setLocalPosition(vec3(0, 2, 0));
                                                       },
                                                       vec3(1, 2, 0), vec3(0, 0, 1)},
                                           ChainChange{"MiddleTurns",
                                                       [](auto&, auto& middle, auto&) {
                                                           middle.setLocalRotation(kQuarterTurn);
                                                       },
                                                       vec3(0, 0, -1), vec3(1, 0, 0)},
                                           ChainChange{
                                               "TopScales",
                                               [](auto& top, auto&, auto&) { top.setLocalScale(vec3(3)); },
                                               vec3(3, 0, 0), vec3(0, 0, 1)},
                                           ChainChange{"MiddleSetInTheWorld",
                                                       [](auto&, auto& middle, auto&) {
                                                           middle.setPosition(vec3(4, 0, 4));
                                                       },
                                                       vec3(5, 0, 4), vec3(0, 0, 1)},
                                           ChainChange{"MiddleMovesUnderAnotherParentKeepingItsPose",
                                                       [](auto&, auto& middle, auto& other) {
                                                           // The middle stays at the world origin, so its local
                                                           // position becomes (0, 0, -5) under the other node
                                                           // and the leaf does not move.
                                                           middle.setParent(&other);
                                                       },
                                                       vec3(1, 0, 0), vec3(0, 0, 1)},
                                           ChainChange{"MiddleMovesUnderAnotherParentAsItIs",
                                                       [](auto&, auto& middle, auto& other) {
                                                           // With false the local values stay and the world
                                                           // pose changes: the middle lands on the other node's
                                                           // (0, 0, 5) and carries the leaf to (1, 0, 5).
                                                           middle.setParent(&other, false);
                                                       },
                                                       vec3(1, 0, 5), vec3(0, 0, 1)},
                                           // Changes after reads of the middle only: the leaf, read before
                                           // the first, must still follow the last.
                                           ChainChange{"TopMovesTwiceWithTheMiddleReadBetween",
                                                       [](auto& top, auto& middle, auto&) {
                                                           top.setLocalPosition(vec3(0, 2, 0));
                                                           (void)middle.forward();
                                                           top.setLocalPosition(vec3(0, 3, 0));
                                                       },
                                                       vec3(1, 3, 0), vec3(0, 0, 1)},
                                           ChainChange{"MiddleTurnsAfterTheTopMovedUnread",
                                                       [](auto& top, auto& middle, auto&) {
                                                           top.setLocalPosition(vec3(0, 2, 0));
                                                           (void)top.position();
                                                           middle.setLocalRotation(kQuarterTurn);
                                                       },
                                                       vec3(0, 2, -1), vec3(1, 0, 0)},
                                           // A root moved without turning keeps its derived matrix and takes
                                           // the new position into it: the turn stays, and placing in the
                                           // world uses the new pose.
                                           ChainChange{"TopTurnedAndReadThenMoves",
                                                       [](auto& top, auto&, auto&) {
                                                           top.setLocalRotation(kQuarterTurn);
                                                           (void)top.worldMatrix();
                                                           // The leaf's offset is turned to (0, 0, -1) and then
                                                           // raised by 2; if this move lost the turn, the leaf
                                                           // would be at (1, 2, 0).
                                                           top.setLocalPosition(vec3(0, 2, 0));
                                                       },
                                                       vec3(0, 2, -1), vec3(1, 0, 0)},
                                           ChainChange{"MiddleSetInTheWorldBeforeAndAfterTheTopMoved",
                                                       [](auto& top, auto& middle, auto&) {
                                                           top.setLocalPosition(vec3(0, 2, 0));
                                                           middle.setPosition(vec3(4, 0, 4));
                                                           top.setLocalPosition(vec3(0, 3, 0));
                                                           // The first placement left the middle's local y at
                                                           // -2; with the top now at 3 the same world point
                                                           // needs -3. Working from the top's earlier pose
                                                           // would leave the middle, and the leaf with it, at y
                                                           // 1.
                                                           middle.setPosition(vec3(4, 0, 4));
                                                       },
                                                       vec3(5, 0, 4), vec3(0, 0, 1)},
                                           ChainChange{
                                               "OtherParentMovesAfterward",
                                               [](auto&, auto& middle, auto& other) {
                                                   middle.setParent(&other, false);
                                                   (void)middle.position();
                                                   // The middle sits exactly on the node that turns, so
                                                   // only the leaf swings: (0, 0, 5) plus (0, 0, -1) is
                                                   // (0, 0, 4).
                                                   other.setLocalRotation(kQuarterTurn);
                                               },
                                               vec3(0, 0, 4), vec3(1, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneGraphTest, ScansFollowComponentsAddedAndDestroyedAfterTheFirstScan) {
    host::Host host;
    auto& first = host.scene().createNode("First").addComponent<Marker>();
    EXPECT_EQ(host.scene().findAll<Marker>(), (std::vector<Marker*>{&first}));
    auto& doomed = host.scene().createNode("Doomed").addComponent<Marker>();
    auto& added = host.scene().createNode("Added").addComponent<Marker>();
    EXPECT_EQ(host.scene().findAll<Marker>(), (std::vector<Marker*>{&first, &doomed, &added}));
    // The component must leave the scans at once, before any tick; the tick that follows must
    // neither bring it back nor lose another.
    host.scene().destroy(doomed.node());
    EXPECT_EQ(host.scene().findAll<Marker>(), (std::vector<Marker*>{&first, &added}));
    host.tick(host::Host::kFixedStep);
    EXPECT_EQ(host.scene().findAll<Marker>(), (std::vector<Marker*>{&first, &added}));
    EXPECT_EQ(host.scene().findAll<host::Component>().size(), 2u);
}

/// Counts its frames, to show the frame pass keeps its members through destruction.
class FrameCounter : public host::Component {
public:
    void onFrame(float) override { ++frames; }
    int frames = 0;
    // Ticks already run when this component was made, 0 for those made before the first tick. The
    // final tick count less this is the number of frames it is due.
    int madeAtTick = 0;
};

TEST(SceneGraphTest, WavesOfDestructionKeepEveryScanInCreationOrder) {
    // Destroyed components leave holes in the scene's lists, closed up once they make half a
    // list: every scan, the frame pass and the tag lookup must see the survivors in order
    // through many waves, with newcomers after them.
    host::Host host;
    std::vector<FrameCounter*> alive;
    for (int i = 0; i < 40; ++i) {
        auto& node = host.scene().createNode("N" + std::to_string(i));
        node.setTag(i % 2 ? "Odd" : "Even");
        alive.push_back(&node.addComponent<FrameCounter>());
    }
    host.tick(host::Host::kFixedStep);
    int ticks = 1;
    for (int wave = 0; wave < 6; ++wave) {
        // Destroy every other survivor but the last, and add two newcomers.
        std::vector<FrameCounter*> kept;
        for (size_t i = 0; i < alive.size(); ++i) {
            // The second condition spares the last entry when the count is odd: of 13, index 12 is
            // even but stays. The counts after each wave are 22, 13, 9, 7, 6 and 5.
            if (i % 2 == 0 && i + 1 < alive.size())
                host.scene().destroy(alive[i]->node());
            else
                kept.push_back(alive[i]);
        }
        for (int k = 0; k < 2; ++k) {
            auto& node = host.scene().createNode("New" + std::to_string(wave) + "_" + std::to_string(k));
            node.setTag("New");
            kept.push_back(&node.addComponent<FrameCounter>());
            // Set before this wave's tick, which already gives the newcomer its first frame. One
            // made in the last wave holds 6 and is due 8 - 6 = 2 frames at the end.
            kept.back()->madeAtTick = ticks;
        }
        host.tick(host::Host::kFixedStep);
        ++ticks;
        // Older survivors come first and newcomers last, which is creation order. This also drops
        // the pointers to destroyed components before the list is used again.
        alive = kept;
        ASSERT_EQ(host.scene().findAll<FrameCounter>(), alive) << "wave " << wave;
        // All components here are FrameCounters, so the untyped list must match as well; a hole
        // showing through as an extra entry would break the equality.
        std::vector<host::Component*> all(host.scene().components().begin(), host.scene().components().end());
        EXPECT_EQ(all, std::vector<host::Component*>(alive.begin(), alive.end())) << "wave " << wave;
        // Each wave has just added two newcomers, so the search finds one and its result can be
        // dereferenced.
        auto firstNew =
            std::find_if(alive.begin(), alive.end(), [](auto* c) { return c->node().tag() == "New"; });
        EXPECT_EQ(host.scene().findWithTag("New"), &(*firstNew)->node()) << "wave " << wave;
    }
    // The frame pass lost no one: every survivor had a frame in every tick since it was made.
    host.tick(host::Host::kFixedStep);
    ++ticks;
    // Eight ticks have run: one before the waves, six in them and one after. Equality catches a
    // frame given twice as well as one skipped.
    for (FrameCounter* c : alive) EXPECT_EQ(c->frames, ticks - c->madeAtTick) << c->node().name();
}

TEST(SceneGraphTest, ChildrenKeepTheirOrderAndSiblingIndex) {
    host::Host host;
    auto& root = host.scene().createNode("Root");
    auto& a = host.scene().createNode("A", &root);
    auto& b = host.scene().createNode("B", &root);
    auto& c = host.scene().createNode("C", &root);
    EXPECT_EQ(root.child(1), &b);
    EXPECT_EQ(root.child(3), nullptr);
    // Moves C to the front and shifts the others back, giving C, A, B, so A goes from index 0 to
    // 1.
    c.setSiblingIndex(0);
    EXPECT_EQ(root.child(0), &c);
    EXPECT_EQ(a.siblingIndex(), 1);
    EXPECT_EQ(root.find("B"), &b);
    EXPECT_EQ(host.scene().findPath("Root/C"), &c);
    EXPECT_EQ(host.scene().findPath("Root/D"), nullptr);
}

TEST(SceneGraphTest, ScansSeeActiveNodesInCreationOrder) {
    host::Host host;
    auto& first = host.scene().createNode("First").addComponent<Marker>();
    auto& hiddenNode = host.scene().createNode("Hidden");
    host.scene().createNode("Under", &hiddenNode).addComponent<Marker>();
    // Hiding the parent must keep the marker below it out of the scan, although the child's own
    // flag stays set: activeSelf remains true while activeInHierarchy turns false.
    hiddenNode.setActive(false);
    auto& last = host.scene().createNode("Last").addComponent<Marker>();
    last.node().setTag("Joystick");
    EXPECT_EQ(host.scene().findAll<Marker>(), (std::vector<Marker*>{&first, &last}));
    EXPECT_EQ(host.scene().findFirst<Marker>(), &first);
    EXPECT_EQ(host.scene().findWithTag("Joystick"), &last.node());
    EXPECT_FALSE(hiddenNode.child(0)->activeInHierarchy());
    EXPECT_TRUE(hiddenNode.child(0)->activeSelf());
}

TEST(SceneGraphTest, LookRotationFacesTheHeadingAboutTheVertical) {
    // A half turn about X would also take +Z to -Z, but it would turn +Y upside down. The second
    // check therefore pins the turn to the vertical axis.
    const host::quat q = host::lookRotation(vec3(0, 0, -1));
    EXPECT_TRUE(Near(q * vec3(0, 0, 1), vec3(0, 0, -1)));
    EXPECT_TRUE(Near(q * vec3(0, 1, 0), vec3(0, 1, 0)));
    EXPECT_TRUE(Near(host::lookRotation(vec3(1, 0, 0)) * vec3(0, 0, 1), vec3(1, 0, 0)));
}

TEST(RandomTest, DrawsStayInRangeAndASeedRepeats) {
    // Both start from one seed and must make the same calls in the same order; an extra draw from
    // either would put them out of step.
    host::Random a(42), b(42);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 5000; ++i) {
        const int n = a.range(3);
        ASSERT_EQ(n, b.range(3));
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3);
        const float f = a.range(0.0f, 2.0f);
        ASSERT_EQ(f, b.range(0.0f, 2.0f));
        ASSERT_GE(f, 0.0f);
        // The float range may return its upper bound, unlike the integer one, where 3 yields only
        // 0, 1 or 2.
        ASSERT_LE(f, 2.0f);
        // The bounds checks alone would accept a generator stuck on one value, so both end values
        // must turn up.
        sawLow |= n == 0;
        sawHigh |= n == 2;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(a.range(0), 0);
}

}  // namespace
