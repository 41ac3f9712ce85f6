// The layers of the source tree, checked on every include: the engine (src/host) includes no game
// or app header, and its core none of the window's libraries (platform, render) nor the browser's
// page (web); the game includes no app, render, platform or web header; within the game, the core includes no
// other game folder and the plate stack (carry) no station. Both libraries publish the whole src/ include
// path, so nothing else would keep an include that points up from building.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = PLATEHOUSE_SOURCE_DIR "/src";

/// The game's folders, the neighbourhoods of its one library.
const std::vector<std::string> kGame = {"core", "carry", "player", "stations", "characters", "guidance"};

/// A rule: no file under `folder` (its subfolders too, unless `ownSubfolders` is false) includes a
/// header under any of `forbidden`.
struct Rule {
    std::string folder;
    std::vector<std::string> forbidden;
    bool ownSubfolders = true;
};

std::vector<Rule> rules() {
    std::vector<Rule> out;
    std::vector<std::string> gameAndApp = kGame;
    gameAndApp.push_back("app");
    out.push_back({"host", gameAndApp});
    out.push_back({"host", {"host/platform", "host/render", "host/web"}, false});
    for (const std::string& folder : kGame)
        out.push_back({folder, {"app", "host/render", "host/platform", "host/web"}});
    std::vector<std::string> aboveCore;
    for (const std::string& folder : kGame)
        if (folder != "core") aboveCore.push_back(folder);
    out.push_back({"core", aboveCore});
    out.push_back({"carry", {"stations"}});
    return out;
}

/// The project header a line includes ("host/Math.h" of `#include "host/Math.h"`), if it includes one.
/// Read by hand: std::regex trips GCC 12's uninitialised-use warning in the sanitizer build.
std::optional<std::string> includeOf(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    const std::string directive = "include";
    if (at == std::string::npos || line.compare(at, directive.size(), directive) != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + directive.size());
    if (at == std::string::npos || line[at] != '"') return std::nullopt;
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(at + 1, end - at - 1);
}

/// The project headers `file` includes, with their line numbers.
std::vector<std::pair<int, std::string>> includesOf(const fs::path& file) {
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (const std::optional<std::string> header = includeOf(line)) out.emplace_back(number, *header);
    return out;
}

bool under(const std::string& header, const std::string& folder) {
    return header.rfind(folder + "/", 0) == 0;
}

TEST(LayerRules, NoIncludePointsUp) {
    size_t filesSeen = 0;
    for (const Rule& rule : rules()) {
        const fs::path root = kSource / rule.folder;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const fs::path file = entry.path();
            if (file.extension() != ".h" && file.extension() != ".cpp") continue;
            if (!rule.ownSubfolders && file.parent_path() != root) continue;
            ++filesSeen;
            for (const auto& [line, header] : includesOf(file))
                for (const std::string& forbidden : rule.forbidden)
                    EXPECT_FALSE(under(header, forbidden))
                        << fs::relative(file, kSource.parent_path()).string() << ":" << line << " includes \""
                        << header << "\": src/" << rule.folder << " includes nothing from src/" << forbidden;
        }
    }
    EXPECT_GT(filesSeen, 100u) << "the rules looked at the source tree";
}

TEST(LayerRules, TheCheckSeesAnIncludeThatPointsUp) {
    const fs::path file = fs::temp_directory_path() / "platehouse-layer-rule.cpp";
    std::ofstream(file) << "#include \"host/Math.h\"\n  #  include \"stations/Equipment.h\"\n"
                        << "#include <vector>\n// #include \"app/App.h\"\n#\tinclude\t\"app/Runner.h\"\n";
    const auto found = includesOf(file);
    fs::remove(file);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].first, 2);
    EXPECT_EQ(found[2], std::make_pair(5, std::string("app/Runner.h")));
    EXPECT_TRUE(under(found[1].second, "stations"));
    EXPECT_FALSE(under("stationsX/A.h", "stations"));
}

}  // namespace
