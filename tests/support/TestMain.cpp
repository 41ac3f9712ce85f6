/*
 * Runs the linked tests with every game component registered and the game's state validated after
 * each tick.
 */
#include <gtest/gtest.h>

#include "app/TypeRegistration.h"
#include "app/run/Invariants.h"
#include "support/Invariants.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    app::registerAllComponents();
    // Must come before the run, since only later ticks are checked.
    test_support::checkAfterEveryTick([](host::Host& host) { return app::validateGame(host); });
    return RUN_ALL_TESTS();
}
