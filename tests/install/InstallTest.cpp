// What `cmake --install` lays down, checked as a desktop and a packager would: the desktop entry
// and the AppStream metadata pass their validators, the icon is in the hicolor theme, and the
// install, moved elsewhere, plays with nothing but its own files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/ChildRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kId = PLATEHOUSE_APP_ID;

/// Width and height of a PNG file, from its header; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[1] != 'P' || head[2] != 'N')
        return {0, 0};
    auto word = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
               head[at + 3];
    };
    return {word(16), word(20)};
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        const ChildResult r = runProgram(
            "cmake", {"--install", PLATEHOUSE_BUILD_DIR, "--prefix", (dir.path() / "first").string()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        fs::rename(dir.path() / "first", prefix);
    }

    TempDir dir;
    /// Where the install lies after it was moved from where it was installed.
    const fs::path prefix = dir.path() / "moved";
};

TEST_F(Install, TheDesktopEntryTheIconAndTheMetadataAreWhereADesktopLooks) {
    const fs::path entry = prefix / "share/applications" / (kId + ".desktop");
    const ChildResult entryCheck = runProgram("desktop-file-validate", {entry.string()});
    EXPECT_EQ(entryCheck.status, 0) << entryCheck.out << entryCheck.err;
    EXPECT_EQ(entryCheck.out + entryCheck.err, "") << "no warnings either";

    const ChildResult metaCheck =
        runProgram("appstreamcli",
                   {"validate", "--no-net", (prefix / "share/metainfo" / (kId + ".metainfo.xml")).string()});
    EXPECT_EQ(metaCheck.status, 0) << metaCheck.out << metaCheck.err;

    for (uint32_t size : {48u, 128u, 256u}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(prefix / "share/icons/hicolor" / folder / "apps" / (kId + ".png")),
                  std::make_pair(size, size))
            << folder;
    }
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/platehouse/fonts/DejaVuSans-Bold.ttf"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/platehouse/fonts/LICENSE"));
}

TEST_F(Install, AMovedInstallPlaysFromItsOwnAssetsOrWhereTheEnvironmentPoints) {
    const std::string program = (prefix / "bin/platehouse").string();
    const std::vector<std::string> run{"--headless", "--fresh", "--seconds", "5", "--state-json"};
    unsetenv("PLATEHOUSE_ASSETS");
    const ChildResult own = runProgram(program, run);
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.out.find("\"frames\":300"), std::string::npos) << own.out;

    // Without its assets the program says where it looked: it never falls back on the tree it was
    // built from.
    const fs::path elsewhere = dir.path() / "assets";
    fs::rename(prefix / "share/platehouse", elsewhere);
    const ChildResult none = runProgram(program, run);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find((prefix / "share/platehouse").string()), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("PLATEHOUSE_ASSETS"), std::string::npos) << none.err;

    setenv("PLATEHOUSE_ASSETS", elsewhere.c_str(), 1);
    const ChildResult pointed = runProgram(program, run);
    unsetenv("PLATEHOUSE_ASSETS");
    EXPECT_EQ(pointed.status, 0) << pointed.err;
}

}  // namespace
