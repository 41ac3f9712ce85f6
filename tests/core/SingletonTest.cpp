// The scene singletons of the core: a second one destroys its own node and leaves `instance` to the
// first, and `instance` goes empty with its component.
#include <gtest/gtest.h>

#include "core/GManager.h"
#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "support/Helpers.h"

namespace {

using test_support::kFrame;

// The fixture holds nothing: each test builds its own host, and `T` only brings in the component
// type as `TypeParam`.
template <class T>
class CoreSingletonTest : public ::testing::Test {};

using Singletons = ::testing::Types<GlobalVariables, SaveManager, GManager>;
// Runs the test body once per listed type, so a further singleton is covered by adding it to the
// list above.
TYPED_TEST_SUITE(CoreSingletonTest, Singletons);

TYPED_TEST(CoreSingletonTest, SecondOneDestroysItsOwnNodeAndTheFirstStaysRegistered) {
    host::Host host;
    host::SceneNode& firstNode = host.scene().createNode("First");
    TypeParam& first = firstNode.addComponent<TypeParam>();
    host::SceneNode& second = host.scene().createNode("Second");
    // The returned reference is not kept, since the node is already marked for removal when the
    // call returns.
    second.addComponent<TypeParam>();
    EXPECT_EQ(TypeParam::instance.get(), &first);
    EXPECT_TRUE(second.pendingDestroy());
    ASSERT_EQ(host.log().lines().size(), 1u);
    EXPECT_EQ(host.log().lines()[0].level, host::LogLevel::Warning);
    const std::string type = host::componentTypeName(typeid(TypeParam));
    EXPECT_EQ(host.log().lines()[0].text,
              "a second " + type + " on Second removes that node and everything on it (the first " + type +
                  " is on First)");
    // Removal waits for the tick. After it `second` may dangle, so the node is looked up by path.
    host.tick(kFrame);
    EXPECT_EQ(host.scene().findPath("Second"), nullptr);
    EXPECT_EQ(TypeParam::instance.get(), &first);

    // Removing the registered one must empty `instance`, again only checked after a tick.
    host.scene().destroy(firstNode);
    host.tick(kFrame);
    EXPECT_FALSE(TypeParam::instance) << "a destroyed singleton counts as absent";
}

}  // namespace
