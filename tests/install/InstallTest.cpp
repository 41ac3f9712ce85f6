// What `cmake --install` lays down, checked as a desktop and a packager would: the desktop entry
// and the AppStream metadata pass their validators, the icon is in the hicolor theme, the man page
// and the store's screenshots are the program's own, and the install, moved elsewhere, plays with
// nothing but its own files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Install, TheManPageSaysWhatTheHelpSaysWithoutTheBuildersPaths) {
    const ChildResult page =
        runProgram("gzip", {"-dc", (prefix / "share/man/man6/platehouse.6.gz").string()});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_NE(page.out.find(".TH PLATEHOUSE \"6\""), std::string::npos) << page.out.substr(0, 400);
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH OPTIONS", ".SH \"KEYS IN THE WINDOW\"",
                                ".SH \"EXIT STATUS\"", ".SH FILES"})
        EXPECT_NE(page.out.find(section), std::string::npos) << section;
    const ChildResult help = runProgram((prefix / "bin/platehouse").string(), {"--help"});
    ASSERT_EQ(help.status, 0);
    // Every "  --flag" the help lists, by hand: std::regex trips GCC 12's uninitialised-use warning
    // in the sanitizer build.
    int flags = 0;
    for (size_t at = help.out.find("  --"); at != std::string::npos; at = help.out.find("  --", at + 1)) {
        size_t end = at + 4;
        while (end < help.out.size() &&
               (std::islower(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
            ++end;
        const std::string name = help.out.substr(at + 4, end - at - 4);
        if (name.empty()) continue;
        ++flags;
        std::string escaped;
        for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.out.find("\\-\\-" + escaped), std::string::npos) << "--" << name;
    }
    EXPECT_GT(flags, 10);
    // The files are named by the XDG variables and where an install keeps its assets.
    EXPECT_NE(page.out.find("$XDG_DATA_HOME/platehouse/save.db"), std::string::npos);
    EXPECT_NE(page.out.find("../share/platehouse beside the program"), std::string::npos);
    EXPECT_EQ(page.out.find(PLATEHOUSE_BUILD_DIR), std::string::npos);
    if (const char* home = getenv("HOME")) {
        EXPECT_EQ(page.out.find(std::string(home) + "/."), std::string::npos);
    }
}

TEST_F(Install, TheStoreListingShowsTheInstalledScreenshotsAndThisRelease) {
    const std::string meta = textOf(prefix / "share/metainfo" / (kId + ".metainfo.xml"));
    // Each <image>…/NAME.png</image>, by hand (see above).
    int shots = 0;
    for (size_t at = meta.find("<image"); at != std::string::npos; at = meta.find("<image", at + 1)) {
        const size_t close = meta.find("</image>", at);
        if (close == std::string::npos) break;
        const std::string address = meta.substr(at, close - at);
        const std::string name = address.substr(address.rfind('/') + 1);
        ASSERT_TRUE(name.ends_with(".png")) << address;
        ++shots;
        const auto [width, height] = pngSize(prefix / "share/platehouse/screenshots" / name);
        EXPECT_GT(height, width) << name << " is a portrait PNG";
        EXPECT_GE(width, 620u) << name;
    }
    EXPECT_EQ(shots, 3);
    const auto count = [&](const std::string& tag) {
        size_t n = 0;
        for (size_t at = meta.find(tag); at != std::string::npos; at = meta.find(tag, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<caption>"), 3u);
    EXPECT_EQ(count("<developer"), 2u) << "the developer, as AppStream 1.0 and its elders name it";

    const ChildResult version = runProgram((prefix / "bin/platehouse").string(), {"--version"});
    ASSERT_EQ(version.out.rfind("platehouse ", 0), 0u) << version.out;
    const std::string number = version.out.substr(11, version.out.find('\n') - 11);
    EXPECT_NE(meta.find("<release version=\"" + number + "\""), std::string::npos) << number;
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
