// What cpack makes of the install, checked as a packager would before uploading: a .tar.gz and a
// .deb of the same tree, holding what a desktop needs and nothing of the build folder, the .deb
// under /usr with the dependencies dpkg-shlibdeps found in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/ChildRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kId = PLATEHOUSE_APP_ID;

/// The files (not folders) of a listing with one path a line, each as its last word with `prefix`
/// taken off; a path without the prefix is kept whole, to show up in a comparison.
std::set<std::string> filesOf(const std::string& listing, const std::string& prefix) {
    std::set<std::string> files;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::string path = line.substr(line.find_last_of(' ') + 1);
        if (path.empty() || path.back() == '/') continue;
        if (path.starts_with(prefix)) path.erase(0, prefix.size());
        files.insert(path);
    }
    return files;
}

/// The one file in `folder` whose name ends with `suffix`; empty when there is none or more.
fs::path theOne(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(suffix)) found.push_back(entry.path());
    return found.size() == 1 ? found.front() : fs::path();
}

TEST(Package, TheTarballAndTheDebHoldTheInstalledTreeAndTheDebDependsOnWhatTheProgramLinks) {
    TempDir dir;
    const ChildResult made = runProgram(
        PLATEHOUSE_CPACK,
        {"--config", std::string(PLATEHOUSE_BUILD_DIR) + "/CPackConfig.cmake", "-B", dir.path().string()});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const fs::path tarball = theOne(dir.path(), ".tar.gz");
    const fs::path deb = theOne(dir.path(), ".deb");
    ASSERT_FALSE(tarball.empty() || deb.empty()) << made.out;
    EXPECT_EQ(deb.filename().string().substr(0, std::string("platehouse_" PLATEHOUSE_VERSION "-").size()),
              "platehouse_" PLATEHOUSE_VERSION "-");

    const ChildResult tarList = runProgram("tar", {"-tzf", tarball.string()});
    ASSERT_EQ(tarList.status, 0) << tarList.err;
    const ChildResult debList = runProgram("dpkg-deb", {"--contents", deb.string()});
    ASSERT_EQ(debList.status, 0) << debList.err;
    // The tarball unpacks into one folder named as itself; the .deb installs under /usr.
    const std::string top =
        tarball.filename().string().substr(0, tarball.filename().string().size() - 7) + "/";
    const std::set<std::string> inTarball = filesOf(tarList.out, top);
    const std::set<std::string> inDeb = filesOf(debList.out, "./usr/");
    EXPECT_EQ(inTarball, inDeb);

    const std::vector<std::string> expected{PLATEHOUSE_BINDIR "/platehouse",
                                            PLATEHOUSE_BINDIR "/platehouse-headless",
                                            "share/doc/platehouse/changelog.Debian.gz",
                                            "share/man/man6/platehouse.6.gz",
                                            "share/applications/" + kId + ".desktop",
                                            "share/metainfo/" + kId + ".metainfo.xml",
                                            "share/icons/hicolor/48x48/apps/" + kId + ".png",
                                            "share/icons/hicolor/128x128/apps/" + kId + ".png",
                                            "share/icons/hicolor/256x256/apps/" + kId + ".png",
                                            "share/platehouse/scenes/gym.json",
                                            "share/platehouse/templates/GameAssets.json",
                                            "share/platehouse/fonts/DejaVuSans-Bold.ttf",
                                            "share/platehouse/fonts/LICENSE",
                                            "share/platehouse/screenshots/new-game.png",
                                            "share/platehouse/screenshots/busy-gym.png",
                                            "share/platehouse/screenshots/upgrades.png",
                                            "share/doc/platehouse/copyright"};
    for (const std::string& file : expected) EXPECT_TRUE(inDeb.contains(file)) << file;
    for (const std::string& file : inDeb)
        EXPECT_TRUE(file.starts_with(PLATEHOUSE_BINDIR "/") || file.starts_with("share/"))
            << file << " is no installed file";
    EXPECT_EQ(std::count_if(inDeb.begin(), inDeb.end(),
                            [](const std::string& f) { return f.starts_with(PLATEHOUSE_BINDIR "/"); }),
              2);

    // Computed, so each names the least version the program needs, as only dpkg-shlibdeps writes.
    const ChildResult depends = runProgram("dpkg-deb", {"--field", deb.string(), "Depends"});
    ASSERT_EQ(depends.status, 0) << depends.err;
    for (const char* library : {"libc6 (>= ", "libsdl2-2.0-0 (>= ", "libsdl2-mixer-2.0-0 (>= ",
                                "libsqlite3-0 (>= ", "libepoxy0 (>= ", "libbullet"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << library << " in " << depends.out;
    const ChildResult section = runProgram("dpkg-deb", {"--field", deb.string(), "Section"});
    EXPECT_EQ(section.out, "games\n");
}

}  // namespace
