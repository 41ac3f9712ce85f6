// The layers of the source tree, checked on every include. Every library publishes the whole src/
// include path, so nothing else would keep an include that points the wrong way from building:
// - the engine (src/host) includes no game or app header, and its core none of the window's
//   libraries (platform, render) nor the browser's page (web); the platform and the renderer
//   include nothing of each other;
// - the game's folders include each other in one order, from the ground up (kGame), and nothing of
//   the app, the window's libraries or the page;
// - the headless app (the app library, and the programs without a window) includes no window or GL
//   header;
// - and no circle of files forms in the game or the app (a .cpp and its header count as one file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = PLATEHOUSE_SOURCE_DIR "/src";

/// One game folder and the game folders it may include besides itself.
struct GameFolder {
    std::string name;
    std::vector<std::string> includes;
};

/// The game's folders from the ground up, each with the folders below it that it may include. What
/// a lower folder needs from a higher one is handed down (core/HandedDown.h) or reached through an
/// interface the lower folder declares.
const std::vector<GameFolder> kGame = {
    {"core", {}},
    {"carry", {"core"}},
    {"player", {"core", "carry"}},
    {"guidance", {"core", "carry", "player"}},
    {"stations", {"core", "carry", "player", "guidance"}},
    {"characters", {"core", "carry", "player", "guidance", "stations"}},
};

/// The app's files that drive the window or the browser's page (src/app/CMakeLists.txt builds them
/// into app_window and the programs); every other file of src/app is headless.
const std::set<std::string> kAppWindowSide = {"main",    "WindowRunner", "WindowPlaceFile",
                                              "Overlay", "WebMain",      "WebRunner"};

/// Folders of window and GL headers: the platform, the renderer and the page.
const std::vector<std::string> kWindowFolders = {"host/platform", "host/render", "host/web"};
/// System headers of the window and GL libraries.
const std::vector<std::string> kWindowSystemHeaders = {"SDL", "epoxy/", "GL/", "GLES", "emscripten"};

/// One include line: the header as written, and whether it is a system header (<...>).
struct Include {
    int line = 0;
    std::string header;
    bool system = false;
};

/// The header a line includes, if it includes one.
/// Read by hand: std::regex trips GCC 12's uninitialised-use warning in the sanitizer build.
std::optional<Include> includeOf(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    const std::string directive = "include";
    if (at == std::string::npos || line.compare(at, directive.size(), directive) != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + directive.size());
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
    const bool system = line[at] == '<';
    const size_t end = line.find(system ? '>' : '"', at + 1);
    if (end == std::string::npos) return std::nullopt;
    return Include{0, line.substr(at + 1, end - at - 1), system};
}

/// The headers `file` includes, with their line numbers.
std::vector<Include> includesOf(const fs::path& file) {
    std::vector<Include> out;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (std::optional<Include> include = includeOf(line)) {
            include->line = number;
            out.push_back(*include);
        }
    return out;
}

bool under(const std::string& header, const std::string& folder) {
    return header.rfind(folder + "/", 0) == 0;
}

/// Every .h and .cpp under `folder` of src/ (its subfolders too, unless `ownSubfolders` is false).
std::vector<fs::path> sourcesUnder(const std::string& folder, bool ownSubfolders = true) {
    std::vector<fs::path> out;
    const fs::path root = kSource / folder;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp")) continue;
        if (!ownSubfolders && file.parent_path() != root) continue;
        out.push_back(file);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string shown(const fs::path& file, const Include& include) {
    return fs::relative(file, kSource.parent_path()).string() + ":" + std::to_string(include.line) +
           " includes \"" + include.header + "\"";
}

/// A rule: no file under `folder` includes a project header under any of `forbidden`.
struct Rule {
    std::string folder;
    std::vector<std::string> forbidden;
    bool ownSubfolders = true;
};

std::vector<Rule> rules() {
    std::vector<Rule> out;
    std::vector<std::string> gameAndApp;
    for (const GameFolder& folder : kGame) gameAndApp.push_back(folder.name);
    gameAndApp.push_back("app");
    out.push_back({"host", gameAndApp});
    out.push_back({"host", kWindowFolders, false});
    for (const char* engine :
         {"host/scene", "host/files", "host/physics", "host/navigation", "host/save", "host/devices"})
        out.push_back({engine, kWindowFolders});
    out.push_back({"host/platform", {"host/render"}});
    out.push_back({"host/render", {"host/platform"}});
    for (const GameFolder& folder : kGame) {
        std::vector<std::string> forbidden = {"app", "host/render", "host/platform", "host/web"};
        for (const GameFolder& other : kGame)
            if (other.name != folder.name && std::find(folder.includes.begin(), folder.includes.end(),
                                                       other.name) == folder.includes.end())
                forbidden.push_back(other.name);
        out.push_back({folder.name, forbidden});
    }
    return out;
}

TEST(LayerRules, TheGameFoldersStandInOneOrder) {
    for (size_t i = 0; i < kGame.size(); ++i) {
        EXPECT_TRUE(fs::is_directory(kSource / kGame[i].name)) << kGame[i].name;
        for (const std::string& below : kGame[i].includes) {
            const auto at = std::find_if(kGame.begin(), kGame.end(),
                                         [&](const GameFolder& folder) { return folder.name == below; });
            EXPECT_LT(at - kGame.begin(), static_cast<std::ptrdiff_t>(i))
                << kGame[i].name << " may include " << below << ", which does not stand below it";
        }
    }
    // Every game folder of the tree has its place in the order.
    for (const fs::directory_entry& entry : fs::directory_iterator(kSource)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name == "host" || name == "app") continue;
        EXPECT_TRUE(
            std::any_of(kGame.begin(), kGame.end(), [&](const GameFolder& f) { return f.name == name; }))
            << "src/" << name << " has no place in the order of the game's folders";
    }
}

TEST(LayerRules, NoIncludePointsUp) {
    size_t filesSeen = 0;
    for (const Rule& rule : rules()) {
        ASSERT_TRUE(fs::is_directory(kSource / rule.folder)) << rule.folder;
        for (const fs::path& file : sourcesUnder(rule.folder, rule.ownSubfolders)) {
            ++filesSeen;
            for (const Include& include : includesOf(file))
                for (const std::string& forbidden : rule.forbidden)
                    EXPECT_FALSE(!include.system && under(include.header, forbidden))
                        << shown(file, include) << ": src/" << rule.folder << " includes nothing from src/"
                        << forbidden;
        }
    }
    EXPECT_GT(filesSeen, 100u) << "the rules looked at the source tree";
}

TEST(LayerRules, TheHeadlessAppIncludesNoWindowOrGlHeader) {
    size_t filesSeen = 0;
    for (const fs::path& file : sourcesUnder("app")) {
        if (kAppWindowSide.count(file.stem().string())) continue;
        ++filesSeen;
        for (const Include& include : includesOf(file)) {
            for (const std::string& folder : kWindowFolders)
                EXPECT_FALSE(!include.system && under(include.header, folder))
                    << shown(file, include) << ": the headless app includes nothing from src/" << folder;
            for (const std::string& prefix : kWindowSystemHeaders)
                EXPECT_FALSE(include.system && include.header.rfind(prefix, 0) == 0)
                    << shown(file, include) << ": the headless app includes no window or GL header";
        }
    }
    EXPECT_GT(filesSeen, 20u) << "the rule looked at the app";
}

/// A file of the tree as a unit: its path under src/ without the extension, so that a .cpp and
/// its header are one.
using Unit = std::string;
using Graph = std::map<Unit, std::set<Unit>>;

/// The circles of `graph`: every set of two or more units that reach each other, each in order.
std::vector<std::vector<Unit>> circlesOf(const Graph& graph) {
    // Tarjan's strongly connected components.
    std::map<Unit, int> index, low;
    std::vector<Unit> stack;
    std::set<Unit> onStack;
    std::vector<std::vector<Unit>> out;
    int next = 0;
    std::function<void(const Unit&)> visit = [&](const Unit& unit) {
        index[unit] = low[unit] = next++;
        stack.push_back(unit);
        onStack.insert(unit);
        if (const auto edges = graph.find(unit); edges != graph.end())
            for (const Unit& to : edges->second) {
                if (!index.count(to)) {
                    visit(to);
                    low[unit] = std::min(low[unit], low[to]);
                } else if (onStack.count(to)) {
                    low[unit] = std::min(low[unit], index[to]);
                }
            }
        if (low[unit] != index[unit]) return;
        std::vector<Unit> circle;
        Unit member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            circle.push_back(member);
        } while (member != unit);
        if (circle.size() > 1) {
            std::sort(circle.begin(), circle.end());
            out.push_back(circle);
        }
    };
    for (const auto& [unit, edges] : graph)
        if (!index.count(unit)) visit(unit);
    return out;
}

/// The folders no circle of files may form in: the game's and the app.
std::vector<std::string> circleFreeFolders() {
    std::vector<std::string> out;
    for (const GameFolder& folder : kGame) out.push_back(folder.name);
    out.push_back("app");
    return out;
}

/// Which unit includes which, over every file of `folders`.
Graph includeGraph(const std::vector<std::string>& folders) {
    Graph graph;
    std::vector<fs::path> files;
    for (const std::string& folder : folders)
        for (const fs::path& file : sourcesUnder(folder)) files.push_back(file);
    for (const fs::path& file : files) {
        const Unit unit = fs::relative(file, kSource).replace_extension().generic_string();
        graph[unit];
        for (const Include& include : includesOf(file)) {
            if (include.system || !fs::exists(kSource / include.header)) continue;
            const Unit to = fs::path(include.header).replace_extension().generic_string();
            if (to != unit) graph[unit].insert(to);
        }
    }
    return graph;
}

TEST(LayerRules, NoCircleOfFiles) {
    const Graph graph = includeGraph(circleFreeFolders());
    EXPECT_GT(graph.size(), 60u) << "the graph holds the game and the app";
    for (const std::vector<Unit>& circle : circlesOf(graph)) {
        std::string members;
        for (const Unit& unit : circle) members += " " + unit;
        ADD_FAILURE() << "these files include each other round a circle:" << members;
    }
}

TEST(LayerRules, TheCheckSeesAnIncludeThatPointsUp) {
    const fs::path file = fs::temp_directory_path() / "platehouse-layer-rule.cpp";
    std::ofstream(file)
        << "#include \"host/Math.h\"\n  #  include \"stations/Equipment.h\"\n"
        << "#include <SDL2/SDL.h>\n// #include \"app/App.h\"\n#\tinclude\t\"app/run/Runner.h\"\n";
    const std::vector<Include> found = includesOf(file);
    fs::remove(file);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].line, 2);
    EXPECT_TRUE(found[2].system);
    EXPECT_EQ(found[2].header, "SDL2/SDL.h");
    EXPECT_EQ(found[3].line, 5);
    EXPECT_EQ(found[3].header, "app/run/Runner.h");
    EXPECT_TRUE(under(found[1].header, "stations"));
    EXPECT_FALSE(under("stationsX/A.h", "stations"));

    // The carry stands below the player, the characters and the guidance.
    size_t carryRules = 0;
    for (const Rule& rule : rules()) {
        if (rule.folder != "carry") continue;
        ++carryRules;
        for (const std::string above : {"player", "characters", "guidance", "stations"})
            EXPECT_NE(std::find(rule.forbidden.begin(), rule.forbidden.end(), above), rule.forbidden.end())
                << "carry may include " << above;
    }
    EXPECT_EQ(carryRules, 1u);
}

TEST(LayerRules, TheCheckSeesACircle) {
    const Graph graph = {
        {"a/A", {"a/B"}}, {"a/B", {"b/C"}}, {"b/C", {"a/A", "b/D"}}, {"b/D", {}}, {"b/E", {"a/A"}}};
    const std::vector<std::vector<Unit>> circles = circlesOf(graph);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0], (std::vector<Unit>{"a/A", "a/B", "b/C"}));
    EXPECT_TRUE(circlesOf({{"a/A", {"a/B"}}, {"a/B", {}}}).empty());
}

}  // namespace
