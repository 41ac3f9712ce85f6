#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/Settings.h"
#include "support/TempDir.h"

TEST(Settings, PauseTogglesComeBackAtTheNextStart) {
    TempDir dir;
    const std::string path = app::Settings::pathBeside(dir.file("save.db"));
    EXPECT_EQ(path, dir.file("settings.json"));
    std::string problem;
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
    for (const char* text :
         {"{not json", "[1, 2]", "{\"sound\": 3}", "{\"sound\": false, \"sound\": false}"}) {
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
        EXPECT_EQ(problem.rfind(path + ": is ", 0), 0u) << problem;
        EXPECT_NE(problem.find("sound and haptics stay on"), std::string::npos) << problem;
    }
}
