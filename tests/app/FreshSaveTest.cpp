// --fresh: a private folder per run, and the folders of killed runs cleared by the next one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "app/run/FreshSave.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at an empty temp folder, plants three folders there, then holds two fresh saves at
// once to see which folders get cleared and which stay.
TEST(FreshSave, ClearsTheFoldersOfRunsThatEndedWithoutClearingTheirs) {
    TempDir temp;
    const char* previous = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string restore = previous ? previous : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    const auto old = fs::file_time_type::clock::now() - 2 * app::FreshSave::kStaleAfter;
    auto folder = [&](const std::string& name, bool stale) {
        const fs::path p = temp.path() / name;
        fs::create_directories(p);
        std::ofstream(p / app::FreshSave::kFileName) << "save";
        // Comes after the write, since creating a file inside the folder would renew the folder's
        // own time.
        if (stale) fs::last_write_time(p, old);
        return p;
    };
    const fs::path killed = folder("platehouse-fresh-killed", true);
    const fs::path starting = folder("platehouse-fresh-starting", false);  // too young to judge
    const fs::path unrelated = folder("platehouse-other", true);
    {
        app::FreshSave running;  // a run still going holds its folder, however old
        fs::last_write_time(running.folder(), old);
        std::ofstream(running.path()) << "save";
        app::FreshSave next;
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_TRUE(fs::exists(starting));
        EXPECT_TRUE(fs::exists(unrelated));
        EXPECT_TRUE(fs::exists(running.path()));
        EXPECT_EQ(next.folder().parent_path(), temp.path());
        EXPECT_FALSE(fs::exists(next.path())) << "the save file is the store's to create";
        EXPECT_TRUE(fs::exists(next.folder()));
    }
    // The pointer serves only as a flag here: `restore` is empty both when TMPDIR was unset and
    // when it was set to nothing.
    if (previous)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Of five folders, three planted and two made by the runs, only `starting` and `unrelated`
    // remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2)
        << "each run removes its own folder";
}

}  // namespace
