// The bootstrap (analytics, frame-rate target, the start event) and the asset registry: its lazy
// creation, the templates it hands out, and a clear refusal when its resource is broken.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/ColorChanger.h"
#include "core/GManager.h"
#include "core/GameAssets.h"
#include "host/Host.h"
#include "host/devices/Hud.h"
#include "host/devices/Material.h"
#include "host/files/AnalyticsClient.h"
#include "host/physics/Physics.h"
#include "support/Helpers.h"

namespace {

namespace fs = std::filesystem;

using test_support::kFrame;

// Builds a fresh host for each test, adds or requests the component under study, and reads the
// results back through the host's scene, analytics and log. GManager is checked by what it does
// when added and what it reports once frames run. GameAssets is reached through two static calls:
// instance, which makes the registry in the host's scene, and check, which gives a verdict and an
// error text. The failure tests point the host at a temporary assets folder built by BrokenAssets,
// which must outlive that host.
TEST(GManagerTest, StartsAnalyticsSetsSixtyFramesAndReportsTheStartOnce) {
    host::Host host;
    host.scene().createNode("Bootstrap").addComponent<GManager>();
    EXPECT_TRUE(host.analytics().initialized());
    EXPECT_EQ(host.targetFrameRate(), 60);

    // Moves the target away from 60, so the expectation below passes just when the duplicate
    // itself sets it again.
    host.setTargetFrameRate(30);
    host::SceneNode& duplicate = host.scene().createNode("Duplicate");
    duplicate.addComponent<GManager>();
    EXPECT_EQ(host.targetFrameRate(), 60) << "a duplicate on its way out still sets the target";
    EXPECT_TRUE(duplicate.pendingDestroy());

    // Several frames rather than one, so a report repeated each frame, or one from the duplicate,
    // would show up as extra events.
    for (int i = 0; i < 3; ++i) host.tick(kFrame);
    ASSERT_EQ(host.analytics().events().size(), 1u) << "only the bootstrap that begins reports";
    EXPECT_EQ(host.analytics().events()[0].status, "start");
    EXPECT_EQ(host.analytics().events()[0].name, "00");
    EXPECT_FALSE(host.analytics().events()[0].session.empty());
}

TEST(GameAssetsTest, RequestsShareOneRegistryUntilItsNodeIsDestroyed) {
    host::Host host;
    GameAssets* first = GameAssets::instance(host);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GameAssets::instance(host), first);
    EXPECT_EQ(host.scene().findAll<GameAssets>().size(), 1u);
    EXPECT_EQ(first->node().parent(), nullptr) << "made at the scene root";

    // The next request comes before any tick, so a registry whose node has been told to go must
    // already count as gone. The tick after it shows that removing the old node does not take the
    // replacement along.
    host.scene().destroy(first->node());
    GameAssets* fresh = GameAssets::instance(host);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
    host.tick(kFrame);
    EXPECT_EQ(GameAssets::instance(host), fresh);
    EXPECT_EQ(host.scene().findAll<GameAssets>().size(), 1u);
}

TEST(GameAssetsTest, TheGamesTemplatesPassTheCheckAndCarryWhatTheGameExpects) {
    host::Host host;
    std::string error;
    EXPECT_TRUE(GameAssets::check(host, error)) << error;
    EXPECT_TRUE(host.scene().roots().empty()) << "the check leaves the game's scene alone";

    GameAssets& assets = *GameAssets::instance(host);
    host::SceneNode* plate = host.scene().instantiate(assets.weightPlate);
    ASSERT_NE(plate, nullptr);
    EXPECT_NE(plate->getComponent<host::Renderer>(), nullptr);
    ASSERT_NE(plate->getComponent<ColorChanger>(), nullptr);
    EXPECT_FALSE(plate->getComponent<ColorChanger>()->colors.empty());

    host::SceneNode* cash = host.scene().instantiate(assets.cash);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->tag(), "Cash");
    ASSERT_NE(cash->getComponent<host::Collider>(), nullptr);
    EXPECT_TRUE(cash->getComponent<host::Collider>()->isTrigger());

    host::SceneNode* icon = host.scene().instantiate(assets.UICash);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->getComponent<host::UIImage>(), nullptr);

    // Pointers to the two templates let one loop hold both kinds of customer to the same tag.
    for (const host::Template* customer : {&assets.customerMale, &assets.customerFemale}) {
        host::SceneNode* node = host.scene().instantiate(*customer);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->tag(), "Customer");
    }
    host::SceneNode* trainer = host.scene().instantiate(assets.trainer);
    ASSERT_NE(trainer, nullptr);
    EXPECT_NE(trainer->tag(), "Customer") << "doors open for customers only";
}

/// An assets folder of its own, under the system's temporary folder.
class BrokenAssets {
public:
    // mkdtemp overwrites the six X characters in the string it is given, so pattern holds the real
    // folder path by the time it is copied to root_. "Plain" is the smallest template, just a
    // name, for registry fields that need something valid to point at.
    BrokenAssets() {
        std::string pattern = (fs::temp_directory_path() / "platehouse-assets-XXXXXX").string();
        if (mkdtemp(pattern.data())) root_ = pattern;
        fs::create_directories(root_ / "templates");
        write("Plain", R"({"name": "Plain"})");
    }
    // The error_code overload reports a failed removal instead of throwing a filesystem error out
    // of the destructor.
    ~BrokenAssets() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a host reads it.
    void write(const std::string& name, const std::string& json) const {
        std::ofstream(root_ / "templates" / (name + ".json")) << json;
    }
    host::HostOptions options() const {
        host::HostOptions o;
        o.assetsDir = root_.string();
        return o;
    }

private:
    fs::path root_;
};

// cashField is pasted in as raw JSON, so it must be empty or a whole pair with its trailing comma,
// such as "cash": "Plain", followed by the UICash pair. Empty gives a registry that lacks just
// that field.
std::string registryWith(const std::string& cashField) {
    return R"({"name": "GameAssets", "components": [{"type": "GameAssets", "weightPlate": "Plain", )" +
           cashField +
           R"("UICash": "Plain", "customerMale": "Plain", "customerFemale": "Plain", "trainer": "Plain"}]})";
}

struct BrokenCase {
    const char* what;
    const char* registry;  ///< GameAssets.json, or null for none
    const char* errorMentions;
};

TEST(GameAssetsTest, BrokenRegistryResourceFailsTheCheckWithOneClearError) {
    const std::string cashUnset = registryWith("");
    const std::string cashMissing = registryWith(R"("cash": "NoSuchTemplate", )");
    const std::string cashBroken = registryWith(R"("cash": "Broken", )");
    // The table keeps c_str() pointers into the three strings above, which therefore have to be
    // named locals that outlive it.
    const BrokenCase cases[] = {
        {"missing", nullptr, "GameAssets.json: cannot be read"},
        {"not JSON", "{\"name\": ", "not valid JSON"},
        {"no component", R"({"name": "GameAssets"})", "carries no GameAssets component"},
        {"a field unset", cashUnset.c_str(), "\"cash\" names no template"},
        {"a field naming a missing template", cashMissing.c_str(), "\"cash\" names \"NoSuchTemplate\""},
        {"a field naming a broken template", cashBroken.c_str(), "\"NoSuchComponent\""},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        BrokenAssets assets;
        // A null registry writes no GameAssets.json, which is the "missing" case.
        if (c.registry) assets.write("GameAssets", c.registry);
        assets.write("Broken", R"({"name": "Broken", "components": [{"type": "NoSuchComponent"}]})");
        host::Host host(assets.options());
        std::string error;
        EXPECT_FALSE(GameAssets::check(host, error));
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
    }
}

TEST(GameAssetsTest, MissingResourceAtRunTimeLogsAnErrorAndGivesNull) {
    BrokenAssets assets;
    assets.write("GameAssets", R"({"name": "GameAssets"})");
    host::Host host(assets.options());
    EXPECT_EQ(GameAssets::instance(host), nullptr);
    EXPECT_EQ(host.log().count("GameAssets: the resource \"GameAssets\" carries no GameAssets component"), 1);
    // Gives a node marked for destruction the frame in which it is removed, before the roots are
    // counted.
    host.tick(kFrame);
    EXPECT_TRUE(host.scene().roots().empty()) << "the unusable node is not left behind";
}

}  // namespace
