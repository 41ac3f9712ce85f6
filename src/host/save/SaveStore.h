#pragma once
// The save store: typed key-value slots in one SQLite database in WAL journal mode, so a save is
// all or nothing and a crash never leaves half of one on disk.
//
// File layout, one table (readable with the sqlite3 shell):
//   slots(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL)
// `type` names the value's type: "int", "bool", "list of bool" or "list of int".
// `value` is the value as JSON text: 42, true, [true,false,true], [3,0,12]; an empty list is [].
//
// Saves to a file are written off the caller's thread. A save (or a whole batch) copies its values
// into a snapshot and hands it to the store's writer thread, which has its own connection and
// writes each snapshot as one transaction, syncing it to disk while the game plays on. A snapshot
// handed over while an older one still waits is merged into it (the newer values win, the other
// keys stay): the file skips the older state, never gets half of one. Loading, flush() and
// destruction wait for everything handed over so far. An in-memory store writes at once.
//
// No call throws or stops the game. A save the disk has no room for is tried once more after the
// journal is moved into the file and cut to nothing. A failed save logs a warning and is skipped
// (the game saves again at its next autosave; a cause that repeats is said rarely); a store that cannot be
// opened at all keeps its slots in memory. After a save goes in, the store renews a last-known-good copy of
// itself beside the file (at most once a minute), which salvage falls back on. What the writer thread reports
// reaches `log` on the caller's thread, at the next hand-over, flush() or load.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host {

namespace savestore {
class GoodCopy;
class FailureFold;
/// One stored slot as the file holds it.
struct Row {
    std::string key;
    std::string type;
    std::string value;
};
}  // namespace savestore

/// The keys a game saves, as salvage needs them: the rows of a damaged file under any other key
/// are dropped, and the keys of each group are taken together from one moment (all from the
/// damaged file, or all from the last good copy), never mixed.
struct SaveKeys {
    std::vector<std::string> known;
    std::vector<std::vector<std::string>> together;
};

/// What tests set to reach moments they cannot wait for or bring about on a real disk.
struct SaveStoreHooks {
    /// Seconds added to the clock that spaces the last good copies (a minute passes at once).
    std::atomic<std::int64_t> clockAheadSeconds{0};
    /// The rename that puts a salvaged store in the damaged file's place fails.
    std::atomic<bool> failSalvageRename{false};
};

class SaveStore {
public:
    /// The one set of hooks; all off unless a test sets them.
    static SaveStoreHooks& hooks();

    /// Tells every store opened from now on which keys the game saves. Until it is told, salvage
    /// keeps every key (of a type the store writes).
    static void setGameKeys(SaveKeys keys);

    /// Whether the file outlives the run. Every player's save is kept: each save is synced to disk
    /// and a last good copy is kept beside it. A --fresh run's save, in a temporary folder removed
    /// when the run ends, is never read after a crash, so it needs neither: its syncs would only
    /// take time from the game (the writer thread may share the game's core).
    enum class Keeping { Kept, ThisRunOnly };

    /// Opens (or creates) the store at `path`; an empty path keeps it in memory. Missing parent
    /// folders are created. The file is locked for the store's life (see refusal()). A file that
    /// is not a readable store (shorter than a SQLite header, not a database, a damaged one, or
    /// one whose `slots` table has another layout, including columns declared with a type that
    /// would turn saved text into numbers) is salvaged: every slot still readable in it (by
    /// SQLite, by SQLite past a repaired header, or from its pages), topped up from the last good
    /// copy `<path>.last-good`, goes into a fresh store that takes its place; the damaged file
    /// keeps its bytes under a name that gains ".corrupt-<UTC time>"
    /// (save.db.corrupt-20261223T011502Z), with its -wal and -shm, and one warning names both
    /// paths and what was recovered from where. A store that can be read but not written (a
    /// read-only folder) is loaded into memory with one warning that progress will not be saved;
    /// one that cannot be opened at all logs an error and keeps its slots in memory.
    ///
    /// A store `Keeping::ThisRunOnly` writes the same transactions without syncing them to disk
    /// and keeps no last good copy.
    SaveStore(Log& log, std::string path, Keeping keeping = Keeping::Kept);
    /// Waits for the saves handed over (as flush() does), then closes the database; a batch still
    /// open is dropped (never half written).
    ~SaveStore();
    SaveStore(const SaveStore&) = delete;
    SaveStore& operator=(const SaveStore&) = delete;

    /// Stores `value` under `key`, replacing whatever the key held (of any type). Outside a batch
    /// each save is its own transaction. The value is copied: the caller may change it at once.
    void save(std::string_view key, int value);
    /// A whole number wider than an int (a moment in Unix seconds), stored as an "int".
    void save(std::string_view key, std::int64_t value);
    void save(std::string_view key, bool value);
    void save(std::string_view key, const std::vector<bool>& value);
    void save(std::string_view key, const std::vector<int>& value);

    /// The stored value, or `fallback` when the key is missing. A value stored under another type
    /// (or unreadable, or not text) gives `fallback` and logs one warning naming the key and both
    /// types. A whole number beyond an int loads as the nearest int, with a warning. Waits for the
    /// saves handed over first, so it sees them; the saves of a batch still open are not seen.
    int load(std::string_view key, int fallback);
    std::int64_t load(std::string_view key, std::int64_t fallback);
    bool load(std::string_view key, bool fallback);
    std::vector<bool> load(std::string_view key, const std::vector<bool>& fallback);
    std::vector<int> load(std::string_view key, const std::vector<int>& fallback);

    /// Every save between beginBatch and commitBatch is one transaction: all of them reach the
    /// file or none does. If any save of the batch fails, the whole batch is rolled back with a
    /// warning. Batches nest; only the outermost commit hands the batch over to be written.
    void beginBatch();
    void commitBatch();

    /// Waits until every save handed over so far is in the file (or has failed), and logs what the
    /// writer reported. Returns at once for a store in memory.
    void flush();

    /// Why the newest save did not go into the file (the first warning it gave, such as "save
    /// store: committing a batch failed: database or disk is full"); empty when it went in, or
    /// when nothing was saved yet. Waits as flush() does.
    std::string saveFailure();

    /// Why the store refused its file, for the game to stop with: the path names no regular
    /// file, or another running game holds the file's lock. Empty when the store took the file
    /// (or lives in memory). A refused store keeps its slots in memory and never touches the file.
    const std::string& refusal() const { return refusal_; }

    /// Whether a value of any type is stored under `key` (after waiting as load does).
    bool has(std::string_view key);

    /// One stored slot as the file holds it: its key, its type's name and its value as JSON text.
    using Row = savestore::Row;
    /// Every stored slot as it is held, of whatever type and however damaged (after waiting as load
    /// does): what a recording keeps of the save its run started from.
    std::vector<Row> rows();
    /// Stores each of `rows` exactly as given, foreign types and unreadable values included, so a
    /// store starts as another one did (a replay's, as its recording's). Written at once, outside
    /// any batch.
    void restore(const std::vector<Row>& rows) { writeRows(rows); }
    /// The file that holds the store; empty when the store lives in memory (asked for, or the
    /// fallback after the file could not be opened).
    const std::string& path() const { return path_; }

private:
    /// Finalizes a prepared statement.
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
    /// The values of one save or batch on their way to the file (defined in SaveStoreWriter.h).
    struct Snapshot;
    /// The thread that writes snapshots to the file over its own connection.
    class Writer;

    /// How an attempt to open the file ended.
    enum class OpenResult { Opened, Unreadable, Unavailable };
    Log& log_;
    std::string path_;
    Keeping keeping_;
    /// The open database, which the loads read; null only if not even an in-memory one could be
    /// opened.
    sqlite3* db_ = nullptr;
    Statement upsert_;  ///< (key, type, value) -> row
    Statement select_;  ///< key -> (type, value)
    /// Open beginBatch calls not yet committed.
    int batchDepth_ = 0;
    /// The saves of the open batch (or the one save outside a batch), not yet handed over.
    std::unique_ptr<Snapshot> staged_;
    /// Writes the file's snapshots; null for a store in memory (written at once through db_).
    std::unique_ptr<Writer> writer_;
    /// The writer's reports, taken over on this thread to be logged.
    std::vector<std::string> reports_;
    /// The save file, open and locked (flock) for as long as the store lives, so that every name
    /// of the file (a link, another path) meets the same lock; -1 when unlocked.
    int lockFd_ = -1;
    /// The store made the file, empty, when it took the lock.
    bool created_ = false;
    std::string refusal_;
    /// Why the newest save written on this thread did not go in; empty when it went in.
    std::string failure_;
    /// The last-known-good copy, renewed after saves written on this thread.
    std::unique_ptr<savestore::GoodCopy> goodCopy_;
    /// Folds the warnings of saves written on this thread that keep failing.
    std::unique_ptr<savestore::FailureFold> failures_;

    /// Takes the lock of the file at path_ (creating it when missing); false, with refusal_ set,
    /// when it is held elsewhere or path_ is no regular file.
    bool lockFile();
    /// When the -wal beside path_ holds damaged frames, copies it aside and returns the warning
    /// to log once the store is open.
    std::string keepDamagedWal();
    /// Replaces the unreadable file at path_ with a store of what can still be read of it (the
    /// `salvaged` rows SQLite read, a copy with a repaired header, its pages read directly, and
    /// what the last good copy holds beyond them); logs what was recovered and from where. False
    /// when it could not be replaced: `salvaged` then holds the rows to keep in memory.
    bool recover(const std::string& problem, std::vector<Row>& salvaged);
    /// Writes `rows` to a store beside path_, syncs it, keeps the damaged file under another name
    /// and renames the new one over it; returns the damaged file's new name, or empty with
    /// `failure` set.
    std::string replaceWithSalvage(const std::vector<Row>& rows, std::string& failure);
    /// Gives the file at path_ (and its companions) a second name, <path>.corrupt-<UTC time>;
    /// returns it, or empty with `failure` set.
    std::string keepAside(std::string& failure);
    /// The rows of the database whose bytes are `image`, read by SQLite in memory.
    static std::vector<Row> rowsOfImage(const std::string& image);
    /// Opens path_ for reading and writing. A file that fails its check is Unreadable; the rows
    /// still readable in it go to `salvaged`.
    OpenResult openFile(std::string& problem, std::vector<Row>& salvaged);
    /// Reads every row of the store at `path` without writing to it or beside it; false when it
    /// cannot be read either.
    static bool openReadOnly(const std::string& path, std::vector<Row>& rows);
    static std::vector<Row> scanRows(sqlite3* db);
    /// Writes `rows` in one transaction through db_.
    void writeRows(const std::vector<Row>& rows);
    void openMemory();
    /// Starts the writer thread on a connection of its own; without one, saves are written at once.
    void startWriter();
    bool prepareStatements(std::string& problem);
    void close();
    /// Hands the staged saves over to be written (or writes them now, for a store in memory).
    void handOver();
    /// Logs what the writer has reported since the last call; unless `wait`, only if the writer
    /// does not hold its lock at the moment.
    void deliverReports(bool wait);
    /// The (type, value) stored under `key`; false when missing or unreadable.
    bool read(std::string_view key, std::string& type, std::string& value);
    template <class T>
    T loadAs(std::string_view key, const T& fallback);
    template <class T>
    void stage(std::string_view key, const T& value);
};

/// Runs beginBatch on construction and commitBatch on destruction, around one scope.
class SaveBatch {
public:
    explicit SaveBatch(SaveStore& store) : store_(store) { store_.beginBatch(); }
    ~SaveBatch() { store_.commitBatch(); }
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

private:
    SaveStore& store_;
};

}  // namespace host
