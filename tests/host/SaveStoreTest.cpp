/*
 * Exercises the save store first in memory, where an empty path gives a store without a file, and
 * then on a save file in a temporary folder. The disk tests prepare or inspect that file from
 * outside, through SQLite or as raw bytes. Saves go to a background writer, so tests call flush,
 * or load a value, before they look at the file or the log. A store holds its file's lock while it
 * lives, so one is closed before another opens the same path. Kills, size limits and changes of
 * user happen in forked children, which report through a pipe or exit code.
 */
#include <gtest/gtest.h>

#include "host/save/SaveStore.h"
// The store's file format is part of its contract (WAL journal, the slots table), so a few tests
// look at the file, or prepare one, through SQLite directly.
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/SaveFiles.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// --- Values in and out (an in-memory store behaves as a file store) ---

TEST(SaveStore, IntsRoundTrip) {
    Log log;
    SaveStore store(log, "");
    for (int value : {0, 1, -1, 42, 1000000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        store.save("cashAmount", value);
        // The fallback 7 is not among the values, so getting the value back cannot be mistaken for
        // getting the fallback.
        EXPECT_EQ(store.load("cashAmount", 7), value);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(SaveStore, WholeNumbersWiderThanAnIntRoundTripAsInts) {
    Log log;
    SaveStore store(log, "");
    // Unix seconds after 2038, and the ends of 64 bits.
    for (int64_t value : {int64_t{0}, int64_t{4102444800}, INT64_MAX, INT64_MIN}) {
        SCOPED_TRACE(value);
        store.save("lastPlayed", value);
        EXPECT_EQ(store.load("lastPlayed", int64_t{7}), value);
    }
    // An int saved loads wide, and a wide one narrow, as the nearest int.
    store.save("lastPlayed", 1800000000);
    EXPECT_EQ(store.load("lastPlayed", int64_t{0}), 1800000000);
    store.save("lastPlayed", int64_t{4102444800});
    // 4102444800 is above the largest int, 2147483647, so the narrow load stops there and gives
    // the one warning counted below. 1800000000 fits in both widths, and its load is silent.
    EXPECT_EQ(store.load("lastPlayed", 0), INT_MAX);
    EXPECT_EQ(linesAt(log, LogLevel::Warning).size(), 1u);
}

TEST(SaveStore, BoolsRoundTrip) {
    Log log;
    SaveStore store(log, "");
    for (bool value : {true, false}) {
        store.save("cashier", value);
        EXPECT_EQ(store.load("cashier", !value), value);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(SaveStore, BoolListsRoundTrip) {
    Log log;
    SaveStore store(log, "");
    const std::vector<std::vector<bool>> cases = {
        {}, {true}, {false}, {true, false, false, true, true}, std::vector<bool>(200, true)};
    for (const auto& value : cases) {
        SCOPED_TRACE(value.size());
        store.save("equipmentUnlocks", value);
        // The fallback is unlike all five cases, so the empty list has to come back as a saved
        // value and not as a missing key.
        EXPECT_EQ(store.load("equipmentUnlocks", std::vector<bool>{false, true}), value);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(SaveStore, IntListsRoundTrip) {
    Log log;
    SaveStore store(log, "");
    const std::vector<std::vector<int>> cases = {{}, {0}, {3, 0, 12}, {-5, 250, 0, 99}, {INT_MIN, INT_MAX}};
    for (const auto& value : cases) {
        SCOPED_TRACE(value.size());
        store.save("equipmentSpent", value);
        EXPECT_EQ(store.load("equipmentSpent", std::vector<int>{9, 9}), value);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(SaveStore, MissingKeyGivesTheFallback) {
    Log log;
    SaveStore store(log, "");
    EXPECT_FALSE(store.has("area"));
    // The type of the fallback picks the overload, so these four loads ask for an int, a bool and
    // the two lists under one missing key.
    EXPECT_EQ(store.load("area", 3), 3);
    EXPECT_EQ(store.load("area", true), true);
    EXPECT_EQ(store.load("area", std::vector<bool>{true, false}), (std::vector<bool>{true, false}));
    EXPECT_EQ(store.load("area", std::vector<int>{4, 5}), (std::vector<int>{4, 5}));
    EXPECT_TRUE(log.lines().empty()) << "a missing key is a first run, not a problem";
}

TEST(SaveStore, ValueOfAnotherTypeGivesTheFallbackAndOneWarning) {
    // Each stored type read back as each of the other three.
    struct Type {
        // Used in the trace and as the store's own wording: the warning is expected to read, for
        // example, "holds an int, not a bool;".
        std::string phrase;
        std::function<void(SaveStore&)> save;
        // Loads the slot as this type and tells whether the fallback came back. The fallbacks are
        // values that a loose conversion would not give: a stored 5 taken for a bool would be
        // true, not false, and a stored true taken for an int would be 1, not -1.
        std::function<bool(SaveStore&)> loadGivesFallback;
    };
    const std::vector<Type> types = {
        {"an int", [](SaveStore& s) { s.save("slot", 5); },
         [](SaveStore& s) { return s.load("slot", -1) == -1; }},
        {"a bool", [](SaveStore& s) { s.save("slot", true); },
         [](SaveStore& s) { return s.load("slot", false) == false; }},
        {"a list of bool", [](SaveStore& s) { s.save("slot", std::vector<bool>{true}); },
         [](SaveStore& s) {
             return s.load("slot", std::vector<bool>{false, false}) == std::vector<bool>{false, false};
         }},
        {"a list of int",
         [](SaveStore& s) {
             s.save("slot", std::vector<int>{1, 2});
         },
         [](SaveStore& s) { return s.load("slot", std::vector<int>{7}) == std::vector<int>{7}; }},
    };
    for (const Type& stored : types) {
        for (const Type& wanted : types) {
            // Compared by address, as both loops walk the same vector. Of 16 pairs the 4 of a type
            // with itself drop out, which leaves 12.
            if (&stored == &wanted) continue;
            SCOPED_TRACE("stored " + stored.phrase + ", loaded as " + wanted.phrase);
            Log log;
            SaveStore store(log, "");
            stored.save(store);
            EXPECT_TRUE(wanted.loadGivesFallback(store));
            auto warnings = linesAt(log, LogLevel::Warning);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(log.lines().size(), 1u);
            EXPECT_NE(warnings[0].text.find("\"slot\""), std::string::npos) << warnings[0].text;
            EXPECT_NE(warnings[0].text.find("holds " + stored.phrase + ", not " + wanted.phrase + ";"),
                      std::string::npos)
                << warnings[0].text;
        }
    }
}

TEST(SaveStore, SavingAnotherTypeReplacesTheValue) {
    Log log;
    SaveStore store(log, "");
    store.save("trainer", 2);
    store.save("trainer", std::vector<int>{1, 1});
    EXPECT_EQ(store.load("trainer", std::vector<int>{}), (std::vector<int>{1, 1}));
    // The old int 2 is gone along with its type: asked for an int, the store sees a list, gives
    // the fallback and logs the only warning.
    EXPECT_EQ(store.load("trainer", 0), 0);
    EXPECT_EQ(linesAt(log, LogLevel::Warning).size(), 1u);
}

TEST(SaveStore, KeysAreDataNotSql) {
    Log log;
    SaveStore store(log, "");
    const std::vector<std::string> keys = {"", "it's", "a\"b", "x'); DROP TABLE slots; --", "ключ", "?1"};
    // Values 10 to 15, one for each key, so two keys that ran together would show as a wrong
    // number.
    for (size_t i = 0; i < keys.size(); ++i) store.save(keys[i], static_cast<int>(i) + 10);
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(store.load(keys[i], -1), static_cast<int>(i) + 10);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(SaveStore, CommitWithoutBeginWarnsAndCarriesOn) {
    Log log;
    SaveStore store(log, "");
    store.commitBatch();
    EXPECT_EQ(linesAt(log, LogLevel::Warning).size(), 1u);
    store.save("area", 2);
    EXPECT_EQ(store.load("area", 0), 2);
}

TEST(SaveStore, EmptyPathKeepsTheStoreInMemory) {
    Log log;
    SaveStore store(log, "");
    EXPECT_EQ(store.path(), "");
    store.save("area", 1);
    EXPECT_TRUE(store.has("area"));
}

// --- The store on disk ---

class SaveStoreFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()) << "mkdtemp failed"; }
    TempDir dir;
    // Nothing exists here until a test puts it there or a store creates it. Built from `dir`, so
    // it must stay declared after it.
    fs::path path = dir.path() / "save.db";
};

TEST_F(SaveStoreFile, ValuesSurviveClosingAndReopening) {
    {
        // The block closes the store, which finishes the writes and frees the lock before the
        // second store opens the file.
        Log log;
        SaveStore store(log, path.string());
        EXPECT_EQ(store.path(), path.string());
        store.save("cashAmount", 1250);
        store.save("cashier", true);
        store.save("equipmentUnlocks", std::vector<bool>{true, false, true});
        store.save("equipmentSpent", std::vector<int>{0, 40, 250});
        store.save("areaUnlockersSpent", std::vector<int>{});
    }
    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(store.load("cashAmount", 0), 1250);
    EXPECT_EQ(store.load("cashier", false), true);
    EXPECT_EQ(store.load("equipmentUnlocks", std::vector<bool>{}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(store.load("equipmentSpent", std::vector<int>{}), (std::vector<int>{0, 40, 250}));
    // With {5} as the fallback, an empty list in return can come only from the file.
    EXPECT_EQ(store.load("areaUnlockersSpent", std::vector<int>{5}), std::vector<int>{});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveStoreFile, MissingFoldersAreCreated) {
    fs::path deep = dir.path() / "share" / "platehouse" / "save.db";
    {
        Log log;
        SaveStore store(log, deep.string());
        store.save("area", 4);
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_TRUE(fs::exists(deep));
    Log log;
    SaveStore store(log, deep.string());
    EXPECT_EQ(store.load("area", 0), 4);
}

TEST_F(SaveStoreFile, FileUsesWalJournalAndTheDocumentedLayout) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("equipmentSpent", std::vector<int>{3, 0, 12});
        store.save("firstFill", false);
    }
    // WAL mode is recorded in the database file, so this separate connection reports it after the
    // store has closed.
    EXPECT_EQ(sqlOn(path, "PRAGMA journal_mode"), "wal");
    // Pins the stored text: the type's name in one column and the value in the other, lists in
    // brackets with commas and no spaces.
    EXPECT_EQ(sqlOn(path, "SELECT type || '=' || value FROM slots WHERE key = 'equipmentSpent'"),
              "list of int=[3,0,12]");
    EXPECT_EQ(sqlOn(path, "SELECT type || '=' || value FROM slots WHERE key = 'firstFill'"), "bool=false");
}

TEST_F(SaveStoreFile, BatchIsSeenByOthersOnlyWhenCommitted) {
    Log log;
    SaveStore writer(log, path.string());
    auto stored = [&](const char* key) {
        return sqlOn(path, std::string("SELECT value FROM slots WHERE key = '") + key + "'");
    };
    {
        SaveBatch batch(writer);
        writer.save("cashAmount", 10);
        {
            // Its end comes before the outer batch's. If it committed by itself, the two checks
            // after the flush would find rows.
            SaveBatch inner(writer);  // nested: part of the outer batch
            writer.save("area", 2);
        }
        // A flush inside an open batch writes what was handed over before; the batch's own saves
        // are not part of that until it ends.
        writer.flush();
        EXPECT_EQ(stored("cashAmount"), "");
        EXPECT_EQ(stored("area"), "");
    }
    writer.flush();  // the committed batch is written in the background
    EXPECT_EQ(stored("cashAmount"), "10");
    EXPECT_EQ(stored("area"), "2");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveStoreFile, KillAtAnyMomentOfAWriteLeavesTheOldSaveOrTheNewOneWhole) {
    // Batch B is big enough (an 8 MB list, more than SQLite's page cache) that the writer thread is
    // still at it for a while after the hand-over; the kills come at moments across that time.
    for (int delayMs : {0, 5, 20, 60, 150}) {
        SCOPED_TRACE(delayMs);
        TempDir here;
        const std::string file = here.file("save.db");
        // Carries one byte from the child once its second batch is handed over, so the delays are
        // counted from that moment and not from the fork.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never returns into the test framework: it is killed while waiting, or exits.
            close(ready[0]);
            Log log;
            SaveStore store(log, file);
            {
                SaveBatch a(store);
                for (int i = 0; i < 20; ++i) store.save("a" + std::to_string(i), i);
            }
            // Gets batch A into the file before B begins. Without it a kill could leave neither,
            // and the parent's check for the old values would fail.
            store.flush();
            {
                SaveBatch b(store);
                for (int i = 0; i < 20; ++i) store.save("a" + std::to_string(i), 1000 + i);
                store.save("b", true);
                store.save("big", std::vector<int>(1'000'000, 1234567));
            }
            char byte = log.lines().empty() ? 'y' : 'n';
            // Reached after the end of the block has handed over B. The loop below then keeps the
            // child from returning, so the store is not closed in order.
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            for (;;) pause();
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // return 0; otherwise it would block for ever.
        close(ready[1]);
        char byte = 0;
        ssize_t got = read(ready[0], &byte, 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(got, 1) << "the child died before its second batch was handed over";
        EXPECT_EQ(byte, 'y') << "the child's saves logged problems";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        Log log;
        SaveStore store(log, file);
        // "b" was saved in batch B alone and so tells which save survived. With it, a0 to a19 must
        // be 1000 to 1019 and the list full; without it, 0 to 19 and no list. A mixture fails.
        const bool newer = store.has("b");
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(store.load("a" + std::to_string(i), -1), newer ? 1000 + i : i) << "a" << i;
        EXPECT_EQ(store.load("big", std::vector<int>{}).size(), newer ? 1'000'000u : 0u);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(SaveStoreFile, SnapshotsHandedOverWhileTheWriterIsBusyAreMergedNotLost) {
    Log log;
    SaveStore store(log, path.string());
    {
        // Keeps the writer busy while the next saves are handed over.
        SaveBatch batch(store);
        store.save("big", std::vector<int>(1'000'000, 7));
        store.save("cashAmount", 1);
        store.save("area", 1);
    }
    store.save("trainer", 2);
    {
        SaveBatch batch(store);
        // Overwrites the 1 of the first batch while "area" is left alone, so the end state needs
        // the newest value of one key and the older value of the other.
        store.save("cashAmount", 3);
        store.save("cashier", true);
    }
    std::vector<int> list = {1, 2, 3};
    store.save("equipmentSpent", list);
    list[0] = 99;  // the store took a copy
    store.flush();
    // big, cashAmount, area, trainer, cashier and equipmentSpent: one row for each key, however
    // often it was saved.
    EXPECT_EQ(sqlOn(path, "SELECT count(*) FROM slots"), "6");
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'cashAmount'"), "3");
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'area'"), "1");
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'trainer'"), "2");
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'cashier'"), "true");
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'equipmentSpent'"), "[1,2,3]");
    // 1,000,000 digits, 999,999 commas and 2 brackets.
    EXPECT_EQ(sqlOn(path, "SELECT length(value) FROM slots WHERE key = 'big'"), "2000001");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveStoreFile, SaveWhileAnotherWriterHoldsTheFileWarnsAndCarriesOn) {
    Log log;
    SaveStore store(log, path.string());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until the COMMIT below, so
    // the store can still read but not write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO slots VALUES('area', 'int', '1')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    store.save("cashAmount", 5);  // busy: warned and skipped
    store.flush();                // the writer's warning reaches the log here
    auto warnings = linesAt(log, LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "save store: saving \"cashAmount\" failed: database is locked");
    {
        SaveBatch batch(store);  // busy: the whole batch is dropped
        store.save("cashier", true);
        store.save("trainer", 2);
    }
    store.flush();
    EXPECT_EQ(log.lines().size(), 1u) << "the same cause at the next save is not said again";
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // A save that failed is dropped, not kept back to be tried again: with the lock gone the three
    // keys are still absent.
    EXPECT_FALSE(store.has("cashAmount"));
    EXPECT_FALSE(store.has("cashier"));
    EXPECT_FALSE(store.has("trainer"));

    log.clear();
    store.save("cashAmount", 5);  // the next autosave goes through
    {
        SaveBatch batch(store);
        store.save("cashier", true);
    }
    EXPECT_EQ(store.load("cashAmount", 0), 5);
    EXPECT_EQ(store.load("cashier", false), true);
    EXPECT_EQ(store.load("area", 0), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    // The single save and the batch count as one failure each, although the batch held two values.
    EXPECT_EQ(log.lines()[0].text, "save store: saving works again, after 2 failed saves");
}

TEST_F(SaveStoreFile, SaveTheDiskCannotTakeIsReportedAndThePreviousSaveStays) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 10);
    }
    // A file size limit stands in for a full disk: the writer's writes past it fail. It runs in a
    // child process so the limit stays there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default a write past the limit raises SIGXFSZ and ends the process. With the signal
        // ignored, the write fails with an error instead, which SQLite can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{300'000, 300'000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        Log log;
        SaveStore store(log, path.string());
        {
            SaveBatch batch(store);
            store.save("cashAmount", 20);
            // 7 digits for each number, 99,999 commas and 2 brackets make 800,001 bytes, well past
            // the limit of 300,000.
            store.save("big", std::vector<int>(100'000, 1234567));
        }
        store.flush();
        if (log.lines().empty() ||
            log.lines().back().text !=
                "save store: the batch was not saved; the store keeps its previous values")
            _exit(11);
        // "cashAmount" alone would have fitted. It must still read 10, because a batch goes in
        // whole or not at all.
        if (store.load("cashAmount", 0) != 10 || store.has("big")) _exit(12);
        // The same cause again and again is said once, and then rarely.
        for (int i = 1; i < 130; ++i) {
            {
                SaveBatch batch(store);
                store.save("big", std::vector<int>(100'000, 1234567));
            }
            store.flush();
        }
        // Two lines for the first failure and two for each of three later reports, 8 in all, for
        // 130 failed batches: the first and the 129 of the loop.
        if (log.lines().size() != 2 + 2 * 3) _exit(14);
        log.clear();
        store.save("cashAmount", 30);  // a save that fits goes through, and says so
        if (store.load("cashAmount", 0) != 30 || log.lines().size() != 1 ||
            log.lines()[0].text != "save store: saving works again, after 130 failed saves")
            _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no limit; 11: not reported; 12: half written; 13: stuck or unsaid; 14: not folded";
    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(store.load("cashAmount", 0), 30);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveStoreFile, OnASmallDiskTheJournalIsEmptiedToMakeRoomAndASaveWithNoneLeftSaysSo) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 1);
    }
    struct Case {
        const char* name;
        // Bytes of room the journal is given, here 0 or 40 << 10 = 40960; the check after the
        // saves holds the -wal file to it.
        std::int64_t headroom;
        bool saves;
    };
    // The order counts: the case without room runs first and must leave the 1 saved above, then
    // the other leaves 139, which the last check reads.
    for (const Case& c : {Case{"no room even with the journal empty", 0, false},
                          Case{"room for a few saves in the journal", 40 << 10, true}}) {
        SCOPED_TRACE(c.name);
        Log log;
        // Declared before the store so that it outlives it, and the store's close still happens on
        // the small disk.
        SmallDisk disk(dir.path(), c.headroom);
        SaveStore store(log, path.string());
        const int before = store.load("cashAmount", 0);
        // Far more saves than the journal has room for before the automatic checkpoint.
        for (int cash = 100; cash < 140; ++cash) {
            {
                SaveBatch batch(store);
                store.save("cashAmount", cash);
                // A save adds at least one journal frame of 24 + 4096 bytes, so 40960 bytes have
                // room for 9 such frames. Forty saves can go through only if the journal is
                // emptied along the way.
                store.save("equipmentSpent", std::vector<int>(40, cash));
            }
            // saveFailure is empty after a save that went in and holds the reason after one that
            // did not.
            ASSERT_EQ(store.saveFailure().empty(), c.saves)
                << "save of " << cash << ": " << store.saveFailure();
            ASSERT_EQ(store.load("cashAmount", 0), c.saves ? cash : before);
        }
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(path.string() + "-wal")), c.headroom);
    }
    Log log;
    EXPECT_EQ(SaveStore(log, path.string()).load("cashAmount", 0), 139)
        << "the failed saves left the last one";
}

TEST_F(SaveStoreFile, ValueEditedIntoNonsenseGivesTheFallbackAndAWarning) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 1);
        store.save("equipmentSpent", std::vector<int>{1});
        store.save("equipmentUnlocks", std::vector<bool>{true});
    }
    // The stored type stays right and the value does not match it. One number too wide for an int
    // spoils the whole list, whereas a lone int of that size is brought to the nearest int in the
    // next test.
    sqlOn(path,
          "UPDATE slots SET value = 'lots' WHERE key = 'cashAmount';"
          "UPDATE slots SET value = '[1, 99999999999]' WHERE key = 'equipmentSpent';"
          "UPDATE slots SET value = '[true, 1]' WHERE key = 'equipmentUnlocks'");
    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(store.load("cashAmount", 5), 5);
    EXPECT_EQ(store.load("equipmentSpent", std::vector<int>{0, 0}), (std::vector<int>{0, 0}));
    EXPECT_EQ(store.load("equipmentUnlocks", std::vector<bool>{false}), std::vector<bool>{false});
    auto warnings = linesAt(log, LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].text,
              "save store: \"cashAmount\" holds an unreadable int (lots); using the default");
}

TEST_F(SaveStoreFile, WholeNumberBeyondAnIntLoadsAsTheNearestInt) {
    const struct {
        // 18446744073709551615 is 2^64 - 1, too big even for a signed 64-bit number, so it also
        // covers text that a plain 64-bit read could not hold.
        const char* stored;
        int loaded;
    } cases[] = {{"99999999999", INT_MAX}, {"18446744073709551615", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const auto& c : cases) {
        {
            Log log;
            SaveStore store(log, path.string());
            store.save("cashAmount", 1);
        }
        sqlOn(path, std::string("UPDATE slots SET value = '") + c.stored + "' WHERE key = 'cashAmount'");
        Log log;
        SaveStore store(log, path.string());
        EXPECT_EQ(store.load("cashAmount", 0), c.loaded) << c.stored;
        ASSERT_EQ(linesAt(log, LogLevel::Warning).size(), 1u) << c.stored;
        // The message quotes the stored text, not a number already cut down, so the original
        // amount can still be read from the log.
        EXPECT_EQ(log.lines()[0].text, "save store: \"cashAmount\" holds " + std::string(c.stored) +
                                           ", beyond an int; loaded " + std::to_string(c.loaded));
    }
}

TEST_F(SaveStoreFile, ValueStoredAsABlobGivesTheFallbackAndAWarning) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 1);
        store.save("cashier", true);
    }
    // SQLite leaves a blob as it is in a TEXT column, so the store meets bytes where it expects
    // text: once as the value, once as the type.
    sqlOn(path,
          "UPDATE slots SET value = x'ff00fe' WHERE key = 'cashAmount';"
          "UPDATE slots SET type = x'ff' WHERE key = 'cashier'");
    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(store.load("cashAmount", 5), 5);
    EXPECT_EQ(store.load("cashier", false), false);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "save store: \"cashAmount\" holds a blob, not an int; using the default");
    EXPECT_EQ(log.lines()[1].text, "save store: \"cashier\" holds a blob, not a bool; using the default");
}

// --- Files that are not a store ---

/// Checks that exactly one file `<path>.corrupt-<time>` exists, holding `bytes`, that one warning
/// named both paths, and returns the moved file's path.
fs::path expectMovedAside(const fs::path& path, const Log& log, const std::string& bytes) {
    std::vector<fs::path> aside;
    // The -wal and -shm companions of a moved file start with the same name and are not counted as
    // saves of their own.
    for (const fs::path& p : filesStartingWith(path.parent_path(), path.filename().string() + ".corrupt-"))
        if (!p.string().ends_with("-wal") && !p.string().ends_with("-shm")) aside.push_back(p);
    EXPECT_EQ(aside.size(), 1u);
    // Without a moved file, aside[0] below would be out of range; the EXPECT above has failed by
    // then but does not stop the function.
    if (aside.empty()) return {};
    EXPECT_TRUE(readFile(aside[0]) == bytes) << "the moved file keeps the original bytes";
    // The suffix is a UTC time stamp such as 20261223T011502Z.
    std::string suffix = aside[0].string().substr(path.string().size() + std::string(".corrupt-").size());
    // 8 digits of date, a T, 6 digits of time and the Z make 16.
    EXPECT_EQ(suffix.size(), 16u) << suffix;
    EXPECT_EQ(suffix.back(), 'Z') << suffix;
    auto warnings = linesAt(log, LogLevel::Warning);
    EXPECT_EQ(log.lines().size(), 1u);
    if (warnings.size() == 1) {
        EXPECT_NE(warnings[0].text.find("\"" + path.string() + "\""), std::string::npos) << warnings[0].text;
        EXPECT_NE(warnings[0].text.find("\"" + aside[0].string() + "\""), std::string::npos)
            << warnings[0].text;
    } else {
        ADD_FAILURE() << "expected one warning, got " << warnings.size();
    }
    return aside[0];
}

/// A fresh store at `path` takes saves and keeps them over a reopen.
void expectFreshStoreWorks(SaveStore& store, const fs::path& path) {
    EXPECT_EQ(store.path(), path.string());
    // Callers must pass a save from which no "cashAmount" can be recovered, or it would already be
    // here.
    EXPECT_FALSE(store.has("cashAmount"));
    store.save("cashAmount", 77);
    EXPECT_EQ(store.load("cashAmount", 0), 77);
    // The store holds the file's lock while it lives: the file itself shows the save.
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'cashAmount'"), "77");
    EXPECT_EQ(sqlOn(path, "PRAGMA integrity_check"), "ok");
}

TEST_F(SaveStoreFile, RandomBytesAreMovedAsideAndAFreshStoreOpens) {
    const std::string bytes = randomBytes(8192, 1);
    const std::string walBytes = randomBytes(4096, 2);
    writeFile(path, bytes);
    // A journal left under the save's name would sit beside the fresh file as if it were its own,
    // so it has to go with the damaged one.
    writeFile(path.string() + "-wal", walBytes);

    Log log;
    SaveStore store(log, path.string());
    fs::path aside = expectMovedAside(path, log, bytes);
    EXPECT_TRUE(readFile(aside.string() + "-wal") == walBytes) << "the -wal companion moves along";
    expectFreshStoreWorks(store, path);
}

TEST_F(SaveStoreFile, DamagedDatabaseIsMovedAside) {
    {
        Log log;
        SaveStore store(log, path.string());
        SaveBatch batch(store);
        for (int i = 0; i < 500; ++i) store.save("slot" + std::to_string(i), std::vector<int>(20, i));
    }
    // Scribble over the pages after the header page: the table's b-tree no longer holds together.
    std::string bytes = readFile(path);
    // The junk covers bytes 4096 to 12287, pages 2 and 3. A file above 16384 bytes has more pages
    // after those, so the damage lies inside it.
    ASSERT_GT(bytes.size(), 16384u);
    std::string junk = randomBytes(8192, 3);
    bytes.replace(4096, junk.size(), junk);
    writeFile(path, bytes);

    Log log;
    SaveStore store(log, path.string());
    expectMovedAside(path, log, bytes);
    expectFreshStoreWorks(store, path);
}

TEST_F(SaveStoreFile, DamagedKeyIndexIsSalvagedIntoAFreshStore) {
    {
        Log log;
        SaveStore store(log, path.string());
        SaveBatch batch(store);
        for (int i = 0; i < 19; ++i) store.save("slot" + std::to_string(i), i);
        store.save("cashAmount", 4321);
    }
    // One byte short: the table still reads, but the key index on the last page lost a row, so a
    // lookup would miss and the next save would write a second row for the key.
    std::string bytes = readFile(path);
    bytes.pop_back();
    writeFile(path, bytes);
    // quick_check does not compare an index with its table, so it says ok here; a store relying on
    // it would accept this file.
    ASSERT_EQ(sqlOn(path, "PRAGMA quick_check"), "ok") << "the damage should pass the quick check";
    // Opening the file through sqlOn may have changed it, and expectMovedAside compares with the
    // original bytes.
    writeFile(path, bytes);

    Log log;
    SaveStore store(log, path.string());
    expectMovedAside(path, log, bytes);
    EXPECT_NE(log.lines().at(0).text.find("salvaged 20 readable values"), std::string::npos)
        << log.lines().at(0).text;
    EXPECT_EQ(store.load("cashAmount", 0), 4321);
    EXPECT_EQ(store.load("slot7", 0), 7);
    store.save("cashAmount", 5000);
    store.flush();
    EXPECT_EQ(sqlOn(path, "SELECT value FROM slots WHERE key = 'cashAmount'"), "5000");
    // With the index whole again the save finds the row and replaces it; a second row for the key
    // would make this 2.
    EXPECT_EQ(sqlOn(path, "SELECT count(*) FROM slots WHERE key = 'cashAmount'"), "1");
    EXPECT_EQ(sqlOn(path, "PRAGMA integrity_check"), "ok");
}

TEST_F(SaveStoreFile, FileTooShortForAStoreIsMovedAside) {
    // 0, 1 and 99 bytes are all short of SQLite's 100-byte header. The empty one matters: SQLite
    // itself takes an empty file for a new database, yet the store is expected to move it aside.
    for (const std::string& bytes : {std::string(), std::string("x"), std::string(99, '\0')}) {
        SCOPED_TRACE(bytes.size());
        TempDir here;
        const fs::path file = here.path() / "save.db";
        writeFile(file, bytes);
        Log log;
        SaveStore store(log, file.string());
        expectMovedAside(file, log, bytes);
        expectFreshStoreWorks(store, file);
    }
}

TEST_F(SaveStoreFile, StoreInAFolderTheGameCannotWriteLoadsReadOnlyAndWarnsOnce) {
    {
        Log log;
        SaveStore store(log, path.string());
        store.save("cashAmount", 4321);
    }
    // The folder loses its write permission, so neither a -wal file nor a renamed save can be made
    // there. Others get read and search rights because mkdtemp makes the folder for its owner
    // alone, and the child may run as nobody.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Permissions do not hold back root: the check runs as nobody in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
        Log log;
        SaveStore store(log, path.string());
        if (store.load("cashAmount", 0) != 4321) _exit(11);
        store.save("cashAmount", 5);  // kept for this session only
        if (store.load("cashAmount", 0) != 5) _exit(12);
        if (log.lines().size() != 1 || log.lines()[0].level != LogLevel::Warning) _exit(13);
        const std::string& text = log.lines()[0].text;
        if (text.find(path.string()) == std::string::npos ||
            text.find("will not be saved") == std::string::npos)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Given back before the next ASSERT can end the test, so that the folder can be emptied when
    // TempDir removes it.
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no nobody; 11: not loaded; 12: not kept in memory; 13, 14: warnings";
    Log log;
    SaveStore store(log, path.string());
    EXPECT_EQ(store.load("cashAmount", 0), 4321) << "the file was not touched";
}

TEST_F(SaveStoreFile, DatabaseWithAnotherSlotsLayoutIsMovedAside) {
    // The name fits but there is no key, type or value column, so the row has nothing to salvage
    // and the fresh store starts empty.
    sqlOn(path, "CREATE TABLE slots(id INTEGER, data BLOB); INSERT INTO slots VALUES(1, x'00')");
    const std::string bytes = readFile(path);

    Log log;
    SaveStore store(log, path.string());
    expectMovedAside(path, log, bytes);
    expectFreshStoreWorks(store, path);
}

TEST_F(SaveStoreFile, SlotsTableTheGameDidNotMakeIsSalvagedIntoAFreshStore) {
    // Used where the columns are not what is wrong: the trouble is in a trigger or in another
    // table.
    constexpr const char* kOurs = "key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL";
    const struct {
        const char* what;
        const char* columns;
        const char* then;  // SQL run after the rows went in
    } cases[] = {
        // SQLite stores a text that reads as a number as that number in a column whose declared
        // type is not text-like: every int saved there would come back as no int at all.
        {"a made-up type read as a number", "key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXU NOT NULL",
         ""},
        {"an int column", "key TEXT PRIMARY KEY, type TEXT NOT NULL, value INT NOT NULL", ""},
        {"a numeric column", "key TEXT PRIMARY KEY, type TEXT NOT NULL, VALUE NUMERIC NOT NULL", ""},
        {"a real column", "key TEXT PRIMARY KEY, type TEXT NOT NULL, value REAL NOT NULL", ""},
        {"a numeric type column", "key TEXT PRIMARY KEY, type POINT NOT NULL, value TEXT NOT NULL", ""},
        {"text-like columns of other names",
         "key VARCHAR(40) PRIMARY KEY, type CLOB NOT NULL, value BLOB NOT NULL", ""},
        {"a constraint that refuses the next save",
         "key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL CHECK(value <> '77')", ""},
        {"a trigger that undoes a save", kOurs,
         "CREATE TRIGGER undo AFTER UPDATE ON slots BEGIN DELETE FROM slots WHERE key = new.key; END"},
        // The full check tests every constraint; this one asks SQLite for a blob beyond its limit.
        {"a check that asks for too big a blob", kOurs,
         "CREATE TABLE notes(a); INSERT INTO notes VALUES(1); PRAGMA writable_schema = ON; "
         "UPDATE sqlite_schema SET sql = 'CREATE TABLE notes(a CHECK(length(zeroblob(2000000000)) > 0))' "
         "WHERE name = 'notes'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path() / c.what / "save.db";
        fs::create_directories(file.parent_path());
        // Three rows go in, which is the count the log must give. In a REAL column '4321' is kept
        // as the number 4321.0, and the salvage still has to bring back the int 4321.
        sqlOn(file, std::string("CREATE TABLE slots(") + c.columns +
                        "); INSERT INTO slots VALUES('cashAmount', 'int', '4321'), "
                        "('unlockedZones', 'list of int', '[1,2]'), ('cashier', 'bool', 'true'); " +
                        c.then);
        const std::string bytes = readFile(file);

        {
            Log log;
            SaveStore store(log, file.string());
            expectMovedAside(file, log, bytes);
            const std::string said = log.lines().empty() ? "" : log.lines()[0].text;
            EXPECT_NE(said.find("salvaged 3 readable values"), std::string::npos) << said;
            EXPECT_EQ(store.load("cashAmount", 0), 4321);
            EXPECT_EQ(store.load("unlockedZones", std::vector<int>{}), (std::vector<int>{1, 2}));
            EXPECT_TRUE(store.load("cashier", false));
            // 77 is the value the CHECK case refuses, and updating an existing key is what fires
            // the trigger case. Both would lose this save if the old table were still in use.
            store.save("cashAmount", 77);
        }
        Log again;
        SaveStore reopened(again, file.string());
        EXPECT_EQ(reopened.load("cashAmount", 0), 77);
        EXPECT_TRUE(again.lines().empty());
    }
}

TEST_F(SaveStoreFile, DatabaseWhoseSchemaTheStoreCannotUseIsMovedAside) {
    /// The low byte of the schema format number (a big-endian int; 4 is the newest), and the
    /// write format byte (2 is the newest), in the header.
    constexpr size_t kSchemaFormatByte = 47;
    constexpr size_t kWriteFormatByte = 18;
    const struct {
        const char* what;
        const char* sql;
        // Offset of the header byte to overwrite, or 0 for none; byte 0 itself is not patched by
        // any case.
        size_t headerByte;
        char value;
    } cases[] = {
        {"a schema format newer than SQLite reads", "CREATE TABLE notes(a)", kSchemaFormatByte, 5},
        {"a write format SQLite only reads", "CREATE TABLE notes(a)", kWriteFormatByte, 3},
        {"a view named slots", "CREATE VIEW slots AS SELECT 1 AS key", 0, 0},
        {"an index named SLOTS", "CREATE TABLE notes(a); CREATE INDEX SLOTS ON notes(a)", 0, 0},
        {"a trigger named slots",
         "CREATE TABLE notes(a); CREATE TRIGGER slots AFTER INSERT ON notes BEGIN SELECT 1; END", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path() / c.what / "save.db";
        fs::create_directories(file.parent_path());
        sqlOn(file, c.sql);
        std::string bytes = readFile(file);
        // Schema format 5 is one above the newest, 4, and write format 3 one above 2, so SQLite
        // refuses the first file and opens the second for reading only.
        if (c.headerByte) bytes[c.headerByte] = c.value;
        writeFile(file, bytes);

        Log log;
        SaveStore store(log, file.string());
        expectMovedAside(file, log, bytes);
        expectFreshStoreWorks(store, file);
    }
}

TEST_F(SaveStoreFile, StoreThatCannotBeOpenedKeepsPlayGoingInMemory) {
    // The parent "folder" is a regular file, so no store can be created there (even as root).
    writeFile(dir.path() / "blocked", "not a folder");
    fs::path unreachable = dir.path() / "blocked" / "save.db";

    Log log;
    SaveStore store(log, unreachable.string());
    auto errors = linesAt(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(unreachable.string()), std::string::npos) << errors[0].text;
    EXPECT_EQ(store.path(), "");
    store.save("area", 3);
    EXPECT_EQ(store.load("area", 0), 3);
    {
        SaveBatch batch(store);
        store.save("cashier", true);
    }
    EXPECT_EQ(store.load("cashier", false), true);
    // Still the one error from the opening: saves and batches that stay in memory add no lines.
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace host
