// Every input kept under fuzz/corpus/<target>/ (the seeds, and each fault the fuzzers found) runs
// through its fuzz target in the ordinary test run, so a fault that comes back fails here without
// clang or libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/Targets.h"
#include "fuzz/Workspace.h"

namespace {

namespace fs = std::filesystem;

class FuzzCorpus : public testing::TestWithParam<const char*> {};

TEST_P(FuzzCorpus, EveryKeptInputIsHandledSoundly) {
    const fuzz::Target target = fuzz::find(GetParam());
    ASSERT_TRUE(target);
    const fs::path dir = fs::path(PLATEHOUSE_FUZZ_CORPUS) / GetParam();
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(target(fuzz::readBytes(entry.path())), "") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values("scene", "script", "save", "fields", "recording"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
