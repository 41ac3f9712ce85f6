// A file written whole: the old one stays until the new one is complete, and the new one takes
// the old one's name and rights.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/WholeFile.h"
#include "support/TempDir.h"

namespace {

std::string text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WholeFile, TheOldFileStaysUntilTheNewOneIsCompleteAndKeepsItsRights) {
    TempDir dir;
    const std::string path = dir.file("report.json");
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0600);
    std::string problem;
    {
        app::WholeFile given;
        ASSERT_TRUE(given.open(path, problem, app::WholeFile::Kind::Output)) << problem;
        given.write("half of a new one");
        ASSERT_TRUE(given.flush());
        EXPECT_EQ(text(path), "old");
    }
    EXPECT_EQ(text(path), "old") << "given up";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "its temporary file gone";
    ASSERT_TRUE(app::writeOutput(path, "new", problem, "the report")) << problem;
    EXPECT_EQ(text(path), "new");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A device holds nothing to replace: written into, and a full one says so.
    EXPECT_FALSE(app::writeOutput("/dev/full", "bytes", problem, "the report"));
    EXPECT_EQ(problem, "cannot write the report to /dev/full (No space left on device)");
    EXPECT_TRUE(app::writeOutput("/dev/null", "bytes", problem, "the report")) << problem;
    // The game's own files are regular files only.
    EXPECT_FALSE(app::writeOwnFile("/dev/null", "bytes", problem));
    EXPECT_NE(problem.find("not a file"), std::string::npos) << problem;
}

}  // namespace
