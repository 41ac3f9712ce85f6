// Scene and template files: what they build, and how bad ones are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "host/Host.h"
#include "host/devices/Hud.h"
#include "host/files/JsonInput.h"
#include "host/files/SceneFile.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Fields.h"

namespace {

using host::Json;

/// A component with one field of each kind the game's components use.
class Wired : public host::Component {
public:
    // The defaults matter where a file leaves a field out: a component entry that gives no "price"
    // keeps 0, and level starts at 1, the low end of its declared range.
    int price = 0;
    float speed = 0;
    std::string label;
    // In a file this is a string such as "@Gym/Hud/Price", a path that starts with the name of a
    // root node. The loader turns it into a reference to the node itself.
    host::Ref<host::SceneNode> target;
    // The path in a file still names a node, but the reference is to the UIText on it, so a node
    // without a UIText is refused: "@A" fails in the bad input test below.
    std::vector<host::Ref<host::UIText>> labels;
    host::Template spawn;
    int level = 1;
    std::vector<int> paid;
    // Starts at -1, which no test puts in a file, so a price read too early (0) and an onCreate
    // that did not run (-1) can be told apart from the value set. It is not in declare(), so a
    // file cannot set it.
    int priceSeenAtCreate = -1;
    bool targetAliveAtCreate = false;

    // Copies what the fields hold at this moment. Looking at price and target after the load could
    // not show whether they were set before or after onCreate ran.
    void onCreate() override {
        priceSeenAtCreate = price;
        targetAliveAtCreate = static_cast<bool>(target);
    }
    // Ties the keys of a "Wired" entry to the members. A key that is not listed here is refused
    // with "no scene field", as the misspelt "prise" is below, so a new field needs a line here
    // before a test file can use it.
    static void declare(host::TypeBuilder<Wired>& t) {
        t.field("price", &Wired::price)
            .field("speed", &Wired::speed)
            .field("label", &Wired::label)
            .field("target", &Wired::target)
            .field("labels", &Wired::labels)
            .field("spawn", &Wired::spawn)
            .field("level", &Wired::level, host::IntRange{1, 10})
            .field("paid", &Wired::paid, host::IntRange{0, INT_MAX});
    }
};

// Gives each test an assets directory of its own on disk. The tests build their hosts from
// `options` inside the test body, after SetUp has filled in the path.
class SceneFileTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Without it every file that says "type":
    // "Wired" would be refused as naming an unknown component type.
    static void SetUpTestSuite() { host::ComponentTypes::all().add<Wired>("Wired"); }
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process share the path, and TearDown empties it between them.
        dir = std::filesystem::temp_directory_path() / ("platehouse-scenefile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "templates");
        options.assetsDir = dir.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The file's base name is what "template" entries and host::Template refer to. It may differ
    // from the name of the root node inside it. The stream is a temporary, so the file is flushed
    // and closed before the function returns.
    void writeTemplate(const std::string& name, const Json& j) {
        std::ofstream(dir / "templates" / (name + ".json")) << j.dump();
    }
    // Loads `text` as bad.json in a new host and gives back the refusal's message. Only SceneError
    // is caught, so an exception of another type reaches gtest and fails the test.
    std::string errorOf(const std::string& text) {
        host::Host host(options);
        const auto file = dir / "bad.json";
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the load. Writing a std::string also keeps a NUL byte inside it, which one of the
        // cases needs.
        std::ofstream(file) << text;
        try {
            host::loadSceneFile(host, file.string());
        } catch (const host::SceneError& e) {
            return e.what();
        }
        // The file was accepted. Callers search the result for a piece of a message, so an empty
        // string fails their checks.
        return "";
    }

    std::filesystem::path dir;
    host::HostOptions options;
};

TEST_F(SceneFileTest, BuildsNodesAndSetsEveryFieldBeforeOnCreate) {
    host::Host host(options);
    // Machine comes before Hud in the file but refers to nodes below Hud. References can therefore
    // be resolved only once the nodes exist, and onCreate has to wait until after that.
    host::loadScene(host, Json::parse(R"({"nodes": [{"name": "Gym", "children": [
        {"name": "Machine", "position": [1, 2, 3], "rotation": [0, 90, 0], "tag": "Player",
         "components": [{"type": "Wired", "price": 50, "speed": 1.5, "label": "hi",
                         "target": "@Gym/Hud/Price", "labels": ["@Gym/Hud/Price", "@Gym/Hud/Cash"]}]},
        {"name": "Hud", "active": false, "children": [
            {"name": "Price", "components": [{"type": "UIText", "text": "50$"}]},
            {"name": "Cash", "components": [{"type": "UIText"}]}]}]}]})"),
                    "gym.json");
    auto* machine = host.scene().findPath("Gym/Machine");
    ASSERT_NE(machine, nullptr);
    auto* wired = machine->getComponent<Wired>();
    // 50 is the file's value. 0 would mean onCreate ran before the fields were set, and -1 that it
    // did not run.
    EXPECT_EQ(wired->priceSeenAtCreate, 50);
    EXPECT_TRUE(wired->targetAliveAtCreate);  // a node made later in the file
    EXPECT_EQ(wired->label, "hi");
    ASSERT_EQ(wired->labels.size(), 2u);
    EXPECT_EQ(wired->labels[0]->text, "50$");
    EXPECT_EQ(machine->tag(), "Player");
    // A turn of 90 degrees about y points the machine along +x. The tolerance allows for rounding
    // in the float rotation.
    EXPECT_NEAR(glm::length(machine->forward() - host::vec3(1, 0, 0)), 0, 1e-5);
    // Price has no "active" key of its own; it is inactive because its parent Hud is.
    EXPECT_FALSE(host.scene().findPath("Gym/Hud/Price")->activeInHierarchy());
    // Writing is the reverse of reading: the reference goes back to the same path string that the
    // file held.
    EXPECT_EQ(wired->typeInfo()->writeFields(*wired)["target"], "@Gym/Hud/Price");
}

TEST_F(SceneFileTest, TemplatesArePlacedAndInstantiatedWithTheirOwnReferences) {
    writeTemplate("Plate", Json::parse(R"({"name": "Plate", "children": [{"name": "Mark"}],
        "components": [{"type": "Wired", "price": 1, "target": "@Plate/Mark"}]})"));
    host::Host host(options);
    // The placement renames the root to "Placed", while the template's own reference still says
    // "@Plate/Mark". The entry sets price and leaves target alone, so both the override and the
    // kept reference can be checked on one component.
    host::loadScene(host, Json::parse(R"({"nodes": [{"name": "Gym", "children": [
        {"template": "Plate", "name": "Placed", "position": [0, 1, 0],
         "components": [{"type": "Wired", "price": 9}]}]}]})"),
                    "gym.json");
    auto* placed = host.scene().findPath("Gym/Placed");
    ASSERT_NE(placed, nullptr);
    auto* wired = placed->getComponent<Wired>();
    EXPECT_EQ(placed->getComponents<Wired>().size(), 1u);  // the entry set the template's own
    EXPECT_EQ(wired->price, 9);
    // The reference follows the placed copy's own Mark, although no node in the scene is at
    // Plate/Mark.
    EXPECT_EQ(wired->target.get(), placed->child(0));

    auto* copy = host.scene().instantiate(host::Template{"Plate"}, host::vec3(4, 0, 0),
                                          host::identityRotation(), placed);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), placed);
    // The pose given to instantiate is not offset by the parent: `placed` stands at y = 1, yet the
    // copy is at (4, 0, 0) and not at (4, 1, 0).
    EXPECT_EQ(copy->position(), host::vec3(4, 0, 0));
    EXPECT_EQ(copy->getComponent<Wired>()->target.get(), copy->child(0));
    // Every copy is made from what the template said, and names its own nodes, whatever became
    // of the copies before it.
    copy->child(0)->setName("Renamed");
    // Price is 5 in this copy and 9 in the placed one, so the 1 expected from the next copy can
    // come only from the template's file.
    copy->getComponent<Wired>()->price = 5;
    auto* again = host.scene().instantiate(host::Template{"Plate"}, placed);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->childCount(), 1u);
    EXPECT_EQ(again->child(0)->name(), "Mark");
    EXPECT_EQ(again->getComponents<Wired>().size(), 1u);
    EXPECT_EQ(again->getComponent<Wired>()->price, 1);
    EXPECT_EQ(again->getComponent<Wired>()->target.get(), again->child(0));

    // While loading a scene a missing template throws SceneError, but instantiate returns nullptr
    // and logs the reason. The check reads the last log line, so nothing may be logged between the
    // two calls.
    EXPECT_EQ(host.scene().instantiate(host::Template{"Missing"}), nullptr);
    EXPECT_NE(host.log().lines().back().text.find("Missing"), std::string::npos);
}

TEST_F(SceneFileTest, ATemplateBasedOnAnotherChangesItsNodesAndKeepsItsOrder) {
    writeTemplate("Body", Json::parse(R"({"name": "Body", "children": [
        {"name": "Rig", "children": [{"name": "Torso", "components": [{"type": "Wired", "price": 1}]},
                                     {"name": "Head"}]}],
        "components": [{"type": "Wired", "target": "@Body/Rig/Head"}]})"));
    // Keys under "nodes" are paths from below the root, "Rig/Torso" and not "Body/Rig/Torso".
    // References differ: they begin with the root's name. Torso gets a changed scale, a changed
    // component and a new child, while Head gets only a tag.
    writeTemplate("Tall", Json::parse(R"({"template": "Body", "name": "Tall", "nodes": {
        "Rig/Torso": {"scale": [1, 2, 1], "components": [{"type": "Wired", "price": 7}],
                      "children": [{"name": "Shapes"}]},
        "Rig/Head": {"tag": "Player"}}})"));
    host::Host host(options);
    host::SceneNode* tall = host.scene().instantiate(host::Template{"Tall"});
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->name(), "Tall");
    host::SceneNode* torso = tall->find("Rig/Torso");
    EXPECT_EQ(torso->getComponents<Wired>().size(), 1u) << "the change set the base's own component";
    // 7 from Tall replaces the 1 from Body. The count above matters as well, since a second Wired
    // added beside the first could leave the old price in place.
    EXPECT_EQ(torso->getComponent<Wired>()->price, 7);
    EXPECT_EQ(torso->localScale(), host::vec3(1, 2, 1));
    ASSERT_EQ(torso->childCount(), 1u);
    EXPECT_EQ(torso->child(0)->name(), "Shapes");
    EXPECT_EQ(tall->find("Rig/Head")->tag(), "Player");
    // The base's references go by the names in its own file.
    EXPECT_EQ(tall->getComponent<Wired>()->target.get(), tall->find("Rig/Head"));
}

TEST_F(SceneFileTest, AStackLaysItsRowsOutFromTheTop) {
    host::Host host(options);
    host::loadScene(
        host, Json::parse(R"({"nodes": [{"name": "Rows", "components": [{"type": "UIStack", "spacing": 150}],
        "children": [{"name": "A", "position": [5, 999, 1]}, {"name": "B"},
                     {"name": "C", "components": [{"type": "Wired"}]}]}]})"),
        "menu.json");
    // Three rows 150 apart are centred on the parent, which gives y = 150, 0 and -150 in child
    // order. A's own y of 999 is replaced.
    const host::SceneNode* rows = host.scene().findPath("Rows");
    EXPECT_EQ(rows->child(0)->localPosition(), host::vec3(5, 150, 1)) << "x and z stay as the scene set them";
    EXPECT_EQ(rows->child(1)->localPosition().y, 0);
    EXPECT_EQ(rows->child(2)->localPosition().y, -150);
}

TEST_F(SceneFileTest, BadInputIsRefusedWithFilePathAndExpectation) {
    // Must itself be a good template with the child Mark. Otherwise the cases that place Plate
    // would be refused for the template's faults and not for those in bad.json.
    writeTemplate("Plate", Json::parse(R"({"name": "Plate", "children": [{"name": "Mark"}],
        "components": [{"type": "Wired", "price": 1, "target": "@Plate/Mark"}]})"));
    struct Case {
        const char* text;
        // A piece of the expected message, not the whole of it, so the wording around it may
        // change without breaking the case.
        const char* mentions;
    };
    // Places in the messages are JSON paths counted from 0: /nodes/0/children/1/components/1/price
    // is the second component of the first node's second child. The price 4294967297 is 2^32 + 1,
    // which would become 1 if cut to 32 bits, so it has to be refused before it is narrowed.
    const Case cases[] = {
        {R"({"nodes": [{"name": "A",})", "not valid JSON"},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})", "/nodes/0/components/0/type"},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Wired", "prise": 3}]}]})",
         "no scene field \"prise\""},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Wired", "price": "3"}]}]})",
         "/nodes/0/components/0/price: expected an integer, found \"3\""},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Wired", "target": "@A/Ghost"}]}]})",
         "no node is at @A/Ghost"},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Wired", "labels": ["@A"]}]}]})", "UIText"},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Wired", "price": 4294967297}]}]})",
         "/nodes/0/components/0/price: expected an integer from -2147483648 to 2147483647"},
        {R"({"nodes": [{"name": "A", "position": [1, 2]}]})",
         "/nodes/0/position: expected an array of 3 numbers"},
        {R"({"nodes": [{"name": "A", "colour": 1}]})", "/nodes/0/colour"},
        {R"({"nodes": [{"template": "../../etc/passwd"}]})", "template name"},
        {R"({"nodes": [{"template": "Absent"}]})", "Absent"},
        {R"({"scene": []})", "/scene"},
        // The place of a later child's later component, after siblings and their parts were read.
        {R"({"nodes": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Wired"}]},
            {"name": "C", "position": [0, 0, 0], "components": [{"type": "Wired"}, {"type": "Wired", "price": "x"}]}]}]})",
         "bad.json: at /nodes/0/children/1/components/1/price: expected an integer"},
        // Changes to a placed template's nodes, refused at their own place in the placing file.
        {R"({"nodes": [{"name": "A", "nodes": {"B": {}}}]})",
         "bad.json: at /nodes/0/nodes: \"nodes\" only beside"},
        {R"({"nodes": [{"template": "Plate", "nodes": {"Ghost": {}}}]})",
         "bad.json: at /nodes/0/nodes/Ghost: the path of a node below the template's root \"Plate\""},
        {R"({"nodes": [{"template": "Plate", "nodes": {"Mark": {"name": "M"}}}]})",
         "bad.json: at /nodes/0/nodes/Mark/name: a change of a node"},
        {R"({"nodes": [{"template": "Plate", "nodes": {"Mark": {"components": [{"type": "Wired", "price": "x"}]}}}]})",
         "bad.json: at /nodes/0/nodes/Mark/components/0/price: expected an integer"},
        {R"({"nodes": [{"template": "Plate", "nodes": []}]})",
         "bad.json: at /nodes/0/nodes: expected an object"},
        // After a placed template's own nodes, the placing file's paths go on from the placement.
        {R"({"nodes": [{"name": "A", "children": [{"template": "Plate"}, {"name": "D", "scale": 2}]}]})",
         "bad.json: at /nodes/0/children/1/scale: expected an array of 3 numbers"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.text);
        // Checked apart from the expected piece because several cases name only the place or the
        // reason, and the file must be named in every refusal.
        EXPECT_NE(error.find("bad.json"), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
    }
}

/// `inner` wrapped in `depth` levels of node children.
std::string nestedChildren(int depth) {
    // With a depth of 1 the result is {"nodes": [{"name": "N", "children": [{"name": "Leaf"}]}]}.
    // Each level opens one object and one array, so the second loop must close them as often as
    // the first opened them.
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"name": "N", "children": [)";
    text += R"({"name": "Leaf"})";
    for (int i = 0; i < depth; ++i) text += "]}";
    return R"({"nodes": [)" + text + "]}";
}

TEST_F(SceneFileTest, HostileFilesAreRefusedWithFileAndPlace) {
    const std::string hugeKey(3'000'000, 'k');
    struct Case {
        // A std::string and not a const char* as in the test above: one case holds a NUL byte,
        // where a C string would end, and others are joined at run time.
        std::string text;
        const char* mentions;
    };
    // Numbers are refused at three stages. 1e400 is too big for a double and is reported by line
    // and column while the text is parsed; 1e39 fits a double but not a float; 1e30 fits a float
    // but lies outside the range for positions. The last two are reported by JSON path. Columns
    // count from 1, so the first digit of 1e400 is column 39.
    const Case cases[] = {
        {nestedChildren(30'000), "nested deeper than 64 levels"},
        {R"({"nodes": [{"name": "A", "position": [1e400, 0, 0]}]})",
         "line 1, column 39: the number 1e400 is beyond the range of a number"},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Wired", "price": )" + std::string(400, '9') +
             "}]}]}",
         "the number 9999999999"},
        {R"({"nodes": [{"name": "A", "position": [0, 1e39, 0]}]})",
         "/nodes/0/position: expected an array of 3 numbers within a float's range, found 1e+39 at 1"},
        {R"({"nodes": [{"name": "A", "scale": [1, 2]}]})", "found an array of 2 values"},
        // Finite, but no pose in a gym.
        {R"({"nodes": [{"name": "A", "position": [1e30, 1, 1e30]}]})",
         "/nodes/0/position: expected an array of 3 numbers from -100000 to 100000, found"},
        {R"({"nodes": [{"name": "A", "scale": [0, 1, 1]}]})",
         "/nodes/0/scale: expected an array of 3 numbers from 0.001 to 1000, found"},
        {R"({"nodes": [{"name": "A", "scale": [1, -1, 1]}]})",
         "/nodes/0/scale: expected an array of 3 numbers from 0.001 to 1000, found"},
        {std::string("{\"nodes\": [\n{\"name\": \"A\"},") + '\0' + "{\"name\": \"B\"}]}",
         "line 2, column 15: a NUL byte"},
        {R"({"nodes": [{"name": "A", "name": "B"}]})", "at /nodes/0/name: the key \"name\" appears twice"},
        {R"({"nodes": [{"name": "A", ")" + hugeKey + R"(": 1}]})", "kkkk… (3000000 bytes)"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.text);
        // rfind with position 0 can match only at the very start, so this asks that the message
        // begin with the full path of the file.
        EXPECT_EQ(error.rfind((dir / "bad.json").string() + ": ", 0), 0u)
            << c.mentions << " -> " << error.substr(0, 300);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.mentions << " -> " << error.substr(0, 300);
        // Bounds the message whatever the input holds: the key of 3000000 bytes must be shortened,
        // not quoted whole. The temporary directory's path counts towards the 400.
        EXPECT_LT(error.size(), 400u) << c.mentions;
    }
}

TEST_F(SceneFileTest, OnlyARegularFileOfBoundedSizeIsRead) {
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. A loader that opened the path before checking its kind would hang this test, not
    // fail it.
    const std::string fifo = (dir / "scene.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: it takes no room on the disk, and reading it whole would take more than the cap.
    const std::string big = (dir / "big.json").string();
    // resize_file needs a file that exists, so it is created first and then grown.
    std::ofstream(big) << "{}";
    // One byte over the cap, the smallest size that must be refused. The message expected below
    // spells out 16777217 and 16777216, so a change of kMaxFileBytes needs a change there too.
    std::filesystem::resize_file(big, host::JsonInput::kMaxFileBytes + 1);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.string(), dir.string() + ": is a directory, not a file"},
        {fifo, fifo + ": is not a regular file (a FIFO, a device or a socket), so it is not read"},
        {"/dev/zero", "/dev/zero: is not a regular file (a FIFO, a device or a socket), so it is not read"},
        {big, big + ": holds 16777217 bytes, more than the 16777216 a file of the game may hold"},
    };
    for (const auto& c : cases) {
        host::Host host(options);
        try {
            host::loadSceneFile(host, c.path);
            // Reached only when the load did not throw. ADD_FAILURE does not end the test, so the
            // remaining paths are still tried.
            ADD_FAILURE() << "loaded " << c.path;
        } catch (const host::SceneError& e) {
            // Compares the whole message, unlike the tests above, so any change of wording has to
            // be made here as well.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(SceneFileTest, TemplatesThatPlaceThemselvesOrMultiplyAreRefused) {
    // A places B and B places A. Both files are well formed, so the fault shows only when the
    // placements are followed.
    writeTemplate("A", Json::parse(R"({"name": "A", "children": [{"template": "B"}]})"));
    writeTemplate("B", Json::parse(R"({"name": "B", "children": [{"template": "A"}]})"));
    // Twelve small templates, each placing the next four times: 4^12 nodes.
    for (int i = 0; i < 12; ++i) {
        Json children = Json::array();
        // F0 places F1 four times, and so on up to F11, which places F12, the leaf written after
        // the loop. Thirteen small files would come to 16777216 leaves, so the limit has to stop
        // the work long before the tree is complete.
        for (int k = 0; k < 4; ++k) children.push_back({{"template", "F" + std::to_string(i + 1)}});
        writeTemplate("F" + std::to_string(i), {{"name", "F"}, {"children", children}});
    }
    writeTemplate("F12", Json::parse(R"({"name": "Leaf"})"));

    EXPECT_NE(errorOf(R"({"nodes": [{"template": "A"}]})").find("found the cycle A → B → A"),
              std::string::npos);
    // A thousand components placed sixty times at one spot: few nodes, too many parts.
    Json many = Json::array();
    // One copy counts as 1 node and 1000 components, so sixty come to 60060 parts, over the limit
    // of 50000. Counting nodes alone would give 60 and let the scene through.
    for (int i = 0; i < 1000; ++i) many.push_back({{"type", "Wired"}});
    writeTemplate("Many", {{"name", "Many"}, {"components", many}});
    Json placed = Json::array();
    for (int i = 0; i < 60; ++i) placed.push_back({{"template", "Many"}});
    const std::string components = errorOf(Json{{"nodes", placed}}.dump());
    EXPECT_NE(components.find("at most 50000 nodes and components"), std::string::npos) << components;

    const std::string fanOut = errorOf(R"({"nodes": [{"template": "F0"}]})");
    EXPECT_NE(fanOut.find("at most 50000 nodes and components in one scene or template"), std::string::npos)
        << fanOut;

    host::Host host(options);
    // The same cycle, now entered at B and through instantiate, so the log shows it starting from
    // B and the call returns nullptr without throwing.
    EXPECT_EQ(host.scene().instantiate(host::Template{"B"}), nullptr);
    EXPECT_NE(host.log().lines().back().text.find("B → A → B"), std::string::npos)
        << host.log().lines().back().text;
    // Has to come before the look at the roots. A refused loadScene is held to more: the next test
    // finds the scene empty without this call.
    host.scene().destroyPending();
    EXPECT_TRUE(host.scene().roots().empty()) << "the half-built copy is taken down";
}

TEST_F(SceneFileTest, RefusedSceneLeavesNothingBehind) {
    // Refused while setting fields, and half way through a node's children.
    for (const char* text : {R"({"nodes": [{"name": "A"},
        {"name": "B", "components": [{"type": "Wired", "target": "@C"}]}]})",
                             R"({"nodes": [{"name": "A", "children": [{"name": "B"}, {"name": 3}]}]})"}) {
        host::Host host(options);
        // In the first text A and B can both be made before "@C" turns out to name nothing. In the
        // second the child B is good and its sibling has a number for a name. Either way there are
        // nodes to take back.
        EXPECT_THROW(host::loadScene(host, Json::parse(text), "bad.json"), host::SceneError) << text;
        EXPECT_TRUE(host.scene().roots().empty()) << text;
        // Components are listed apart from the nodes, so an empty list of roots alone would not
        // show that B's Wired is gone.
        EXPECT_TRUE(host.scene().components().empty()) << text;
    }
    // A template whose reference names no node of it is refused at every instantiation.
    writeTemplate("Dangling", Json::parse(R"({"name": "D", "children": [{"name": "Mark"}],
        "components": [{"type": "Wired", "target": "@D/None"}]})"));
    host::Host host(options);
    // The second round shows that the first refusal leaves nothing that would let the same
    // template through later. The log must name the template, "Dangling", although its root node
    // is called "D".
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(host.scene().instantiate(host::Template{"Dangling"}), nullptr);
        EXPECT_NE(host.log().lines().back().text.find("Dangling"), std::string::npos);
        host.scene().destroyPending();
        EXPECT_TRUE(host.scene().roots().empty()) << "copy " << i;
    }
}

}  // namespace
