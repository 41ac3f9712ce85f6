#pragma once
// The save store's snapshots and its writer thread (internal to the save store).
//
// Needs: the store's file, already checked and opened (SaveStoreOpen.cpp), and a connection of
// the thread's own. Algorithm: the game's thread stages its saves in a snapshot and hands it over;
// a snapshot handed over while an older one still waits is merged into it (the newer values win),
// so the file skips the older state but never gets half of one. The thread writes each snapshot
// as one transaction and counts what it has written, so a flush can wait for it. Data: the
// pending snapshot under a lock, the one being written, the counts of hand-overs and writes, and
// the thread's reports, which the game's thread takes and logs.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/save/SaveStore.h"
#include "host/save/SaveStoreRecovery.h"

namespace host {

namespace savestore {

/// The kinds of value a slot holds.
enum class Kind { Int, Bool, Bools, Ints };

/// One save on its way to the file.
struct Value {
    std::string key;
    Kind kind = Kind::Int;
    /// The whole number, or the bool as 0 or 1.
    std::int64_t number = 0;
    /// The lists; each keeps its room when the slot is reused for a shorter list or another kind.
    std::vector<bool> bools;
    std::vector<int> ints;

    void set(int v);
    void set(std::int64_t v);
    void set(bool v);
    void set(const std::vector<bool>& v);
    void set(const std::vector<int>& v);
    void copyFrom(const Value& other);
    std::string_view typeName() const;
    /// The value as the file stores it.
    void encode(std::string& text) const;
};

/// Folds the warnings of saves that keep failing for one cause (a full disk at every autosave)
/// into one that repeats rarely, and says when saving works again.
class FailureFold {
public:
    /// Failed saves between two showings of the same cause: ten minutes of autosaves.
    static constexpr int kRepeatEvery = 60;

    /// Takes the outcome of one save and the warning lines it gave; leaves in `lines` what is to
    /// be logged.
    void fold(bool saved, std::vector<std::string>& lines);

private:
    /// What the last shown failure was about, and the failures since saving last worked and
    /// since the cause was last shown.
    std::string cause_;
    int failed_ = 0;
    int sinceShown_ = 0;
};

}  // namespace savestore

/// The saves of one batch (or one save): a value per key, the newest for a key saved twice. Its
/// entries past `count` are kept with their room, so a snapshot filled again with the same slots
/// allocates nothing.
struct SaveStore::Snapshot {
    std::vector<savestore::Value> values;
    size_t count = 0;
    /// Made by a batch (or merged from several saves): written as one transaction even when it
    /// holds one value.
    bool batch = false;

    /// The entry for `key`: the one already there, else a new one at the end.
    savestore::Value& slot(std::string_view key);
    /// Takes in a newer snapshot's values: they replace the entries of their keys, the others stay.
    void mergeFrom(const Snapshot& newer);
    void clear() {
        count = 0;
        batch = false;
    }
    /// Writes the snapshot through `db` as one transaction (a lone save outside a batch on its
    /// own); problems go to `reports`. Never throws: running out of memory drops the snapshot.
    /// True when all of it went in.
    bool writeTo(sqlite3* db, sqlite3_stmt* upsert, std::vector<std::string>& reports) const;
};

/// The writer thread and its connection. The game's thread hands it snapshots; it writes the
/// newest one, merged with any it had not got to, and counts what it has written so that a flush
/// can wait for it. Its reports wait under the lock until the game's thread takes them.
class SaveStore::Writer {
public:
    /// Opens a connection of its own to the store at `path` and starts the thread; null, with the
    /// reason in `problem`, when either cannot be had.
    /// A store kept after the run syncs every write and renews its last good copy; one thrown away
    /// does neither.
    static std::unique_ptr<Writer> start(const std::string& path, Keeping keeping, std::string& problem);

    /// Writes what is still handed over, then stops the thread and closes the connection.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Takes `staged` to be written and leaves it empty. A snapshot still waiting takes the new
    /// values in; otherwise the two swap, so no values are copied.
    void hand(Snapshot& staged);

    /// Waits until everything handed over has been written or has failed.
    void flush();

    /// Moves the reports gathered so far into `out` (which is empty). Unless `wait`, gives up at
    /// once while the thread holds the lock: the reports are taken another time.
    void takeReports(std::vector<std::string>& out, bool wait);

    /// Why the newest snapshot written did not go in (its first report); empty when it went in.
    std::string failure();

private:
    explicit Writer(const std::string& path, Keeping keeping) {
        if (keeping == Keeping::Kept) goodCopy_.emplace(path);
    }

    void run();

    sqlite3* db_ = nullptr;
    Statement upsert_;
    std::mutex mutex_;
    /// Wakes the thread: a snapshot was handed over, or it is to stop.
    std::condition_variable wake_;
    /// Wakes a flush: a snapshot was written.
    std::condition_variable wroteOne_;
    /// Handed over and not yet taken up by the thread.
    Snapshot pending_;
    bool hasPending_ = false;
    bool stop_ = false;
    /// Hand-overs so far, and how many of them are written.
    uint64_t handed_ = 0;
    uint64_t writtenCount_ = 0;
    std::vector<std::string> reports_;
    std::string failure_;
    /// The thread's own: the snapshot it is writing.
    Snapshot writing_;
    /// Renewed by the thread after the snapshots it wrote; none for a store thrown away.
    std::optional<savestore::GoodCopy> goodCopy_;
    savestore::FailureFold failures_;
    std::thread thread_;
};

}  // namespace host
