// The order in which the host calls the components' hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "support/Helpers.h"

namespace {

using test_support::kFrame;

// One list shared by all recorders, so the order of hooks between components can be checked, not
// just within one.
std::vector<std::string> journal;

/// Writes every hook it receives into the journal, under its name.
class Recorder : public host::Component {
public:
    std::string name = "r";
    int order = 0;
    int value = 0;
    // Starts at -1, which differs from the default value of 0, so a begin that never ran can be
    // told from one that saw 0.
    int valueSeenAtBegin = -1;
    std::function<void(Recorder&)> atBegin;

    int executionOrder() const override { return order; }
    void onCreate() override { journal.push_back(name + ".create"); }
    void onEnabled() override { journal.push_back(name + ".enabled"); }
    void onBegin() override {
        journal.push_back(name + ".begin");
        // Read before atBegin runs, so it holds what was set from outside before the begin.
        valueSeenAtBegin = value;
        if (atBegin) atBegin(*this);
    }
    void onFrame(float) override { journal.push_back(name + ".frame"); }
    void onDisabled() override { journal.push_back(name + ".disabled"); }
    void onQuit() override { journal.push_back(name + ".quit"); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    host::Host host;
    // Bound to the host above, which must therefore be declared first.
    host::Scene& scene = host.scene();
};

TEST_F(LifecycleTest, CreateAndEnableAtOnceBeginDeferredToTheNextFrame) {
    auto& r = scene.createNode("A").addComponent<Recorder>();
    EXPECT_EQ(journal, (std::vector<std::string>{"r.create", "r.enabled"}));
    r.value = 7;  // set right after creation, as a spawner does
    // One tick runs both the begin and the first frame, in that order.
    host.tick(kFrame);
    EXPECT_EQ(r.valueSeenAtBegin, 7);
    EXPECT_EQ(journal, (std::vector<std::string>{"r.create", "r.enabled", "r.begin", "r.frame"}));
}

TEST_F(LifecycleTest, ExecutionOrderChoosesWhoBeginsFirst) {
    auto& late = scene.createNode("A").addComponent<Recorder>();
    late.name = "late";
    auto& first = scene.createNode("B").addComponent<Recorder>();
    first.name = "first";
    // The order is set after the component was added and still counts, because it is read when the
    // begin pass runs. It sorts only the begins: the frames below still run in the order of
    // creation, late before first.
    first.order = -1000;
    journal.clear();
    host.tick(kFrame);
    EXPECT_EQ(journal, (std::vector<std::string>{"first.begin", "late.begin", "late.frame", "first.frame"}));
}

// The begin pass must pick up components added while it runs. The made one begins before any frame
// hook, so it gets its frame in the same tick.
TEST_F(LifecycleTest, ComponentMadeInsideOnBeginBeginsInTheSamePassAfterIt) {
    auto& maker = scene.createNode("A").addComponent<Recorder>();
    maker.name = "maker";
    maker.atBegin = [](Recorder& self) {
        auto& made = self.scene().createNode("B").addComponent<Recorder>();
        made.name = "made";
    };
    journal.clear();
    host.tick(kFrame);
    // ("r" until the maker names it, right after creating it.)
    EXPECT_EQ(journal, (std::vector<std::string>{"maker.begin", "r.create", "r.enabled", "made.begin",
                                                 "maker.frame", "made.frame"}));
}

TEST_F(LifecycleTest, ComponentUnderHiddenNodeBeginsWhenFirstShown) {
    auto& parent = scene.createNode("Hidden");
    // Hidden before the child exists, so adding the recorder calls onCreate but not onEnabled.
    parent.setActive(false);
    auto& r = scene.createNode("Child", &parent).addComponent<Recorder>();
    EXPECT_EQ(journal, (std::vector<std::string>{"r.create"}));
    host.tick(kFrame);
    host.tick(kFrame);
    EXPECT_FALSE(r.begun());
    // Showing the parent enables the child's component at once, but its begin still waits for the
    // next tick. Hiding it again calls onDisabled at once too.
    parent.setActive(true);
    EXPECT_EQ(journal.back(), "r.enabled");
    host.tick(kFrame);
    EXPECT_TRUE(r.begun());
    parent.setActive(false);
    EXPECT_EQ(journal.back(), "r.disabled");
}

TEST_F(LifecycleTest, DisabledComponentGetsNoBeginAndNoFrame) {
    auto& r = scene.createNode("A").addComponent<Recorder>();
    // onEnabled already ran when the component was added, so it is followed by onDisabled; the
    // begin still due is withheld.
    r.setEnabled(false);
    host.tick(kFrame);
    EXPECT_FALSE(r.begun());
    EXPECT_EQ(journal, (std::vector<std::string>{"r.create", "r.enabled", "r.disabled"}));
}

TEST_F(LifecycleTest, DestroyedNodeStaysReadableUntilTheEndOfTheFrame) {
    auto& node = scene.createNode("Doomed");
    auto& child = scene.createNode("Child", &node);
    auto& r = child.addComponent<Recorder>();
    host::Ref<host::SceneNode> nodeRef(node);
    host::Ref<Recorder> componentRef(r);
    // Lets the recorder begin first, so the missing frame later is due to the destroy and not to a
    // begin still pending.
    host.tick(kFrame);

    // Destroying the parent dooms the child and its component as well. They stay in memory until
    // the end of the next tick, though scans skip them already.
    scene.destroy(node);
    ASSERT_TRUE(nodeRef);
    EXPECT_EQ(nodeRef->name(), "Doomed");
    EXPECT_TRUE(nodeRef->pendingDestroy());
    EXPECT_EQ(scene.findFirst<Recorder>(), nullptr);  // no longer found by scans
    // Cleared after the destroy, so the onDisabled found below must have come from the tick.
    journal.clear();
    host.tick(kFrame);
    EXPECT_FALSE(nodeRef);
    EXPECT_FALSE(componentRef);
    EXPECT_EQ(journal, (std::vector<std::string>{"r.disabled"}));  // no frame once doomed
    EXPECT_TRUE(scene.roots().empty());

    // What is made next takes the places the doomed ones left, in the table of lives and perhaps
    // on the heap: their references still test false, and the new ones' true.
    auto& next = scene.createNode("Next");
    auto& nextRecorder = scene.createNode("NextChild", &next).addComponent<Recorder>();
    const host::Ref<Recorder> nextRef(nextRecorder);
    // A copy of a dead reference is dead too, and must not equal the new one even if both
    // components had the same address.
    const host::Ref<Recorder> copied = componentRef;
    EXPECT_FALSE(nodeRef);
    EXPECT_FALSE(copied);
    EXPECT_EQ(nextRef.get(), &nextRecorder);
    EXPECT_FALSE(copied == nextRef);
}

TEST_F(LifecycleTest, QuitReachesEveryLiveComponent) {
    scene.createNode("A").addComponent<Recorder>().name = "a";
    auto& hidden = scene.createNode("B");
    hidden.addComponent<Recorder>().name = "b";
    // Hidden before the first tick, so b never begins, yet quit must reach it all the same.
    hidden.setActive(false);
    host.tick(kFrame);
    journal.clear();
    host.quit();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.quit", "b.quit"}));
}

}  // namespace
