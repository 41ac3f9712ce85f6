// Bodies, static colliders and trigger volumes on the real Bullet world, run through Host::tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/physics/Physics.h"
#include "support/Helpers.h"

namespace {

using host::Collider;
using host::RigidBody;
using host::SceneNode;
using host::vec3;

using test_support::kFrame;
/// How far a body may be from where it should rest, metres.
constexpr float kRestTolerance = 0.03f;
/// How far a body walked by velocity may be from where it should have got to, metres.
constexpr float kTravelTolerance = 0.05f;
/// How far a resting body's vertical velocity may be from 0, metres per second.
constexpr float kStillTolerance = 0.05f;

/// One trigger event as a node heard it, with the physics step it came in.
struct Event {
    std::string node;
    char kind;  // 'E'nter, 'S'tay, e'X'it
    std::string other;
    int step;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.node << '.' << e.kind << '(' << e.other << ")@" << e.step;
}

/// Shared by every node of a test: the events in the order they came, and the physics step.
struct Journal {
    std::vector<Event> events;
    int step = 0;
};

/// Writes the trigger events of its node into the journal; may act on enter or stay, as game
/// code does.
class Listener : public host::Component {
public:
    Journal* journal = nullptr;
    std::function<void(SceneNode&)> atEnter;
    std::function<void(SceneNode&)> atStay;

    void onBodyEnter(SceneNode& other) override {
        write('E', other);
        if (atEnter) atEnter(other);
    }
    void onBodyStay(SceneNode& other) override {
        write('S', other);
        if (atStay) atStay(other);
    }
    void onBodyExit(SceneNode& other) override { write('X', other); }

private:
    void write(char kind, SceneNode& other) {
        journal->events.push_back(Event{node().name(), kind, other.name(), journal->step});
    }
};

/// Counts the physics steps (its hook runs before each Bullet step) and steers a body the way the
/// player does: horizontal velocity replaced outright, vertical velocity left to gravity.
class Walker : public host::Component {
public:
    Journal* journal = nullptr;
    RigidBody* body = nullptr;
    vec3 walk{0, 0, 0};

    void onPhysicsStep() override {
        if (journal) ++journal->step;
        if (body) body->setVelocity(vec3(walk.x, body->velocity().y, walk.z));
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { scene.createNode("Clock").addComponent<Walker>().journal = &journal; }

    void run(double seconds) { test_support::runFor(host, seconds); }

    Listener& listen(SceneNode& node) {
        auto& l = node.addComponent<Listener>();
        l.journal = &journal;
        return l;
    }

    /// A static floor whose top is at y = 0.
    SceneNode& floor() {
        auto& node = scene.createNode("Floor");
        node.setPosition(vec3(0, -0.5f, 0));
        node.addComponent<Collider>().setSize(vec3(40, 1, 40));
        return node;
    }

    /// A box volume, trigger or solid, listening.
    SceneNode& box(const std::string& name, vec3 position, vec3 size, bool trigger = true) {
        auto& node = scene.createNode(name);
        node.setPosition(position);
        auto& c = node.addComponent<Collider>();
        c.setSize(size);
        c.setTrigger(trigger);
        listen(node);
        return node;
    }

    /// A character: a capsule of radius 0.5 and height 2 standing on its node's origin, on a body
    /// with frozen rotation, listening, steered by its Walker.
    SceneNode& character(const std::string& name, vec3 feet, bool kinematic = false) {
        auto& node = scene.createNode(name);
        node.setPosition(feet);
        auto& body = node.addComponent<RigidBody>();
        body.isKinematic = kinematic;
        auto& c = node.addComponent<Collider>();
        c.setShape(Collider::Shape::Capsule);
        c.setCenter(vec3(0, 1, 0));
        listen(node);
        node.addComponent<Walker>().body = &body;
        return node;
    }

    static Walker& walker(SceneNode& node) { return *node.getComponent<Walker>(); }

    /// The events `node` heard, in order.
    std::vector<Event> heardBy(const std::string& node) const {
        std::vector<Event> out;
        for (const Event& e : journal.events)
            if (e.node == node) out.push_back(e);
        return out;
    }

    /// One whole visit as `node` must hear it: enter and stay in the first step, one stay in every
    /// later step, exit in the first step outside.
    static std::vector<Event> visit(const std::string& node, const std::string& other, int enter, int exit) {
        std::vector<Event> out{{node, 'E', other, enter}};
        for (int s = enter; s < exit; ++s) out.push_back({node, 'S', other, s});
        out.push_back({node, 'X', other, exit});
        return out;
    }

    host::Host host;
    host::Scene& scene = host.scene();
    Journal journal;
};

TEST_F(PhysicsTest, WalkingThroughAZoneGivesEnterOneStayPerStepAndExitToBothSides) {
    floor();
    SceneNode& zone = box("Zone", vec3(3, 1, 0), vec3(1, 2, 2));
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    walker(hero).walk = vec3(3, 0, 0);
    // Where the step that brought the enter took the capsule's front (x + 0.5) from and to.
    float frontBefore = 0, frontAfter = 0;
    zone.getComponent<Listener>()->atEnter = [&](SceneNode&) {
        frontBefore = hero.getComponent<RigidBody>()->previousPose().position.x + 0.5f;
        frontAfter = hero.position().x + 0.5f;
    };
    run(3);

    // The enter comes at the very step the Bullet step carried the front over the zone's near
    // face, x = 2.5.
    EXPECT_LT(frontBefore, 2.5f);
    EXPECT_GE(frontAfter, 2.5f);
    const std::vector<Event> zoneHeard = heardBy("Zone");
    ASSERT_GE(zoneHeard.size(), 3u);
    const int enter = zoneHeard.front().step;
    const int exit = zoneHeard.back().step;
    EXPECT_EQ(zoneHeard, visit("Zone", "Hero", enter, exit));
    EXPECT_EQ(heardBy("Hero"), visit("Hero", "Zone", enter, exit));
    // The capsule's front meets the zone at x = 2.5 and its back leaves it at x = 3.5: 2 m at
    // 3 m/s, 0.02 s a step.
    EXPECT_NEAR(exit - enter, 2.0 / 3 / host::Host::kFixedStep, 2);
    EXPECT_GT(hero.position().x, zone.position().x + 1);
}

/// Has a hook of its own for stays only; the others are the empty defaults.
class HearsStays : public host::Component {
public:
    Journal* journal = nullptr;
    void onBodyStay(SceneNode& other) override {
        journal->events.push_back({"HearsStays", 'S', other.name(), journal->step});
    }
};

/// Has hooks of its own for enters and exits only.
class HearsComings : public host::Component {
public:
    Journal* journal = nullptr;
    void onBodyEnter(SceneNode& other) override {
        journal->events.push_back({"HearsComings", 'E', other.name(), journal->step});
    }
    void onBodyExit(SceneNode& other) override {
        journal->events.push_back({"HearsComings", 'X', other.name(), journal->step});
    }
};

TEST_F(PhysicsTest, EachComponentOfAZoneHearsEveryEventItHasAHookForOnEveryVisit) {
    // Beside components with no hooks at all and ones that have only some, whose empty default
    // hooks have run: none of that keeps an event from the hooks that are there, visit after
    // visit.
    floor();
    SceneNode& zone = scene.createNode("Zone");
    zone.addComponent<host::Component>();
    zone.addComponent<HearsStays>().journal = &journal;
    zone.setPosition(vec3(3, 1, 0));
    auto& c = zone.addComponent<Collider>();
    c.setSize(vec3(1, 2, 2));
    c.setTrigger(true);
    zone.addComponent<HearsComings>().journal = &journal;
    listen(zone);
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    walker(hero).walk = vec3(3, 0, 0);
    run(2);
    walker(hero).walk = vec3(-3, 0, 0);
    run(2);

    const std::vector<Event> all = heardBy("Zone");
    ASSERT_EQ(std::count_if(all.begin(), all.end(), [](const Event& e) { return e.kind == 'E'; }), 2);
    std::vector<Event> stays, comings;
    for (Event e : all) {
        e.node = e.kind == 'S' ? "HearsStays" : "HearsComings";
        (e.kind == 'S' ? stays : comings).push_back(e);
    }
    EXPECT_EQ(heardBy("HearsStays"), stays);
    EXPECT_EQ(heardBy("HearsComings"), comings);
    // The hero's own components hear none but its listener's, also on the way back.
    EXPECT_EQ(heardBy("Hero").size(), all.size());
}

TEST_F(PhysicsTest, AZoneTwoNodesBelowAMovedNodeMeetsWhereItIsNow) {
    // The zone's node is read only by physics: every move of the top must still reach it.
    floor();
    SceneNode& top = scene.createNode("Top");
    SceneNode& arm = scene.createNode("Arm", &top);
    arm.setLocalPosition(vec3(0, 1, 0));
    auto& c = scene.createNode("Zone", &arm).addComponent<Collider>();
    c.setSize(vec3(1, 2, 1));
    c.setTrigger(true);
    listen(c.node());
    character("Hero", vec3(3, 0, 0), true);
    for (const float x : {0.0f, 1.0f, 2.6f, 3.0f, 3.4f, 5.0f, 6.0f, 3.0f, -3.0f}) {
        top.setLocalPosition(vec3(x, 0, 0));
        run(0.05);
        const std::vector<Event> heard = heardBy("Zone");
        const bool meets = std::abs(x - 3) < 1;  // half the zone and the capsule's radius
        EXPECT_EQ(!heard.empty() && heard.back().kind != 'X', meets) << "top at x = " << x;
    }
}

TEST_F(PhysicsTest, StandsOnTheFloorAndWalksAtItsSetVelocity) {
    floor();
    SceneNode& hero = character("Hero", vec3(0, 0.5f, 0));
    RigidBody& body = *hero.getComponent<RigidBody>();
    run(1);
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
    EXPECT_NEAR(body.velocity().y, 0, kStillTolerance);

    walker(hero).walk = vec3(2, 0, -1);
    run(1);
    EXPECT_NEAR(hero.position().x, 2, kTravelTolerance);
    EXPECT_NEAR(hero.position().z, -1, kTravelTolerance);
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
    EXPECT_NEAR(body.velocity().x, 2, 1e-3f);
    EXPECT_NEAR(body.velocity().y, 0, kStillTolerance);
}

TEST_F(PhysicsTest, ABodyDrivenIntoAWallStopsThere) {
    floor();
    box("Wall", vec3(3, 1.5f, 0), vec3(1, 3, 4), false);
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    walker(hero).walk = vec3(5, 0, 0);
    run(2);
    EXPECT_NEAR(hero.position().x, 2.0f, kRestTolerance);  // wall face at 2.5, radius 0.5
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
    EXPECT_TRUE(journal.events.empty()) << "a solid wall is no trigger";
}

TEST_F(PhysicsTest, ATurnedWallStopsABodyAtItsFace) {
    floor();
    // Long along its own x, turned a quarter about the vertical: its face stands at x = 2.5.
    SceneNode& wall = box("Wall", vec3(3, 1.5f, 0), vec3(4, 3, 1), false);
    wall.setRotation(glm::angleAxis(glm::radians(90.0f), vec3(0, 1, 0)));
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    walker(hero).walk = vec3(5, 0, 0);
    run(2);
    EXPECT_NEAR(hero.position().x, 2.0f, kRestTolerance);
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
}

TEST_F(PhysicsTest, ABodySunkIntoABoxThatAppearsAroundItRisesOntoItsTop) {
    floor();
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    run(0.5);
    // A raised floor opens where the body stands: the body's core is inside it, its lowest point
    // nearer the bottom face than the top, and it still comes out on top.
    box("Raised", vec3(0, 0.75f, 0), vec3(4, 1.5f, 4), false);
    run(2);
    EXPECT_NEAR(hero.position().y, 1.5f, kRestTolerance);
    EXPECT_NEAR(hero.position().x, 0, kRestTolerance);
}

struct Leaving {
    const char* name;
    const char* who;  // the node whose collider goes: the zone or the body
    std::function<void(host::Scene&, SceneNode&)> act;
    std::function<void(SceneNode&)> undo;  // null: destroyed, there is no coming back
};

void PrintTo(const Leaving& how, std::ostream* out) {
    *out << how.name;
}

class PhysicsLeavingTest : public PhysicsTest, public ::testing::WithParamInterface<Leaving> {};

TEST_P(PhysicsLeavingTest, ExitGoesToBothSidesAtOnceAndComingBackEntersAgain) {
    const Leaving& how = GetParam();
    floor();
    box("Zone", vec3(0, 1, 0), vec3(2, 2, 2));
    character("Hero", vec3(0, 0, 0));
    run(0.1);
    ASSERT_FALSE(heardBy("Zone").empty());
    ASSERT_EQ(heardBy("Zone").back().kind, 'S');
    ASSERT_EQ(heardBy("Hero").back().kind, 'S');

    SceneNode& target = *scene.findPath(how.who);
    const size_t before = journal.events.size();
    const int step = journal.step;
    how.act(scene, target);
    // Disabled or hidden, both sides hear the exit at once. A destroyed node hears nothing while
    // it waits; when it goes at the end of the next frame, the side that stays hears the exit.
    std::vector<Event> exits{{"Zone", 'X', "Hero", step}, {"Hero", 'X', "Zone", step}};
    if (!how.undo) {
        EXPECT_EQ(journal.events.size(), before);
        host.tick(kFrame);
        for (Event& e : exits) e.step = journal.step;
        std::erase_if(exits, [&](const Event& e) { return e.node == how.who; });
    }
    run(0.2);
    const std::vector<Event> after(journal.events.begin() + static_cast<long>(before), journal.events.end());
    EXPECT_EQ(after, exits);

    if (!how.undo) return;
    how.undo(target);
    const int back = journal.step + 1;
    run(0.05);
    EXPECT_EQ(journal.events[before + 2], (Event{"Zone", 'E', "Hero", back}));
    EXPECT_EQ(journal.events[before + 3], (Event{"Hero", 'E', "Zone", back}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PhysicsLeavingTest,
    ::testing::Values(
        Leaving{"ZoneColliderDisabled", "Zone",
                [](host::Scene&, SceneNode& n) { n.getComponent<Collider>()->setEnabled(false); },
                [](SceneNode& n) { n.getComponent<Collider>()->setEnabled(true); }},
        Leaving{"ZoneDeactivated", "Zone", [](host::Scene&, SceneNode& n) { n.setActive(false); },
                [](SceneNode& n) { n.setActive(true); }},
        Leaving{"ZoneDestroyed", "Zone", [](host::Scene& s, SceneNode& n) { s.destroy(n); }, nullptr},
        Leaving{"BodyColliderDisabled", "Hero",
                [](host::Scene&, SceneNode& n) { n.getComponent<Collider>()->setEnabled(false); },
                [](SceneNode& n) { n.getComponent<Collider>()->setEnabled(true); }},
        Leaving{"BodyDeactivated", "Hero", [](host::Scene&, SceneNode& n) { n.setActive(false); },
                [](SceneNode& n) { n.setActive(true); }},
        Leaving{"BodyDestroyed", "Hero", [](host::Scene& s, SceneNode& n) { s.destroy(n); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TriggersMeetOnlyBodies) {
    floor();
    box("Zone", vec3(0, 1, 0), vec3(2, 2, 2));
    box("OtherZone", vec3(0.5f, 1, 0), vec3(2, 2, 2));
    box("Pillar", vec3(-0.5f, 1, 0), vec3(1, 2, 1), false);
    // A body whose only collider is a trigger is a trigger too.
    SceneNode& ghost = character("Ghost", vec3(0, 0, 0), true);
    ghost.getComponent<Collider>()->setTrigger(true);
    run(0.5);
    EXPECT_TRUE(journal.events.empty()) << ::testing::PrintToString(journal.events);
}

struct Placement {
    const char* name;
    Collider::Shape shape;
    float turnDegrees;  // the zone's turn about world Y
    float scale;        // the zone node's uniform scale
    vec3 center;        // the zone collider's centre, in the node's frame
    vec3 feet;          // where the body stands
    bool meets;
};

void PrintTo(const Placement& p, std::ostream* out) {
    *out << p.name;
}

class PhysicsShapeTest : public PhysicsTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PhysicsShapeTest, BodiesMeetZonesByTheirExactShapes) {
    const Placement& p = GetParam();
    // A unit zone centred one metre up: a sphere of radius 1 or a box of 2 x 2 x 2, before scaling.
    SceneNode& zone = box("Zone", vec3(0, 1, 0), vec3(2, 2, 2) / p.scale);
    zone.setLocalRotation(host::eulerDegrees(vec3(0, p.turnDegrees, 0)));
    zone.setLocalScale(vec3(p.scale));
    zone.getComponent<Collider>()->setShape(p.shape);
    zone.getComponent<Collider>()->setRadius(1 / p.scale);
    zone.getComponent<Collider>()->setCenter(p.center);
    character("Hero", p.feet, true);
    run(0.05);
    EXPECT_EQ(!heardBy("Zone").empty(), p.meets);
}

// The sphere and turned-box places all lie inside the zone's bounding box: only the shapes tell.
INSTANTIATE_TEST_SUITE_P(
    Places, PhysicsShapeTest,
    ::testing::Values(
        Placement{"SphereMissedDiagonally", Collider::Shape::Sphere, 0, 1, {}, vec3(1.1f, 0, 1.1f), false},
        Placement{"SphereTouchedDiagonally", Collider::Shape::Sphere, 0, 1, {}, vec3(0.8f, 0, 0.8f), true},
        Placement{"TurnedBoxMissedAtItsFace", Collider::Shape::Box, 45, 1, {}, vec3(1.2f, 0, 1.2f), false},
        Placement{"TurnedBoxTouchedAtItsCorner", Collider::Shape::Box, 45, 1, {}, vec3(1.3f, 0, 0), true},
        Placement{"ScaledBoxReached", Collider::Shape::Box, 0, 2, {}, vec3(1.3f, 0, 0), true},
        Placement{"ScaledBoxMissed", Collider::Shape::Box, 0, 2, {}, vec3(1.6f, 0, 0), false},
        // Box from x = 0 to 2 once its centre is scaled with the node.
        Placement{"ScaledCentreReached", Collider::Shape::Box, 0, 2, vec3(0.5f, 0, 0), vec3(2.3f, 0, 0),
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

class PhysicsMovedByCodeTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PhysicsMovedByCodeTest, ABodyPlacedByCodeIsThereAndMeetsTheZone) {
    const bool kinematic = GetParam();
    floor();
    box("Zone", vec3(5, 1, 0), vec3(2, 2, 2));
    SceneNode& mover = character("Mover", vec3(0, 0, 0), kinematic);
    run(0.1);
    ASSERT_TRUE(journal.events.empty());

    mover.setPosition(vec3(5, 0, 0));
    const int arrival = journal.step + 1;
    run(0.1);
    EXPECT_NEAR(mover.position().x, 5, kRestTolerance);
    EXPECT_NEAR(mover.position().y, 0, kRestTolerance);
    ASSERT_GE(heardBy("Zone").size(), 2u);
    EXPECT_EQ(heardBy("Zone")[0], (Event{"Zone", 'E', "Mover", arrival}));
    EXPECT_EQ(heardBy("Mover")[0], (Event{"Mover", 'E', "Zone", arrival}));

    mover.setPosition(vec3(-5, 0, 0));
    const int departure = journal.step + 1;
    run(0.1);
    EXPECT_EQ(heardBy("Zone").back(), (Event{"Zone", 'X', "Mover", departure}));
    EXPECT_EQ(heardBy("Mover").back(), (Event{"Mover", 'X', "Zone", departure}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PhysicsMovedByCodeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kinematic" : "Dynamic"; });

TEST_F(PhysicsTest, SwitchingKinematicAtRunTime) {
    floor();
    SceneNode& hero = character("Hero", vec3(0, 2, 0), true);
    RigidBody& body = *hero.getComponent<RigidBody>();
    run(0.5);
    EXPECT_EQ(hero.position().y, 2) << "a kinematic body does not fall";

    body.isKinematic = false;
    run(1.5);
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);

    body.isKinematic = true;
    hero.setPosition(vec3(1, 3, 0));
    run(0.5);
    EXPECT_EQ(hero.position(), vec3(1, 3, 0));
}

// A kinematic body whose node stands still rests in the Bullet world (a customer training or in a
// queue): it must still block, and block where game code puts it next.
TEST_F(PhysicsTest, AKinematicBodyStandingStillBlocksWhereverItIsPut) {
    floor();
    SceneNode& post = character("Post", vec3(0, 0, 0), true);
    SceneNode& hero = character("Hero", vec3(-3, 0, 0));
    run(0.5);
    walker(hero).walk = vec3(2, 0, 0);
    run(2);
    EXPECT_NEAR(hero.position().x, -1.0f, kRestTolerance) << "blocked by the standing body";

    post.setPosition(vec3(5, 0, 0));
    run(3);
    EXPECT_NEAR(hero.position().x, 4.0f, kRestTolerance) << "blocked where it was put";

    post.setPosition(vec3(12, 0, 0));
    run(1);
    EXPECT_GT(hero.position().x, 5.5f) << "nothing left where it stood";
}

TEST_F(PhysicsTest, EventsGoOutInCreationOrderOfTriggersThenBodies) {
    character("Late", vec3(0, 0, 0), true);  // the first body made
    box("A", vec3(0, 1, 0), vec3(2, 2, 2));
    character("Early", vec3(0.2f, 0, 0), true);
    box("B", vec3(0, 1, 0.2f), vec3(2, 2, 2));
    host.tick(host::Host::kFixedStep);
    const int s = 1;
    EXPECT_EQ(journal.events, (std::vector<Event>{{"A", 'E', "Late", s},
                                                  {"Late", 'E', "A", s},
                                                  {"A", 'S', "Late", s},
                                                  {"Late", 'S', "A", s},
                                                  {"A", 'E', "Early", s},
                                                  {"Early", 'E', "A", s},
                                                  {"A", 'S', "Early", s},
                                                  {"Early", 'S', "A", s},
                                                  {"B", 'E', "Late", s},
                                                  {"Late", 'E', "B", s},
                                                  {"B", 'S', "Late", s},
                                                  {"Late", 'S', "B", s},
                                                  {"B", 'E', "Early", s},
                                                  {"Early", 'E', "B", s},
                                                  {"B", 'S', "Early", s},
                                                  {"Early", 'S', "B", s}}));
}

TEST_F(PhysicsTest, ANoteTakenInTheEnterEndsAtOnceWhileNewTriggersWaitForTheNextStep) {
    floor();
    SceneNode& note = box("Note", vec3(1, 0.5f, 0), vec3(0.5f, 0.2f, 0.25f));
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    walker(hero).walk = vec3(2, 0, 0);
    // As the player takes a banknote: its collider goes off, it moves under the taker, and the
    // taker drops a fresh note where it stands.
    hero.getComponent<Listener>()->atEnter = [this, &hero](SceneNode& other) {
        if (other.name() != "Note") return;
        other.getComponent<Collider>()->setEnabled(false);
        other.setParent(&hero);
        box("Fresh", hero.position() + vec3(0, 0.5f, 0), vec3(0.5f, 0.2f, 0.25f));
    };
    run(1);
    ASSERT_FALSE(heardBy("Note").empty());
    const int taken = heardBy("Note").front().step;
    EXPECT_EQ(heardBy("Note"),
              (std::vector<Event>{{"Note", 'E', "Hero", taken}, {"Note", 'X', "Hero", taken}}));
    const std::vector<Event> fresh = heardBy("Fresh");
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.front(), (Event{"Fresh", 'E', "Hero", taken + 1}));
    EXPECT_EQ(heardBy("Hero")[0], (Event{"Hero", 'E', "Note", taken}));
    EXPECT_EQ(heardBy("Hero")[1], (Event{"Hero", 'X', "Note", taken}));
    EXPECT_EQ(note.parent(), &hero);
}

struct SelfEnding {
    const char* name;
    std::function<void(SceneNode&)> act;  // what the zone does to itself in its enter
    std::vector<Event> heard;
};

void PrintTo(const SelfEnding& how, std::ostream* out) {
    *out << how.name;
}

class PhysicsSelfEndingTest : public PhysicsTest, public ::testing::WithParamInterface<SelfEnding> {};

TEST_P(PhysicsSelfEndingTest, AZoneEndingItselfInItsEnter) {
    floor();
    SceneNode& zone = box("Zone", vec3(0, 1, 0), vec3(2, 2, 2));
    character("Hero", vec3(0, 0, 0));
    zone.getComponent<Listener>()->atEnter = [&zone, act = GetParam().act](SceneNode&) { act(zone); };
    host.tick(host::Host::kFixedStep * 3);  // three physics steps in one frame
    EXPECT_EQ(journal.events, GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PhysicsSelfEndingTest,
    ::testing::Values(
        // Destroyed: the body has its enter, hears nothing while the zone waits, then its exit.
        SelfEnding{"Destroyed",
                   [](SceneNode& z) { z.scene().destroy(z); },
                   {{"Zone", 'E', "Hero", 1}, {"Hero", 'E', "Zone", 1}, {"Hero", 'X', "Zone", 3}}},
        // Switched off before the body heard of it: the body hears nothing at all.
        SelfEnding{"ColliderDisabled",
                   [](SceneNode& z) { z.getComponent<Collider>()->setEnabled(false); },
                   {{"Zone", 'E', "Hero", 1}, {"Zone", 'X', "Hero", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StayEnding {
    const char* name;
    const char* switchedOff;  // the zone whose collider the first zone's second stay turns off
    std::vector<Event> fromStepTwo;
};

void PrintTo(const StayEnding& how, std::ostream* out) {
    *out << how.name;
}

class PhysicsStayEndingTest : public PhysicsTest, public ::testing::WithParamInterface<StayEnding> {};

// Two zones around one body: the first one's stay ends a meeting, its own or the one the step
// would deliver next, while the step walks the meetings.
TEST_P(PhysicsStayEndingTest, AStayEndingAMeetingMidStep) {
    floor();
    SceneNode& first = box("A", vec3(0, 1, 0), vec3(2, 2, 2));
    SceneNode& second = box("B", vec3(0, 1, 0), vec3(2, 2, 2));
    character("Hero", vec3(0, 0, 0));
    SceneNode& off = std::string(GetParam().switchedOff) == "A" ? first : second;
    first.getComponent<Listener>()->atStay = [this, &off](SceneNode&) {
        if (journal.step == 2) off.getComponent<Collider>()->setEnabled(false);
    };
    host.tick(host::Host::kFixedStep * 3);
    const std::vector<Event> stepOne{{"A", 'E', "Hero", 1}, {"Hero", 'E', "A", 1}, {"A", 'S', "Hero", 1},
                                     {"Hero", 'S', "A", 1}, {"B", 'E', "Hero", 1}, {"Hero", 'E', "B", 1},
                                     {"B", 'S', "Hero", 1}, {"Hero", 'S', "B", 1}};
    std::vector<Event> heard = stepOne;
    heard.insert(heard.end(), GetParam().fromStepTwo.begin(), GetParam().fromStepTwo.end());
    EXPECT_EQ(journal.events, heard);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PhysicsStayEndingTest,
    ::testing::Values(
        // The meeting that comes next in the step ends at once; the first one goes on.
        StayEnding{"TheNextMeeting",
                   "B",
                   {{"A", 'S', "Hero", 2},
                    {"B", 'X', "Hero", 2},
                    {"Hero", 'X', "B", 2},
                    {"Hero", 'S', "A", 2},
                    {"A", 'S', "Hero", 3},
                    {"Hero", 'S', "A", 3}}},
        // Its own: the body hears the exit instead of the stay, and the next meeting its stays.
        StayEnding{"ItsOwn",
                   "A",
                   {{"A", 'S', "Hero", 2},
                    {"A", 'X', "Hero", 2},
                    {"Hero", 'X', "A", 2},
                    {"B", 'S', "Hero", 2},
                    {"Hero", 'S', "B", 2},
                    {"B", 'S', "Hero", 3},
                    {"Hero", 'S', "B", 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, OddSetUpsNeitherCrashNorLoseTrack) {
    floor();
    // Zones of no size at all, or flat, inside a body still meet it.
    box("Point", vec3(0, 1, 0), vec3(0, 0, 0));
    box("Sheet", vec3(0, 0.5f, 0), vec3(2, 0, 2));
    character("Hero", vec3(0, 0, 0));
    // A body without a collider stays where it is; a collider of no size shapes a body too.
    SceneNode& bare = scene.createNode("Bare");
    bare.setPosition(vec3(5, 3, 0));
    bare.addComponent<RigidBody>();
    SceneNode& mote = character("Mote", vec3(-5, 0, 0));
    mote.getComponent<Collider>()->setRadius(0);
    mote.getComponent<Collider>()->setHeight(0);
    // A body added after its collider: the static box starts to fall.
    SceneNode& crate = box("Crate", vec3(8, 3, 0), vec3(1, 1, 1), false);
    run(0.2);
    EXPECT_EQ(crate.position().y, 3) << "static until it has a body";
    crate.addComponent<RigidBody>();
    run(1.5);

    EXPECT_EQ(bare.position(), vec3(5, 3, 0));
    EXPECT_NEAR(crate.position().y, 0.5f, kRestTolerance);
    EXPECT_NEAR(mote.position().y, -1, kTravelTolerance)
        << "the mote, a metre above its node, rests on the floor";
    for (const char* zone : {"Point", "Sheet"}) {
        const std::vector<Event> heard = heardBy(zone);
        ASSERT_FALSE(heard.empty()) << zone;
        EXPECT_EQ(heard.front(), (Event{zone, 'E', "Hero", 1}));
        EXPECT_EQ(heard.back().kind, 'S') << zone;
    }
}

TEST_F(PhysicsTest, NodesCarryingHundredsOfCollidersStandAndFallAsOne) {
    // A floor of 30 x 30 tiles, each a collider of one node; the far corner holds like the rest.
    constexpr int kTilesPerSide = 30;
    SceneNode& tiles = scene.createNode("Tiles");
    tiles.setPosition(vec3(0, -0.5f, 0));
    for (int i = 0; i < kTilesPerSide * kTilesPerSide; ++i) {
        auto& tile = tiles.addComponent<Collider>();
        tile.setCenter(vec3(static_cast<float>(i % kTilesPerSide), 0, static_cast<float>(i / kTilesPerSide)));
    }
    SceneNode& hero = character("Hero", vec3(kTilesPerSide - 1, 1, kTilesPerSide - 1));
    // A crate built of 200 slats on one body falls as one piece and rests on the tiles.
    constexpr int kSlats = 200;
    constexpr float kSlatThickness = 0.005f;
    SceneNode& crate = scene.createNode("Crate");
    crate.setPosition(vec3(3, 2, 3));
    crate.addComponent<RigidBody>();
    for (int i = 0; i < kSlats; ++i) {
        auto& slat = crate.addComponent<Collider>();
        slat.setSize(vec3(1, kSlatThickness, 1));
        slat.setCenter(vec3(0, static_cast<float>(i) * kSlatThickness, 0));
    }
    run(2);
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
    EXPECT_NEAR(crate.position().y, kSlatThickness / 2, kRestTolerance);
    EXPECT_NEAR(crate.position().x, 3, kRestTolerance);
}

TEST_F(PhysicsTest, ColliderFieldsChangedInPlayTakeEffectAtTheNextStep) {
    SceneNode& zone = box("Zone", vec3(3, 1, 0), vec3(1, 2, 2));
    SceneNode& still = character("Still", vec3(0, 0, 0), true);
    Collider& zoneShape = *zone.getComponent<Collider>();
    Collider& stillShape = *still.getComponent<Collider>();
    run(0.1);
    ASSERT_TRUE(journal.events.empty());

    const auto nextEvent = [&](const std::function<void()>& change) {
        journal.events.clear();
        change();
        const int step = journal.step + 1;
        run(0.1);
        EXPECT_FALSE(journal.events.empty());
        return journal.events.empty()
                   ? Event{}
                   : Event{journal.events.front().node, journal.events.front().kind,
                           journal.events.front().other, step - journal.events.front().step};
    };
    // Each change shows at the very next step (the step offset is 0) and nobody moved.
    EXPECT_EQ(nextEvent([&] { zoneShape.setSize(vec3(7, 2, 2)); }), (Event{"Zone", 'E', "Still", 0}));
    EXPECT_EQ(nextEvent([&] { zoneShape.setCenter(vec3(10, 0, 0)); }), (Event{"Zone", 'X', "Still", 0}));
    zoneShape.setCenter(vec3(0, 0, 0));
    zoneShape.setSize(vec3(1, 2, 2));
    run(0.1);
    // A body's own collider grows into the zone: the body is built anew around it.
    EXPECT_EQ(nextEvent([&] { stillShape.setRadius(3); }), (Event{"Zone", 'E', "Still", 0}));
    // No longer a trigger, the zone is a wall and its meeting ends.
    EXPECT_EQ(nextEvent([&] { zoneShape.setTrigger(false); }), (Event{"Zone", 'X', "Still", 0}));
    EXPECT_EQ(nextEvent([&] { zoneShape.setTrigger(true); }), (Event{"Zone", 'E', "Still", 0}));
    EXPECT_EQ(nextEvent([&] { stillShape.setShape(Collider::Shape::Box); }),
              (Event{"Zone", 'X', "Still", 0}));
}

TEST_F(PhysicsTest, ATurnedZoneMeetsByItsTurnedBox) {
    // A long thin zone turned 45 degrees about Y; small balls by it, one on its long axis and one
    // beside it that a zone left unturned would hold.
    SceneNode& zone = box("Zone", vec3(0, 1, 0), vec3(6, 2, 0.4f));
    zone.setRotation(glm::angleAxis(glm::radians(45.0f), vec3(0, 1, 0)));
    const vec3 along = zone.rotation() * vec3(1, 0, 0);
    const auto ball = [&](const std::string& name, vec3 at) {
        SceneNode& node = scene.createNode(name);
        node.setPosition(at);
        node.addComponent<RigidBody>().isKinematic = true;
        auto& c = node.addComponent<Collider>();
        c.setShape(Collider::Shape::Sphere);
        c.setRadius(0.05f);
    };
    ball("OnTheAxis", zone.position() + 2.5f * along);
    ball("Beside", zone.position() + vec3(1.5f, 0, 0.1f));
    run(0.1);
    ASSERT_FALSE(heardBy("Zone").empty());
    for (const Event& e : heardBy("Zone")) EXPECT_EQ(e.other, "OnTheAxis") << e;
}

TEST_F(PhysicsTest, ABoxBodyMeetsARoundZoneByItsCorner) {
    // A crate turned 45 degrees, its corner pointing at a ball-shaped zone of radius 1: the
    // corner reaches 0.71 m from the crate's centre, past its sides' 0.5.
    SceneNode& zone = box("Zone", vec3(0, 1, 0), vec3(1));
    zone.getComponent<Collider>()->setShape(Collider::Shape::Sphere);
    zone.getComponent<Collider>()->setRadius(1);
    const auto crate = [&](const std::string& name, float x) {
        SceneNode& node = scene.createNode(name);
        node.setPosition(vec3(x, 1, 0));
        node.setRotation(glm::angleAxis(glm::radians(45.0f), vec3(0, 1, 0)));
        node.addComponent<RigidBody>().isKinematic = true;
        node.addComponent<Collider>().setSize(vec3(1));
    };
    crate("CornerIn", 1.65f);
    crate("CornerOut", -1.8f);
    run(0.05);
    ASSERT_FALSE(heardBy("Zone").empty());
    for (const Event& e : heardBy("Zone")) EXPECT_EQ(e.other, "CornerIn") << e;
}

TEST_F(PhysicsTest, StandingStillKeepsTheMeetingUntilEitherSideMoves) {
    SceneNode& zone = box("Zone", vec3(3, 1, 0), vec3(2, 2, 2));
    SceneNode& idle = character("Idle", vec3(3, 0, 0), true);
    run(0.5);
    const int now = journal.step;
    EXPECT_EQ(heardBy("Zone"), [&] {
        std::vector<Event> v = visit("Zone", "Idle", 1, now + 1);
        v.pop_back();  // still inside
        return v;
    }());

    // The zone moves off the body that stood still, and back onto it; then the body, which stood
    // still all along, walks off.
    const auto lastAfter = [&](const std::function<void()>& move) {
        move();
        const int step = journal.step + 1;
        run(0.1);
        const std::vector<Event> heard = heardBy("Idle");
        for (const Event& e : heard)
            if (e.step == step && e.kind != 'S') return e;
        return Event{};
    };
    EXPECT_EQ(lastAfter([&] { zone.setPosition(vec3(20, 1, 0)); }).kind, 'X');
    EXPECT_EQ(lastAfter([&] { zone.setPosition(vec3(3, 1, 0)); }).kind, 'E');
    EXPECT_EQ(lastAfter([&] { idle.setPosition(vec3(-10, 0, 0)); }).kind, 'X');
}

TEST_F(PhysicsTest, NoMeetingIsLostWhenHundredsOfBodiesComeAndMoveAtOnce) {
    // More bodies than the trigger broadphase first makes room for: it grows while meetings stand.
    constexpr int kFirst = 700;
    constexpr int kSecond = 700;
    constexpr int kPerRow = 40;
    SceneNode& zone = box("Zone", vec3(0, 1, 0), vec3(100, 2, 100));
    const auto spot = [](int i, float x0) {
        return vec3(x0 + static_cast<float>(i % kPerRow), 0, static_cast<float>(i / kPerRow) - 20);
    };
    std::vector<SceneNode*> bodies;
    const auto add = [&](int i, vec3 at) {
        SceneNode& node = scene.createNode("B" + std::to_string(i));
        node.setPosition(at);
        node.addComponent<RigidBody>().isKinematic = true;
        node.addComponent<Collider>().setShape(Collider::Shape::Sphere);
        bodies.push_back(&node);
    };
    for (int i = 0; i < kFirst; ++i) add(i, spot(i, -20));
    run(0.1);
    const int firstEnter = 1;
    for (int i = kFirst; i < kFirst + kSecond; ++i) add(i, spot(i - kFirst, 200));
    run(0.1);
    // All the newcomers step in together.
    for (int i = kFirst; i < kFirst + kSecond; ++i)
        bodies[i]->setPosition(spot(i - kFirst, -20) + vec3(0, 0, 20));
    const int secondEnter = journal.step + 1;
    run(0.1);
    const int last = journal.step;

    std::vector<Event> expected;
    for (int s = 1; s <= last; ++s) {
        // Enters come in body order within a step, then the stays of that step.
        for (int i = 0; i < kFirst + kSecond; ++i) {
            const int enter = i < kFirst ? firstEnter : secondEnter;
            if (s == enter) expected.push_back({"Zone", 'E', bodies[i]->name(), s});
            if (s >= enter) expected.push_back({"Zone", 'S', bodies[i]->name(), s});
        }
    }
    const std::vector<Event> heard = heardBy("Zone");
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
    (void)zone;
}

TEST_F(PhysicsTest, FloorsWallsAndPushesHoldAfterTheWorldOutgrowsItsFirstRoom) {
    floor();
    SceneNode& hero = character("Hero", vec3(0, 0, 0));
    SceneNode& crate = scene.createNode("Crate");
    crate.setPosition(vec3(0, 0.5f, -4));
    crate.addComponent<RigidBody>();
    crate.addComponent<Collider>();
    run(0.5);
    // More static colliders than the Bullet world's broadphase first makes room for, each on a
    // node of its own, come while the bodies rest on the floor.
    constexpr int kPosts = 1500;
    for (int i = 0; i < kPosts; ++i) {
        SceneNode& post = scene.createNode("Post" + std::to_string(i));
        post.setPosition(vec3(100 + static_cast<float>(i % 40) * 2, 0.5f, static_cast<float>(i / 40) * 2));
        post.addComponent<Collider>();
    }
    box("Wall", vec3(3, 1.5f, 0), vec3(1, 3, 4), false);
    SceneNode& pusher = character("Pusher", vec3(-3, 0, -4), true);
    run(0.5);
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
    EXPECT_NEAR(crate.position().y, 0.5f, kRestTolerance);

    walker(hero).walk = vec3(5, 0, 0);
    // The kinematic character walks through where the crate stands, a little each frame.
    for (int i = 0; i < 90; ++i) {
        pusher.setPosition(pusher.position() + vec3(0.05f, 0, 0));
        run(kFrame);
    }
    EXPECT_NEAR(hero.position().x, 2.0f, kRestTolerance) << "the wall blocks";
    EXPECT_NEAR(hero.position().y, 0, kRestTolerance);
    EXPECT_GE(crate.position().x, pusher.position().x + 1 - kRestTolerance) << "pushed ahead";
    EXPECT_NEAR(crate.position().y, 0.5f, kRestTolerance);
}

}  // namespace
