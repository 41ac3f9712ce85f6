#include <gtest/gtest.h>

#include "host/HostTypeRegistration.h"
#include "support/Invariants.h"

// The engine's tests need only the engine's own component types.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    host::registerHostComponents();
    test_support::checkAfterEveryTick([](host::Host& host) { return host.validate(); });
    return RUN_ALL_TESTS();
}
