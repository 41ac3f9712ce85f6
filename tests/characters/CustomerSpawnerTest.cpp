// Customers arriving: the run-limited choice of gender and body type, the spawn point on the
// navmesh, and a spawner without spawn points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/Alternation.h"
#include "characters/CustomerSpawner.h"
#include "characters/VisitScene.h"

namespace {

using namespace visit_test;

TEST(AlternationTest, EveryRowOfTheTable) {
    struct Case {
        bool draw, last;
        int same;
        bool result;
        int sameAfter;
    };
    // The counter holds how many repeats followed the first of a run. A draw equal to the last
    // result raises it up to 2; at 2 the result is flipped instead. Any change of kind sets it
    // back to 0, so a run is at most three long.
    const Case cases[] = {
        {true, false, 0, true, 0},  {true, false, 2, true, 0},  // a new run starts
        {true, true, 0, true, 1},   {true, true, 1, true, 2},   // the run goes on
        {true, true, 2, false, 0},                              // a fourth: forced switch
        {false, true, 2, false, 0}, {false, false, 1, false, 2}, {false, false, 2, true, 0},
    };
    for (const Case& c : cases) {
        // Decide updates the counter through its argument, so each row works on its own copy.
        int same = c.same;
        SCOPED_TRACE(std::to_string(c.draw) + " after " + std::to_string(c.last) + ", " +
                     std::to_string(c.same));
        EXPECT_EQ(Alternation::Decide(c.draw, c.last, same), c.result);
        EXPECT_EQ(same, c.sameAfter);
    }
}

TEST(AlternationTest, RunsFromAFreshStartWithEveryDrawTheSame) {
    struct Case {
        bool draw;
        std::vector<bool> results;
    };
    // The start counts as if one of the second kind had just come, so its first run is shorter.
    const Case cases[] = {
        {true, {true, true, true, false, true, true, true, false}},
        {false, {false, false, true, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        bool last = false;
        int same = 0;
        std::vector<bool> got;
        // Each result is stored in last as it is recorded, so the next call sees it as the
        // previous outcome.
        for (size_t i = 0; i < c.results.size(); ++i)
            got.push_back(last = Alternation::Decide(c.draw, last, same));
        EXPECT_EQ(got, c.results);
    }
}

TEST(CustomerSpawnerTest, SpawnsAtTheMeshPointOfItsSpawnPointAndLogsTheGender) {
    host::Json scene = visitScene();
    // A bench that is not ready calls nobody, so the one customer found below is the one spawned
    // by hand.
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    VisitWorld w(scene);
    w.host.tick(kFrame);
    CustomerSpawner& spawner = w.spawner();
    spawner.lastSpawnMale = false;
    spawner.lastSpawnSame = 2;  // two females after the first of the run: a male is forced
    spawner.SpawnCustomer();

    ASSERT_EQ(w.customers().size(), 1u);
    Customer& c = *w.customers().front();
    EXPECT_EQ(c.node().name(), "CustomerMale");
    EXPECT_EQ(w.logged("spawned male"), 1);
    EXPECT_TRUE(spawner.lastSpawnMale);
    EXPECT_EQ(spawner.lastSpawnSame, 0);
    const host::vec3 raw = w.node("Spawner/Door").position();
    const host::vec3 onMesh = w.host.navigation().nearestPoint(raw, CustomerSpawner::kMeshSearchRadius);
    // The door has to lie off the navmesh; otherwise the checks below could not tell a snapped
    // position from the raw one.
    EXPECT_NE(onMesh, raw);
    EXPECT_EQ(c.endPos, onMesh);
    EXPECT_EQ(c.node().position(), onMesh);
    EXPECT_EQ(c.node().rotation(), host::quat(1, 0, 0, 0));
    EXPECT_EQ(c.node().parent(), nullptr);
}

TEST(CustomerSpawnerTest, WithoutASpawnPointItSaysSoOnceAndSpawnsNobody) {
    host::Json scene = visitScene();
    // The spawn points are the spawner's children, so they are removed from the scene data before
    // the world is built from it.
    for (host::Json& node : scene["nodes"])
        if (node["name"] == "Spawner") node.erase("children");
    VisitWorld w(scene);
    w.host.tick(kFrame);
    for (int i = 0; i < 3; ++i) w.spawner().SpawnCustomer();
    w.run(1);
    EXPECT_TRUE(w.customers().empty());
    int errors = 0;
    // Three attempts must leave a single error line, so matching lines are counted rather than
    // merely looked for.
    for (const host::LogLine& line : w.host.log().lines())
        if (line.level == host::LogLevel::Error && line.text.find("no spawn point") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 1);
}

TEST(CustomerSpawnerTest, TheEntranceDoorOpensForANewCustomer) {
    host::Json scene = visitScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    // The trigger box is centred one unit above the node, so it covers x from -1.5 to 1.5, y from
    // 0 to 2 and z from 8.5 to 11.5. The animator sits two levels below the door component.
    scene["nodes"].push_back(host::Json::parse(R"({"name": "Entrance", "position": [0, 0, 10],
      "components": [{"type": "AutomaticDoor"},
                     {"type": "Collider", "isTrigger": true, "center": [0, 1, 0], "size": [3, 2, 3]}],
      "children": [{"name": "Model", "children": [{"name": "Rig", "components": [{"type": "Animator"}]}]}]})"));
    VisitWorld w(scene);
    w.host.tick(kFrame);
    const host::Animator& door = w.get<host::Animator>("Entrance/Model/Rig");
    EXPECT_FALSE(door.getBool("Open"));
    w.spawner().SpawnCustomer();  // with no machine ready it leaves again at once
    w.run(2 * kFrame);
    EXPECT_TRUE(door.getBool("Open"));
    // Half a second outlasts the 0.1 s during which a new customer's arrival is not yet watched,
    // so the customer is gone and the door has had time to close.
    w.run(0.5);
    EXPECT_TRUE(w.customers().empty());
    EXPECT_FALSE(door.getBool("Open")) << "it closes behind the one who left";
}

}  // namespace
