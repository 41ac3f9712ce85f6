#include <gtest/gtest.h>

#include "app/TypeRegistration.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    app::registerAllComponents();
    return RUN_ALL_TESTS();
}
