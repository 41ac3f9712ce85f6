#pragma once
// The check every test program runs after each tick of every host: what validate() finds fails
// the running test, once per test, with the frame it was found at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"

namespace test_support {

/// Checks `validate(host)` after every tick of every host from now on.
template <class Validate>
void checkAfterEveryTick(Validate validate) {
    host::Host::checkAfterEveryTick([validate](host::Host& host) {
        static const ::testing::TestInfo* reported = nullptr;
        const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
        if (now && now == reported) return;
        const std::vector<std::string> problems = validate(host);
        if (problems.empty()) return;
        reported = now;
        std::string text;
        for (const std::string& p : problems) text += "\n  " + p;
        ADD_FAILURE() << "after frame " << host.frame() << " the game has come apart:" << text;
    });
}

}  // namespace test_support
