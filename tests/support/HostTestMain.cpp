#include <gtest/gtest.h>

#include "host/HostTypeRegistration.h"

// The engine's tests need only the engine's own component types.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    host::registerHostComponents();
    return RUN_ALL_TESTS();
}
