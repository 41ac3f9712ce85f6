/*
 * Covers the JSON file that holds the sound and haptics toggles: loading it, saving it and moving
 * it once from an older place. Each test works in its own TempDir, so the path decides what it
 * finds there. load hands back settings with both toggles on when the file gives nothing usable,
 * and tells why through the string passed to it. save returns whether it worked and fills the same
 * kind of string, so the tests look at values and text together.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/window/Settings.h"
#include "support/TempDir.h"

TEST(Settings, PauseTogglesComeBackAtTheNextStart) {
    TempDir dir;
    const std::string path = app::Settings::pathBeside(dir.file("save.db"));
    EXPECT_EQ(path, dir.file("settings.json"));
    std::string problem;
    // Nothing has been written yet, so this is a first start: a missing file gives the defaults
    // and counts as no problem, unlike a file that is there but unreadable.
    const app::Settings fresh = app::Settings::load(path, problem);
    EXPECT_TRUE(fresh.sound && fresh.haptics && problem.empty());
    app::Settings off;
    off.sound = false;
    ASSERT_TRUE(off.save(path, problem)) << problem;
    const app::Settings back = app::Settings::load(path, problem);
    EXPECT_FALSE(back.sound);
    EXPECT_TRUE(back.haptics);
}

TEST(Settings, ABrokenFileKeepsTheDefaultsAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    // Text that does not parse, an array instead of an object, a number where a bool belongs, and
    // a key given twice. In the last one both values are valid and equal, yet sound stays on: a
    // repeated key spoils the file.
    for (const char* text :
         {"{not json", "[1, 2]", "{\"sound\": 3}", "{\"sound\": false, \"sound\": false}"}) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // load opens the path.
        std::ofstream(path, std::ios::trunc) << text;
        std::string problem;
        const app::Settings s = app::Settings::load(path, problem);
        EXPECT_TRUE(s.sound && s.haptics) << text;
        EXPECT_NE(problem.find(path), std::string::npos) << text << ": " << problem;
    }
}

TEST(Settings, ASettingsPathThatIsNoFileKeepsTheDefaultsWithOneWarning) {
    TempDir dir;
    const std::string folder = dir.file("settings.json");
    std::filesystem::create_directories(folder);
    const std::string fifo = dir.file("fifo.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder, fifo}) {
        std::string problem;
        const app::Settings s = app::Settings::load(path, problem);  // returns: nothing waits on a FIFO
        EXPECT_TRUE(s.sound && s.haptics) << path;
        // rfind with start 0 can match only at index 0, which makes this a check that the warning
        // begins with the path.
        EXPECT_EQ(problem.rfind(path + ": is ", 0), 0u) << problem;
        EXPECT_NE(problem.find("sound and haptics stay on"), std::string::npos) << problem;
    }
}

TEST(Settings, AFileWhereOlderGamesKeptItMovesOnceAndNeverOverANewerOne) {
    TempDir dir;
    const std::string old = dir.file("settings.json");
    // Nothing here creates config/platehouse, so the move has to make the missing folders itself.
    const std::string moved = (dir.path() / "config/platehouse/settings.json").string();
    auto write = [](const std::string& path, const char* text) {
        std::ofstream(path, std::ios::trunc) << text;
    };
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    write(old, R"({"sound": false})");
    std::string note;
    app::Settings::moveOnce(old, moved, note);
    EXPECT_EQ(read(moved), R"({"sound": false})");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_NE(note.find(moved), std::string::npos) << note;

    // Once there, the file in the new place is the player's: an old one left behind stays put.
    write(old, R"({"haptics": false})");
    // The first move left its text in note; emptied here, the string shows whether the second call
    // says anything.
    note.clear();
    app::Settings::moveOnce(old, moved, note);
    EXPECT_EQ(read(moved), R"({"sound": false})");
    EXPECT_TRUE(std::filesystem::exists(old));
    EXPECT_EQ(note, "");
}

TEST(Settings, SavingNeverWritesThroughALinkOrIntoAFileNotTheGamesOwn) {
    TempDir dir;
    const std::string save = dir.file("save.db");
    std::ofstream(save) << "the player's save";
    const std::string path = dir.file("settings.json");
    // A link where a fixed temporary name would be, and the settings file itself a link to the save.
    std::filesystem::create_symlink(save, path + ".tmp");
    // Both links lead to save.db, so a write that followed either one would change the text read
    // back below.
    std::filesystem::create_symlink(save, path);
    app::Settings off;
    off.sound = false;
    std::string problem;
    ASSERT_TRUE(off.save(path, problem)) << problem;
    std::ifstream in(save);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's save");
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << "the link is replaced by the game's own file";
    EXPECT_FALSE(app::Settings::load(path, problem).sound);
    // The three entries are save.db, settings.json and the planted settings.json.tmp link; a
    // leftover temporary file would make four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3)
        << "no temporary file left";

    // A pipe nobody reads: refused at once, not waited on.
    const std::string fifo = dir.file("fifo.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(off.save(fifo, problem));
    EXPECT_NE(problem.find(fifo), std::string::npos) << problem;
}
