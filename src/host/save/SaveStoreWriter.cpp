// The save store's snapshots and its writer thread; the design note is in SaveStoreWriter.h.
#include "host/save/SaveStoreWriter.h"

#include <sqlite3.h>

#include <iterator>
#include <system_error>
#include <utility>

#include "host/save/SaveStoreFormat.h"

namespace host {

using namespace savestore;

namespace savestore {

// A plain int converts equally well to std::int64_t and to bool, so without this overload such a
// call would be ambiguous.
void Value::set(int v) {
    set(static_cast<std::int64_t>(v));
}

// Each setter fills only the field its kind uses; the others may keep an earlier value, so readers
// must check kind first.
void Value::set(std::int64_t v) {
    kind = Kind::Int;
    number = v;
}

void Value::set(bool v) {
    kind = Kind::Bool;
    number = v ? 1 : 0;
}

void Value::set(const std::vector<bool>& v) {
    kind = Kind::Bools;
    bools.assign(v.begin(), v.end());
}

void Value::set(const std::vector<int>& v) {
    kind = Kind::Ints;
    ints.assign(v.begin(), v.end());
}

void Value::copyFrom(const Value& other) {
    switch (other.kind) {
        case Kind::Int:
            set(other.number);
            break;
        case Kind::Bool:
            set(other.number != 0);
            break;
        case Kind::Bools:
            set(other.bools);
            break;
        case Kind::Ints:
            set(other.ints);
            break;
    }
}

std::string_view Value::typeName() const {
    switch (kind) {
        case Kind::Int:
            // Numbers are held as 64 bits but stored under the type name of int, so a wide value
            // gets no type name of its own.
            return Slot<int>::name;
        case Kind::Bool:
            return Slot<bool>::name;
        case Kind::Bools:
            return Slot<std::vector<bool>>::name;
        case Kind::Ints:
            break;
    }
    return Slot<std::vector<int>>::name;
}

void Value::encode(std::string& text) const {
    switch (kind) {
        case Kind::Int:
            text = Slot<std::int64_t>::encode(number).dump();
            return;
        case Kind::Bool:
            text = Slot<bool>::encode(number != 0).dump();
            return;
        case Kind::Bools:
            text = Slot<std::vector<bool>>::encode(bools).dump();
            return;
        case Kind::Ints:
            text = Slot<std::vector<int>>::encode(ints).dump();
            return;
    }
}

// Keeps a lasting failure from flooding the reports: the first failure with a new cause passes
// through, and repeats are cleared until kRepeatEvery of them have come. failed_ counts failures
// of any cause since the last success.
void FailureFold::fold(bool saved, std::vector<std::string>& lines) {
    if (saved) {
        if (failed_ > 0)
            lines.push_back("save store: saving works again, after " + std::to_string(failed_) +
                            (failed_ == 1 ? " failed save" : " failed saves"));
        failed_ = 0;
        cause_.clear();
        return;
    }
    ++failed_;
    // The cause is SQLite's message at the end of the first line ("...: database or disk is
    // full"): one failure may be met while saving a slot, the next while committing.
    const std::string& first = lines.empty() ? std::string() : lines.front();
    // Takes the text after the last ": ", so "save store: writing the save failed: disk full"
    // gives "disk full".
    const size_t colon = first.rfind(": ");
    const std::string cause = colon == std::string::npos ? first : first.substr(colon + 2);
    // The counter only moves when the cause is unchanged, because && stops at a differing cause.
    if (cause == cause_ && ++sinceShown_ < kRepeatEvery) {
        lines.clear();
        return;
    }
    if (cause == cause_)
        lines.push_back("save store: " + std::to_string(failed_) + " saves in a row have failed (" + cause +
                        "); the game keeps trying at every save and says so again every " +
                        std::to_string(kRepeatEvery) + " failed saves");
    cause_ = cause;
    sinceShown_ = 0;
}

}  // namespace savestore

// Finds the key's value or takes the next entry. Entries from count on are spares kept for reuse,
// so a new slot can still hold an old kind and data until the caller sets it.
Value& SaveStore::Snapshot::slot(std::string_view key) {
    for (size_t i = 0; i < count; ++i)
        if (values[i].key == key) return values[i];
    if (count == values.size()) values.emplace_back();
    Value& value = values[count++];
    // An empty string_view may have a null data pointer, which must not reach assign.
    value.key.assign(key.empty() ? "" : key.data(), key.size());
    return value;
}

// Newer values win for keys in both snapshots, and keys only the older one has stay, so one write
// covers both saves.
void SaveStore::Snapshot::mergeFrom(const Snapshot& newer) {
    for (size_t i = 0; i < newer.count; ++i) slot(newer.values[i].key).copyFrom(newer.values[i]);
    batch = true;
}

bool SaveStore::Snapshot::writeTo(sqlite3* db, sqlite3_stmt* upsert,
                                  std::vector<std::string>& reports) const {
    try {
        return writeRowsTo(
            db, upsert, count, !batch,
            [&](size_t i, std::string& text) {
                values[i].encode(text);
                return std::pair{std::string_view(values[i].key), values[i].typeName()};
            },
            reports);
    } catch (const std::exception& e) {
        // Autocommit is off only inside a transaction; leaving it open would draw the next save
        // into it.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        reports.push_back(std::string("save store: writing the save failed: ") + e.what());
        reports.push_back(kBatchLost);
        return false;
    }
}

std::unique_ptr<SaveStore::Writer> SaveStore::Writer::start(const std::string& path, Keeping keeping,
                                                            std::string& problem) {
    // On every early return below the destructor closes db_, which SQLite may have allocated even
    // when opening failed. Without SQLITE_OPEN_CREATE a missing file is an error.
    std::unique_ptr<Writer> writer(new Writer(path, keeping));
    if (sqlite3_open_v2(path.c_str(), &writer->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(writer->db_);
        return nullptr;
    }
    if (keeping == Keeping::ThisRunOnly &&
        sqlite3_exec(writer->db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(writer->db_);
        return nullptr;
    }
    // SQLite falls back to reading a file it may not write; a writer that cannot write is none.
    if (sqlite3_db_readonly(writer->db_, "main") != 0) {
        problem = "the file opened read-only";
        return nullptr;
    }
    sqlite3_busy_timeout(writer->db_, kBusyTimeoutMs);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(writer->db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(writer->db_);
        return nullptr;
    }
    writer->upsert_.reset(raw);
    try {
        // Started last, since run() uses db_ and upsert_ at once.
        writer->thread_ = std::thread([w = writer.get()] { w->run(); });
    } catch (const std::system_error& e) {
        problem = e.what();
        return nullptr;
    }
    return writer;
}

SaveStore::Writer::~Writer() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the thread cannot miss it between testing its condition
            // and going to sleep. A pending snapshot is still written before the thread ends.
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // The statement goes first: sqlite3_close refuses a connection that still has unfinalized
    // statements.
    upsert_.reset();
    sqlite3_close(db_);
}

void SaveStore::Writer::hand(Snapshot& staged) {
    {
        std::lock_guard lock(mutex_);
        if (hasPending_)
            pending_.mergeFrom(staged);
        else
            std::swap(pending_, staged);
        hasPending_ = true;
        ++handed_;
    }
    wake_.notify_one();
    staged.clear();
}

void SaveStore::Writer::flush() {
    std::unique_lock lock(mutex_);
    // Waits for attempts, not successes: a failed save counts as written too, and failure() tells
    // the difference.
    wroteOne_.wait(lock, [&] { return writtenCount_ == handed_; });
}

void SaveStore::Writer::takeReports(std::vector<std::string>& out, bool wait) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return;
    // Pass an empty vector: the swap moves any lines already in it into reports_.
    if (!reports_.empty()) out.swap(reports_);
}

std::string SaveStore::Writer::failure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

void SaveStore::Writer::run() {
    std::vector<std::string> found;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return hasPending_ || stop_; });
        if (!hasPending_) return;
        std::swap(writing_, pending_);
        pending_.clear();
        hasPending_ = false;
        // Taken together with the snapshot. If two saves arrive during a write that took handed_
        // at 1, they merge, and the next write moves writtenCount_ from 1 to 3.
        const uint64_t upTo = handed_;
        lock.unlock();
        found.clear();
        // Runs unlocked, so hand() does not wait for the disk; writing_ belongs to this thread
        // meanwhile.
        const bool saved = writing_.writeTo(db_, upsert_.get(), found);
        // Copied before fold(), which may clear the lines of a repeated failure.
        std::string failure = saved || found.empty() ? std::string() : found.front();
        failures_.fold(saved, found);
        if (saved && goodCopy_) goodCopy_->afterSave(db_, found);
        lock.lock();
        failure_ = std::move(failure);
        reports_.insert(reports_.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.end()));
        // Set after the reports are in place, so a caller returning from flush() can collect them.
        writtenCount_ = upTo;
        wroteOne_.notify_all();
    }
}

}  // namespace host
