// New game: the game before is put aside whole, and a new one plays, whatever the disk does
// meanwhile: a kill at any moment of the put-aside, a name already taken, a full disk.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/window/WindowDriver.h"
#include "core/GlobalVariables.h"
#include "host/save/SaveStore.h"
#include "support/SaveFiles.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

/// A moment (UTC 2027-01-04 12:00:00) and the put-aside name it gives.
constexpr std::time_t kNow = 1799064000;
constexpr const char* kStamp = "20270104T120000Z";

int cashIn(const std::string& path) {
    host::Log log;
    return host::SaveStore(log, path).load("cashAmount", 0);
}

/// The saves put aside beside `save` (their journals not counted).
std::vector<std::string> putAsideBeside(const fs::path& save) {
    std::vector<std::string> out;
    for (const fs::path& file :
         host::filesStartingWith(save.parent_path(), save.filename().string() + ".before-new-game-"))
        if (!file.string().ends_with("-wal") && !file.string().ends_with("-shm"))
            out.push_back(file.string());
    return out;
}

/// A save of 6780 closed whole; with `journal`, a later save of 9100 still in its -wal, as a game
/// leaves it when the last close could not fold it in.
void writeSave(const std::string& path, bool journal) {
    {
        host::Log log;
        host::SaveStore(log, path).save("cashAmount", 6780);
    }
    if (!journal) return;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        host::Log log;
        host::SaveStore store(log, path);
        store.save("cashAmount", 9100);
        store.flush();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::exists(path + "-wal"));
}

TEST(NewGame, AKillAtAnyMomentOfThePutAsideKeepsTheOldGameWholeAndAPlayableOne) {
    for (const bool journal : {false, true}) {
        const int latest = journal ? 9100 : 6780;
        bool finished = false;
        for (int step = 1; !finished; ++step) {
            SCOPED_TRACE(std::string(journal ? "with its journal" : "closed whole") + ", killed after step " +
                         std::to_string(step));
            ASSERT_LT(step, 10);
            TempDir dir;
            const std::string save = dir.file("save.db");
            writeSave(save, journal);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int steps = 0;
                std::error_code error;
                const std::string aside = app::App::putAside(save, app::App::kKeptAsideTag, error, kNow, [&] {
                    if (++steps == step) _exit(1);
                });
                _exit(aside.empty() ? 2 : 0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2) << "the put-aside failed";
            finished = WEXITSTATUS(status) == 0;
            // Either the old game still plays at the save's name, or it is whole under its new
            // name and the next start plays a new game.
            const std::vector<std::string> aside = putAsideBeside(save);
            ASSERT_LE(aside.size(), 1u);
            {
                host::Log log;
                host::SaveStore next(log, save);
                EXPECT_EQ(next.path(), save) << "the next start plays from the file";
                EXPECT_EQ(next.load("cashAmount", 0), aside.empty() ? latest : 0);
            }
            if (!aside.empty()) {
                EXPECT_EQ(cashIn(aside[0]), latest) << "the old game, whole";
            }
        }
    }
}

TEST(NewGame, ThePutAsideNeverReplacesANameAlreadyTaken) {
    const std::string tag = std::string(".") + app::App::kKeptAsideTag + "-" + kStamp;
    const struct {
        const char* what;
        const char* taken;
        bool link;
    } cases[] = {
        {"a save put aside before", "", false},
        {"a link to the save", "", true},
        {"a journal of another", "-wal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string save = dir.file("save.db");
        writeSave(save, false);
        const std::string taken = save + tag + c.taken;
        if (c.link)
            fs::create_symlink(save, taken);
        else
            host::writeFile(taken, "another game's");
        std::error_code error;
        const std::string aside = app::App::putAside(save, app::App::kKeptAsideTag, error, kNow);
        EXPECT_EQ(aside, save + tag + "-2") << error.message();
        EXPECT_EQ(cashIn(aside), 6780);
        EXPECT_FALSE(fs::exists(save));
        if (c.link) {
            EXPECT_EQ(fs::read_symlink(taken), save);
        } else {
            EXPECT_EQ(host::readFile(taken), "another game's");
        }
    }
}

/// Empties an environment variable for a scope.
class EnvCleared {
public:
    explicit EnvCleared(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) before_ = value;
        setenv(name, "", 1);
    }
    ~EnvCleared() {
        if (before_)
            setenv(name_, before_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvCleared(const EnvCleared&) = delete;
    EnvCleared& operator=(const EnvCleared&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

/// A window that plays one frame of each game: the first sets the wallet and asks for a new game,
/// the second notes the wallet it starts with.
class NewGameWindow : public app::WindowDriver {
public:
    int open(host::Host&, const app::Options&, std::ostream&) override { return 0; }
    int run(host::Host& host, app::Runner& runner, const app::Options&, std::ostream&) override {
        host.tick(1.0 / 60);
        if (++games == 1)
            GlobalVariables::instance->cashAmount = 777;
        else
            newGameCash = GlobalVariables::instance->cashAmount;
        newGame_ = games == 1;
        runner.finish(false);
        return 0;
    }
    bool newGameRequested() const override { return newGame_; }

    int games = 0;
    int newGameCash = -1;

private:
    bool newGame_ = false;
};

TEST(NewGame, OnAFullDiskTheOldGameIsKeptAsLastSavedAndANewOnePlays) {
    TempDir dir;
    const std::string save = dir.file("save.db");
    writeSave(save, false);
    NewGameWindow window;
    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    {
        // No log file for this window's game: the folders where it would go are not given.
        const EnvCleared state("XDG_STATE_HOME");
        const EnvCleared home("HOME");
        const SmallDisk full(dir.path(), 0);
        const std::vector<std::string> args = {"platehouse", "--save", save, "--scene",
                                               std::string(PLATEHOUSE_TEST_DATA) + "/app_saved_gym.json"};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        status = app::App::main(static_cast<int>(argv.size()), argv.data(), out, err, &window);
    }
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(window.games, 2);
    EXPECT_EQ(window.newGameCash, 0);
    EXPECT_NE(err.str().find("the game could not be saved to " + save), std::string::npos) << err.str();
    const std::vector<std::string> aside = putAsideBeside(save);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(cashIn(aside[0]), 6780) << "as it was last saved";
}

}  // namespace
