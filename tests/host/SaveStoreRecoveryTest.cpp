// A damaged save keeps every value that can still be read: from the file by SQLite, from a copy
// with its header repaired, from its pages read directly, or from the last good copy beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/save/SaveStore.h"
#include "support/SaveFiles.h"
#include "support/TempDir.h"

namespace host {
namespace {

/// The page size of every save the game writes (SQLite's default).
constexpr size_t kPage = 4096;

/// A save as the game writes it: twenty slots of every type, in one batch.
void writeGameSave(const fs::path& path) {
    Log log;
    SaveStore store(log, path.string());
    // The batch is declared after the store, so it is destroyed first: its commit is handed over
    // while the store is still open, and the store's own close then finishes the file.
    SaveBatch batch(store);
    store.save("cashAmount", 6780);
    // The number of values matters: 1 cash amount, 12 levels, 3 flags and 4 lists are the 20 that
    // the salvage messages below are checked against.
    for (int i = 0; i < 12; ++i) store.save("level" + std::to_string(i), i + 1);
    store.save("cashier", true);
    store.save("firstFill", false);
    store.save("progress1", true);
    store.save("equipmentUnlocks", std::vector<bool>{true, false, true});
    store.save("equipmentSpent", std::vector<int>{250, 0, 120});
    store.save("areaUnlockersSpent", std::vector<int>{40});
    store.save("vendingMachinesSpent", std::vector<int>{300, 5});
}

/// Whether `store` holds every value writeGameSave wrote; the first one missing otherwise.
std::string missingFrom(SaveStore& store) {
    // The fallbacks here differ from the saved values, so a lost key cannot pass for a kept one:
    // the levels are 1 to 12 against a fallback of 0, and "firstFill", saved false, is loaded with
    // true.
    if (store.load("cashAmount", 0) != 6780) return "cashAmount";
    for (int i = 0; i < 12; ++i)
        if (store.load("level" + std::to_string(i), 0) != i + 1) return "level" + std::to_string(i);
    if (!store.load("cashier", false) || store.load("firstFill", true) || !store.load("progress1", false))
        return "a flag";
    if (store.load("equipmentUnlocks", std::vector<bool>{}) != std::vector<bool>{true, false, true})
        return "equipmentUnlocks";
    if (store.load("equipmentSpent", std::vector<int>{}) != std::vector<int>{250, 0, 120})
        return "equipmentSpent";
    if (store.load("areaUnlockersSpent", std::vector<int>{}) != std::vector<int>{40})
        return "areaUnlockersSpent";
    if (store.load("vendingMachinesSpent", std::vector<int>{}) != std::vector<int>{300, 5})
        return "vendingMachinesSpent";
    return "";
}

/// Turns every hook of the save store off again at the end of a test.
struct HooksOff {
    // The hooks are static, so a setting would leak into the tests run after this one in the same
    // process. A destructor also covers a test that leaves early through a failed ASSERT.
    ~HooksOff() {
        SaveStore::hooks().clockAheadSeconds = 0;
        SaveStore::hooks().failSalvageRename = false;
    }
};

std::string allLines(const Log& log) {
    std::string text;
    for (const LogLine& line : log.lines()) text += line.text + "\n";
    return text;
}

// Writes an intact save before each test and keeps its bytes, so that a test can damage a copy in
// memory, write it out and open a store on it.
class SaveStoreRecovery : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty()) << "mkdtemp failed";
        writeGameSave(path);
        // Only the file itself is under test: no copy to fall back on.
        fs::remove(path.string() + ".last-good");
        bytes = readFile(path);
        ASSERT_GE(bytes.size(), 3 * kPage);
    }
    /// Opens the store on `damaged` in a folder of its own; every value must come through.
    void expectEveryValue(const std::string& what, const std::string& damaged) {
        SCOPED_TRACE(what);
        TempDir here;
        const fs::path file = here.path() / "save.db";
        writeFile(file, damaged);
        {
            // This store must be gone before the file is opened again below: it holds the file's
            // lock while it lives, and a second store would be refused.
            Log log;
            SaveStore store(log, file.string());
            EXPECT_EQ(missingFrom(store), "") << allLines(log);
            EXPECT_EQ(store.path(), file.string());
            // Saving the value it already has shows that the recovered store takes writes, while
            // missingFrom can still expect 6780 after the reopen.
            store.save("cashAmount", 6780);
        }
        Log again;
        SaveStore reopened(again, file.string());
        EXPECT_EQ(missingFrom(reopened), "");
        EXPECT_TRUE(again.lines().empty()) << allLines(again);
    }
    TempDir dir;
    fs::path path = dir.path() / "save.db";
    std::string bytes;
};

TEST_F(SaveStoreRecovery, EverySingleByteOfTheHeaderDamagedKeepsEveryValue) {
    // The SQLite header is the first 100 bytes of the file. XOR with a non-zero constant changes
    // any byte it meets, so no round tests an undamaged file: the write format byte 18, which is 2
    // in WAL mode, becomes 0xa7.
    for (size_t offset = 0; offset < 100; ++offset) {
        std::string damaged = bytes;
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0xa5);
        expectEveryValue("header byte " + std::to_string(offset), damaged);
    }
    std::string writeFormat = bytes;
    // A write format above 2 makes SQLite open the file for reading only, so the rows are readable
    // but the store could not save into it.
    writeFormat[18] = static_cast<char>(253);
    expectEveryValue("write format 253", writeFormat);
}

TEST_F(SaveStoreRecovery, DamagedSchemaOrACutLastPageKeepsEveryValue) {
    // The save's pages: 1 the header and schema, 2 the slots table, 3 the index of its keys.
    std::string schema = bytes;
    // Bytes 100 to 4095 are overwritten: the header stays as it was, but the schema that says
    // where the slots table starts is gone.
    schema.replace(100, kPage - 100, randomBytes(kPage - 100, 7));
    // 8292 bytes keep pages 1 and 2 whole and 100 bytes of the index page. The rows themselves are
    // on page 2.
    std::string cut = bytes.substr(0, 2 * kPage + 100);
    std::string both = schema.substr(0, 2 * kPage + 10);
    const struct {
        const char* what;
        const std::string& damaged;
    } cases[] = {{"schema page scribbled over", schema}, {"cut inside the index page", cut}, {"both", both}};
    for (const auto& c : cases) expectEveryValue(c.what, c.damaged);
}

TEST_F(SaveStoreRecovery, ValuesTheFileLostComeFromTheLastGoodCopyAndTheLogSaysFromWhere) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 6780);  // the first save of a session renews the copy
    }
    const std::string good = path.string() + ".last-good";
    ASSERT_EQ(sqlOn(good, "SELECT value FROM slots WHERE key = 'equipmentSpent'"), "[250,0,120]");
    // The slots table's page is gone.
    std::string damaged = readFile(path);
    // Page 2 starts at byte 4096 and is replaced whole. The index on page 3 holds the keys but not
    // their values, so the file itself has no values left to give back.
    damaged.replace(kPage, kPage, randomBytes(kPage, 8));
    writeFile(path, damaged);

    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(missingFrom(store), "") << allLines(log);
    ASSERT_EQ(log.lines().size(), 1u) << allLines(log);
    EXPECT_NE(log.lines()[0].text.find("from the last good copy \"" + good + "\""), std::string::npos)
        << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find("moved it aside to"), std::string::npos) << log.lines()[0].text;
}

TEST_F(SaveStoreRecovery, LogSaysHowTheValuesWereRead) {
    std::string header = bytes;
    // The two cases lead to different readers. With one header byte wrong, a repaired copy opens
    // in SQLite; with the schema page filled with 0xff there is no way to find the table by name,
    // and the pages are read directly.
    header[18] = static_cast<char>(253);
    std::string schema = bytes;
    schema.replace(100, kPage - 100, std::string(kPage - 100, '\xff'));
    const struct {
        const char* what;
        const std::string& damaged;
        const char* said;
    } cases[] = {
        {"write format 253", header, "salvaged 20 readable values (read by SQLite with the header repaired)"},
        {"schema page", schema, "salvaged 20 readable values (read directly from its pages)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.damaged);
        Log log;
        SaveStore store(log, path.string());
        ASSERT_EQ(log.lines().size(), 1u) << allLines(log);
        EXPECT_NE(log.lines()[0].text.find(c.said), std::string::npos) << log.lines()[0].text;
    }
}

TEST_F(SaveStoreRecovery, SlotsKeptWhereTheGameDoesNotLookAreSalvaged) {
    const struct {
        const char* what;
        const char* then;
    } cases[] = {
        {"no slots table, the rows in another", ""},
        {"a view named slots over them", "; CREATE VIEW slots AS SELECT * FROM saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        const fs::path file = here.path() / "save.db";
        // The table has the three columns of slots but another name. In the second case the name
        // slots does exist, as a view, which can be read but not saved into.
        sqlOn(file,
              std::string("CREATE TABLE saved(key TEXT, type TEXT, value TEXT); INSERT INTO saved VALUES"
                          "('cashAmount', 'int', '4321'), ('equipmentSpent', 'list of int', '[5,0]')") +
                  c.then);
        Log log;
        SaveStore store(log, file.string());
        EXPECT_EQ(store.load("cashAmount", 0), 4321);
        EXPECT_EQ(store.load("equipmentSpent", std::vector<int>{}), (std::vector<int>{5, 0}));
        ASSERT_EQ(log.lines().size(), 1u) << allLines(log);
        EXPECT_NE(log.lines()[0].text.find("salvaged 2 readable values"), std::string::npos)
            << log.lines()[0].text;
    }
}

TEST_F(SaveStoreRecovery, KillDuringSalvageLosesNothing) {
    // The key index lost its last byte: SQLite still reads the rows, and the store salvages them.
    const std::string damaged = bytes.substr(0, bytes.size() - 1);
    // The kill comes 0 to 14.5 ms after the fork (500 µs times 0 to 29), so over the rounds it can
    // fall before, during or after the child's salvage.
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        writeFile(path, damaged);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log log;
            SaveStore store(log, path.string());
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 * step));
        kill(child, SIGKILL);
        // Reaping the child makes sure it is dead and its lock released before the parent opens
        // the same file. Until then it stays a zombie, so the kill above cannot hit a reused
        // process id.
        waitpid(child, nullptr, 0);
        Log log;
        SaveStore store(log, path.string());
        ASSERT_EQ(missingFrom(store), "") << allLines(log);
    }
}

TEST_F(SaveStoreRecovery, DamagedJournalFramesAreSaidInTheLog) {
    fs::remove(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Two saves in the journal, and no close to fold them into the file.
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 100);
        // The flush between the saves gets the first written before the second is handed over;
        // without it the two could be merged into one, and no earlier value would be left to fall
        // back to.
        store.flush();
        store.save("cashAmount", 200);
        store.flush();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string wal = path.string() + "-wal";
    std::string journal = readFile(wal);
    // A journal in WAL format has a 32-byte header, then frames of a 24-byte header and one page.
    // Two frames take 32 + 2 * 4120 = 8272 bytes.
    ASSERT_GT(journal.size(), 32u + 2 * (24 + kPage));
    journal[journal.size() - 100] ^= 0x40;  // inside the page of the last frame
    writeFile(wal, journal);

    Log log;
    SaveStore store(log, path.string());
    // SQLite replays the journal up to the last commit whose checksums hold. The flipped bit
    // breaks the frame of the second save, so the first one's 100 stands.
    EXPECT_EQ(store.load("cashAmount", 0), 100);
    ASSERT_EQ(log.lines().size(), 1u) << allLines(log);
    EXPECT_NE(log.lines()[0].text.find("\"" + wal + "\" holds 1 damaged page"), std::string::npos)
        << log.lines()[0].text;
}

/// Saves `cash` and leaves it in the journal beside the file, as a game killed before its close.
void leaveInTheJournal(const fs::path& path, int cash) {
    // Runs in a child because a store destroyed in this process would fold its journal into the
    // file; _exit leaves both as they are. A failed ASSERT here returns from this helper and not
    // from the test that called it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", cash);
        store.flush();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    ASSERT_GT(fs::file_size(path.string() + "-wal"), 32u);
}

TEST_F(SaveStoreRecovery, ADamagedHeaderWithLaterSavesInTheJournalKeepsTheLaterValues) {
    leaveInTheJournal(path, 9100);
    std::string damaged = readFile(path);
    damaged[18] = static_cast<char>(253);
    writeFile(path, damaged);
    Log log;
    SaveStore store(log, path.string());
    // The file was closed with 6780 and 9100 went into the journal, so loading 9100 shows that the
    // journal was read along with the repaired header.
    EXPECT_EQ(store.load("cashAmount", 0), 9100) << allLines(log);
    store.save("cashAmount", 6780);
    EXPECT_EQ(missingFrom(store), "") << "and every other value";
}

TEST_F(SaveStoreRecovery, ASecondStoreOnTheSameFileByAnyNameIsRefused) {
    const fs::path symlink = dir.path() / "symlink.db";
    const fs::path hardLink = dir.path() / "hardlink.db";
    // A symlink is another path to the file and a hard link another directory entry for it, so a
    // lock that went by the name would let these through.
    fs::create_symlink(path, symlink);
    fs::create_hard_link(path, hardLink);
    Log log;
    SaveStore first(log, path.string());
    for (const fs::path& name : {path, symlink, hardLink}) {
        SCOPED_TRACE(name);
        Log second;
        SaveStore refused(second, name.string());
        EXPECT_EQ(refused.refusal(),
                  name.string() + ": this save is in use by another running game; quit that one first");
        EXPECT_EQ(refused.path(), "");
        refused.save("cashAmount", 1);
        refused.flush();
    }
    EXPECT_EQ(first.load("cashAmount", 0), 6780);
}

// However the store came by the file (through a link, or by salvaging a damaged one into a new
// file under the save's name), a second game is refused by every name of it.
TEST_F(SaveStoreRecovery, TheStoreHoldsTheLockHoweverItCameByTheFile) {
    const fs::path symlink = dir.path() / "symlink.db";
    fs::create_symlink(path, symlink);
    std::string cut = bytes.substr(0, bytes.size() - 1);
    const struct {
        const char* what;
        const fs::path& openedBy;
        const std::string& file;
    } cases[] = {{"opened through a symlink", symlink, bytes}, {"salvaged a damaged file", path, cut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.file);
        Log log;
        SaveStore first(log, c.openedBy.string());
        // path() gives the name as it was passed, not the link's target. If it were empty the
        // store would hold no file, and the refusals below would mean nothing.
        ASSERT_EQ(first.path(), c.openedBy.string()) << allLines(log);
        for (const fs::path& name : {path, symlink}) {
            Log second;
            EXPECT_NE(SaveStore(second, name.string()).refusal(), "") << name;
        }
    }
}

TEST_F(SaveStoreRecovery, TheLastGoodCopyIsRenewedAtMostOnceAMinute) {
    HooksOff off;
    const std::string good = path.string() + ".last-good";
    Log log;
    SaveStore store(log, path.string());
    const struct {
        // Seconds to put the store's clock forward. The copy made at 0 still stands at 30 and 59
        // and is replaced at 60; the next minute counts from there, so 61 keeps cash 4 and 121
        // copies cash 6.
        std::int64_t ahead;
        int cash;
        const char* copied;
    } saves[] = {{0, 1, "1"}, {30, 2, "1"}, {59, 3, "1"}, {60, 4, "4"}, {61, 5, "4"}, {121, 6, "6"}};
    for (const auto& s : saves) {
        SCOPED_TRACE(s.ahead);
        SaveStore::hooks().clockAheadSeconds = s.ahead;
        store.save("cashAmount", s.cash);
        store.flush();
        EXPECT_EQ(sqlOn(good, "SELECT value FROM slots WHERE key = 'cashAmount'"), s.copied);
    }
}

TEST_F(SaveStoreRecovery, ASaveForThisRunOnlyIsWrittenAlikeButKeepsNoLastGoodCopy) {
    TempDir here;
    const fs::path file = here.path() / "save.db";
    {
        Log log;
        SaveStore store(log, file.string(), SaveStore::Keeping::ThisRunOnly);
        store.save("cashAmount", 7);
        store.flush();
        EXPECT_EQ(sqlOn(file.string(), "SELECT value FROM slots WHERE key = 'cashAmount'"), "7");
        EXPECT_TRUE(log.lines().empty()) << allLines(log);
    }
    // Looked for after the close, so a copy made on the way out would be caught as well.
    EXPECT_FALSE(fs::exists(file.string() + ".last-good"));
    Log again;
    SaveStore reopened(again, file.string());
    EXPECT_EQ(reopened.load("cashAmount", 0), 7);
}

TEST_F(SaveStoreRecovery, ASalvageThatCannotTakeTheSavesNameLeavesTheDamagedFileThere) {
    HooksOff off;
    // A journal beside the file: saves not yet folded into it.
    leaveInTheJournal(path, 9100);
    const std::string wal = path.string() + "-wal";
    const std::string journal = readFile(wal);
    std::string damaged = readFile(path);
    damaged[18] = static_cast<char>(253);
    writeFile(path, damaged);
    // Has to be set before the store is made, since the salvage runs in its constructor.
    SaveStore::hooks().failSalvageRename = true;
    {
        Log log;
        SaveStore store(log, path.string());
        // The store falls back to memory with the salvaged values in it, the 9100 from the journal
        // included, and reports one error.
        EXPECT_EQ(store.path(), "") << "plays in memory";
        EXPECT_EQ(store.load("cashAmount", 0), 9100) << allLines(log);
        ASSERT_EQ(linesAt(log, LogLevel::Error).size(), 1u) << allLines(log);
    }
    EXPECT_EQ(readFile(path), damaged);
    EXPECT_EQ(readFile(wal), journal);
    EXPECT_TRUE(filesStartingWith(dir.path(), "save.db.corrupt").empty()) << "no second name left";
    EXPECT_TRUE(filesStartingWith(dir.path(), "save.db.salvage").empty());
    // The next start salvages the same file, and now takes its place.
    SaveStore::hooks().failSalvageRename = false;
    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(store.path(), path.string());
    EXPECT_EQ(store.load("cashAmount", 0), 9100) << allLines(log);
    EXPECT_FALSE(filesStartingWith(dir.path(), "save.db.corrupt").empty());
}

}  // namespace
}  // namespace host
