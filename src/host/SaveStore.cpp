#include "host/SaveStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace host {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// How long a save waits for another connection's write lock before it gives up (and the game
/// retries at its next autosave). Short, because the quit waits for the last save.
constexpr int kBusyTimeoutMs = 100;

/// Makes the slots table, where there is none; SQLite keeps the statement as it stands here,
/// and a table made otherwise is not the game's (see layoutProblem).
constexpr const char* kCreateTable =
    "CREATE TABLE slots(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO slots(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kSelect = "SELECT type, value FROM slots WHERE key = ?1";
/// Every row, read from the table itself: a damaged key index cannot hide one.
constexpr const char* kScanRows = "SELECT key, type, value FROM slots NOT INDEXED";
/// A SQLite file starts with a header of this many bytes; a shorter file is no save store, even
/// though SQLite would take an empty one for a new database.
constexpr std::uintmax_t kHeaderBytes = 100;
/// The header byte naming the file's write format: 1 (rollback journal) or 2 (WAL). A higher
/// number makes SQLite open the file read-only, which for a save means a damaged header.
constexpr size_t kWriteFormatOffset = 18;
constexpr unsigned char kNewestWriteFormat = 2;
/// What a slot of non-text columns is called in warnings.
constexpr std::string_view kForeignType = "blob";
constexpr const char* kHasSlotsTable =
    "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'slots' COLLATE NOCASE";
/// SQL names ignore case: a view, index or trigger called "slots" (or "SLOTS") leaves no room for
/// the table.
constexpr const char* kSlotsNameTaken =
    "SELECT type FROM sqlite_schema WHERE type <> 'table' AND name = 'slots' COLLATE NOCASE";
/// The slots table and everything on it but the index of its keys.
constexpr const char* kSlotsSchema =
    "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = 'slots' COLLATE NOCASE "
    "AND name <> 'sqlite_autoindex_slots_1'";

/// A JSON integer that fits an int.
std::optional<int> decodeInt(const json& j) {
    if (!j.is_number_integer()) return std::nullopt;
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(v);
    }
    auto v = j.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

/// The name, JSON encoding and checked decoding of each stored type.
template <class T>
struct Slot;

template <>
struct Slot<int> {
    static constexpr std::string_view name = "int";
    static json encode(int v) { return v; }
    static std::optional<int> decode(const json& j) { return decodeInt(j); }
};

template <>
struct Slot<bool> {
    static constexpr std::string_view name = "bool";
    static json encode(bool v) { return v; }
    static std::optional<bool> decode(const json& j) {
        if (!j.is_boolean()) return std::nullopt;
        return j.get<bool>();
    }
};

template <>
struct Slot<std::vector<bool>> {
    static constexpr std::string_view name = "list of bool";
    static json encode(const std::vector<bool>& v) {
        json j = json::array();
        for (bool b : v) j.push_back(b);
        return j;
    }
    static std::optional<std::vector<bool>> decode(const json& j) {
        if (!j.is_array()) return std::nullopt;
        std::vector<bool> out;
        out.reserve(j.size());
        for (const json& e : j) {
            if (!e.is_boolean()) return std::nullopt;
            out.push_back(e.get<bool>());
        }
        return out;
    }
};

template <>
struct Slot<std::vector<int>> {
    static constexpr std::string_view name = "list of int";
    static json encode(const std::vector<int>& v) { return json(v); }
    static std::optional<std::vector<int>> decode(const json& j) {
        if (!j.is_array()) return std::nullopt;
        std::vector<int> out;
        out.reserve(j.size());
        for (const json& e : j) {
            auto v = decodeInt(e);
            if (!v) return std::nullopt;
            out.push_back(*v);
        }
        return out;
    }
};

/// Binds a text parameter for the statement's next step. An empty view may carry a null pointer,
/// which SQLite would bind as NULL; bind "" instead.
int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    const char* data = text.data() ? text.data() : "";
    return sqlite3_bind_text(statement, index, data, static_cast<int>(text.size()), SQLITE_STATIC);
}

/// Resets a prepared statement and drops its bindings when the scope ends, so it is ready for the
/// next use whatever path the step took.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

/// Whether an error says the file's content is not a usable store, as opposed to the file being
/// out of reach: a lock held elsewhere, permissions, a full or failing disk, no memory left. A
/// plain error from our own fixed statements comes from the file's schema (a format newer than
/// this SQLite reads, a collation or a name it cannot use), and so does a string too big for
/// SQLite, which a constraint written into the schema can ask for.
bool isUnreadable(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_INTERRUPT:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_NOLFS:
            return false;
        default:
            return true;
    }
}

/// Runs a query without parameters. Returns SQLITE_ROW with the first row's first column in
/// `text`, SQLITE_DONE when there is no row, or an error code with SQLite's message in `text`.
int firstRow(sqlite3* db, const char* sql, std::string& text) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* column = sqlite3_column_text(statement, 0);
        text = column ? reinterpret_cast<const char*>(column) : "";
    } else if (rc != SQLITE_DONE) {
        text = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return rc;
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

/// Moves `path` and its -wal/-shm companions to `<path>.corrupt-<UTC time>` (plus a counter if
/// that name is taken), keeping them companions of each other. Returns the new path of the file,
/// or an empty string (with `error` set) when the file could not be moved.
std::string moveAside(const std::string& path, std::error_code& error) {
    std::string aside = path + ".corrupt-" + utcStamp();
    std::string base = aside;
    for (int n = 2; fs::exists(aside, error) || fs::exists(aside + "-wal", error); ++n)
        aside = base + "-" + std::to_string(n);
    fs::rename(path, aside, error);
    if (error) return {};
    for (const char* companion : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(path + companion, ignored)) fs::rename(path + companion, aside + companion, ignored);
    }
    return aside;
}

/// "an int", "a bool", "a list of int".
std::string withArticle(std::string_view typeName) {
    bool vowel = !typeName.empty() && std::string_view("aeiou").find(typeName[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(typeName);
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

/// Why the slots table of `db` is not the one the game makes, or "" when it is. Nothing else keeps
/// what is saved: a column of another type turns the saved text into numbers, a constraint can
/// refuse a save, and an index or trigger of its own can fail or undo one.
std::string layoutProblem(sqlite3* db) {
    std::string problem;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kSlotsSchema, -1, &statement, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    auto text = [&](int i) {
        const unsigned char* column = sqlite3_column_text(statement, i);
        return column ? std::string(reinterpret_cast<const char*>(column)) : std::string();
    };
    while (problem.empty() && sqlite3_step(statement) == SQLITE_ROW) {
        const std::string type = text(0);
        if (type != "table")
            problem = "the \"slots\" table has " + withArticle(type) + " " + inQuotes(excerpt(text(1))) +
                      " the game did not make";
        else if (const std::string sql = text(2); sql != kCreateTable)
            problem =
                "the \"slots\" table is made by " + inQuotes(excerpt(sql)) + ", not as the game makes it";
    }
    sqlite3_finalize(statement);
    return problem;
}

/// The write format named in the header of the file at `path`, or 0 when it cannot be read.
int writeFormat(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[kWriteFormatOffset + 1];
    if (!file.read(header, sizeof header)) return 0;
    return static_cast<unsigned char>(header[kWriteFormatOffset]);
}

/// `path` as a SQLite file URI with `query`; the characters a URI gives a meaning are escaped.
std::string fileUri(const std::string& path, const char* query) {
    std::string uri = "file:";
    for (char ch : path) {
        if (ch == '%' || ch == '?' || ch == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(ch));
            uri += escaped;
        } else {
            uri += ch;
        }
    }
    return uri + "?" + query;
}

/// Stores one row through the prepared upsert; SQLITE_DONE when it went in.
int upsertRow(sqlite3_stmt* upsert, std::string_view key, std::string_view type, std::string_view value) {
    ResetOnExit reset(upsert);
    int rc = bindText(upsert, 1, key);
    if (rc == SQLITE_OK) rc = bindText(upsert, 2, type);
    if (rc == SQLITE_OK) rc = bindText(upsert, 3, value);
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert);
    return rc;
}

/// Runs one SQL text without parameters; on failure adds `what` and SQLite's message to `reports`.
bool execReporting(sqlite3* db, const char* sql, std::string_view what, std::vector<std::string>& reports) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    reports.push_back("save store: " + std::string(what) + " failed: " + sqlite3_errmsg(db));
    return false;
}

constexpr const char* kBatchLost = "save store: the batch was not saved; the store keeps its previous values";

/// Writes `count` rows through `db`: a lone save on its own, more (or a batch) as one transaction
/// that is rolled back whole when any part fails. `rowAt(i, text)` gives row i's key and type
/// and sets `text` to its value. Every problem goes to `reports` as one warning line.
template <class RowAt>
void writeRowsTo(sqlite3* db, sqlite3_stmt* upsert, size_t count, bool alone, const RowAt& rowAt,
                 std::vector<std::string>& reports) {
    std::string text;
    auto writeRow = [&](size_t i) {
        const auto [key, type] = rowAt(i, text);
        if (upsertRow(upsert, key, type, text) == SQLITE_DONE) return true;
        reports.push_back("save store: saving " + inQuotes(key) + " failed: " + sqlite3_errmsg(db));
        return false;
    };
    if (alone && count == 1) {
        writeRow(0);
        return;
    }
    // IMMEDIATE takes the write lock now, so no save inside the batch can meet a busy database.
    bool ok = execReporting(db, "BEGIN IMMEDIATE", "starting a batch", reports);
    for (size_t i = 0; ok && i < count; ++i) ok = writeRow(i);
    if (ok && execReporting(db, "COMMIT", "committing a batch", reports)) return;
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    reports.push_back(kBatchLost);
}

/// The kinds of value a slot holds.
enum class Kind { Int, Bool, Bools, Ints };

/// One save on its way to the file.
struct Value {
    std::string key;
    Kind kind = Kind::Int;
    /// The int, or the bool as 0 or 1.
    int number = 0;
    /// The lists; each keeps its room when the slot is reused for a shorter list or another kind.
    std::vector<bool> bools;
    std::vector<int> ints;

    void set(int v) {
        kind = Kind::Int;
        number = v;
    }
    void set(bool v) {
        kind = Kind::Bool;
        number = v ? 1 : 0;
    }
    void set(const std::vector<bool>& v) {
        kind = Kind::Bools;
        bools.assign(v.begin(), v.end());
    }
    void set(const std::vector<int>& v) {
        kind = Kind::Ints;
        ints.assign(v.begin(), v.end());
    }
    void copyFrom(const Value& other) {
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
    std::string_view typeName() const {
        switch (kind) {
            case Kind::Int:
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
    /// The value as the file stores it.
    void encode(std::string& text) const {
        switch (kind) {
            case Kind::Int:
                text = Slot<int>::encode(number).dump();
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
};

}  // namespace

/// The saves of one batch (or one save): a value per key, the newest for a key saved twice. Its
/// entries past `count` are kept with their room, so a snapshot filled again with the same slots
/// allocates nothing.
struct SaveStore::Snapshot {
    std::vector<Value> values;
    size_t count = 0;
    /// Made by a batch (or merged from several saves): written as one transaction even when it
    /// holds one value.
    bool batch = false;

    /// The entry for `key`: the one already there, else a new one at the end.
    Value& slot(std::string_view key) {
        for (size_t i = 0; i < count; ++i)
            if (values[i].key == key) return values[i];
        if (count == values.size()) values.emplace_back();
        Value& value = values[count++];
        value.key.assign(key.empty() ? "" : key.data(), key.size());
        return value;
    }
    /// Takes in a newer snapshot's values: they replace the entries of their keys, the others stay.
    void mergeFrom(const Snapshot& newer) {
        for (size_t i = 0; i < newer.count; ++i) slot(newer.values[i].key).copyFrom(newer.values[i]);
        batch = true;
    }
    void clear() {
        count = 0;
        batch = false;
    }
    /// Writes the snapshot through `db` as one transaction (a lone save outside a batch on its
    /// own); problems go to `reports`. Never throws: running out of memory drops the snapshot.
    void writeTo(sqlite3* db, sqlite3_stmt* upsert, std::vector<std::string>& reports) const {
        try {
            writeRowsTo(
                db, upsert, count, !batch,
                [&](size_t i, std::string& text) {
                    values[i].encode(text);
                    return std::pair{std::string_view(values[i].key), values[i].typeName()};
                },
                reports);
        } catch (const std::exception& e) {
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            reports.push_back(std::string("save store: writing the save failed: ") + e.what());
            reports.push_back(kBatchLost);
        }
    }
};

/// The writer thread and its connection. The game's thread hands it snapshots; it writes the
/// newest one, merged with any it had not got to, and counts what it has written so that a flush
/// can wait for it. Its reports wait under the lock until the game's thread takes them.
class SaveStore::Writer {
public:
    /// Opens a connection of its own to the store at `path` and starts the thread; null, with the
    /// reason in `problem`, when either cannot be had.
    static std::unique_ptr<Writer> start(const std::string& path, std::string& problem) {
        std::unique_ptr<Writer> writer(new Writer);
        if (sqlite3_open_v2(path.c_str(), &writer->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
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
        if (sqlite3_prepare_v3(writer->db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            problem = sqlite3_errmsg(writer->db_);
            return nullptr;
        }
        writer->upsert_.reset(raw);
        try {
            writer->thread_ = std::thread([w = writer.get()] { w->run(); });
        } catch (const std::system_error& e) {
            problem = e.what();
            return nullptr;
        }
        return writer;
    }

    /// Writes what is still handed over, then stops the thread and closes the connection.
    ~Writer() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
        upsert_.reset();
        sqlite3_close(db_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Takes `staged` to be written and leaves it empty. A snapshot still waiting takes the new
    /// values in; otherwise the two swap, so no values are copied.
    void hand(Snapshot& staged) {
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

    /// Waits until everything handed over has been written or has failed.
    void flush() {
        std::unique_lock lock(mutex_);
        wroteOne_.wait(lock, [&] { return writtenCount_ == handed_; });
    }

    /// Moves the reports gathered so far into `out` (which is empty). Unless `wait`, gives up at
    /// once while the thread holds the lock: the reports are taken another time.
    void takeReports(std::vector<std::string>& out, bool wait) {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (wait)
            lock.lock();
        else if (!lock.try_lock())
            return;
        if (!reports_.empty()) out.swap(reports_);
    }

private:
    Writer() = default;

    void run() {
        std::vector<std::string> found;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return hasPending_ || stop_; });
            if (!hasPending_) return;
            std::swap(writing_, pending_);
            pending_.clear();
            hasPending_ = false;
            const uint64_t upTo = handed_;
            lock.unlock();
            found.clear();
            writing_.writeTo(db_, upsert_.get(), found);
            lock.lock();
            reports_.insert(reports_.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
            writtenCount_ = upTo;
            wroteOne_.notify_all();
        }
    }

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
    /// The thread's own: the snapshot it is writing.
    Snapshot writing_;
    std::thread thread_;
};

/// Reads every row of `slots` it can, in table order; a later row of a key replaces an earlier
/// one (a damaged index may have let a key be written twice, the newer row last). Stops at the
/// first damaged page, keeping what came before. A column stored as a whole number (by a table
/// that turned the saved text into one) reads as that number's text, as the game wrote it; rows
/// with a column of any other kind are skipped.
std::vector<SaveStore::Row> SaveStore::scanRows(sqlite3* db) {
    std::vector<Row> rows;
    sqlite3_stmt* statement = nullptr;
    // Column i of the current row as the game's text; false when it cannot be had.
    auto column = [&](int i, std::string& text) {
        switch (sqlite3_column_type(statement, i)) {
            case SQLITE_TEXT:
                text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                            static_cast<size_t>(sqlite3_column_bytes(statement, i)));
                return true;
            case SQLITE_INTEGER:
                text = std::to_string(sqlite3_column_int64(statement, i));
                return true;
            case SQLITE_FLOAT: {
                // 2^53: every whole number below it is exact in a double.
                constexpr double kExact = 9007199254740992.0;
                const double number = sqlite3_column_double(statement, i);
                if (number != std::floor(number) || std::fabs(number) > kExact) return false;
                text = std::to_string(static_cast<std::int64_t>(number));
                return true;
            }
            default:
                return false;
        }
    };
    if (sqlite3_prepare_v2(db, kScanRows, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            if (!column(0, row.key) || !column(1, row.type) || !column(2, row.value)) continue;
            auto same =
                std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == row.key; });
            if (same != rows.end())
                *same = std::move(row);
            else
                rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    return rows;
}

void SaveStore::writeRows(const std::vector<Row>& rows) {
    if (!db_ || rows.empty()) return;
    writeRowsTo(
        db_, upsert_.get(), rows.size(), false,
        [&](size_t i, std::string& text) {
            text = rows[i].value;
            return std::pair{std::string_view(rows[i].key), std::string_view(rows[i].type)};
        },
        reports_);
    deliverReports(true);
}

void SaveStore::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SaveStore::SaveStore(Log& log, std::string path)
    : log_(log), path_(std::move(path)), staged_(std::make_unique<Snapshot>()) {
    if (path_.empty()) {
        openMemory();
        return;
    }
    const std::string wanted = path_;
    std::string problem;
    std::vector<Row> salvaged;
    OpenResult result = openFile(problem, salvaged);
    if (result == OpenResult::Unreadable) {
        const std::string kept =
            salvaged.empty() ? "" : "; salvaged " + std::to_string(salvaged.size()) + " readable values";
        std::error_code error;
        std::string aside = moveAside(wanted, error);
        if (aside.empty()) {
            log_.error("save store: " + inQuotes(excerpt(wanted)) + " is not a readable save store (" +
                       problem + ") and could not be moved aside (" + error.message() + ")" + kept +
                       "; this session's saves are kept in memory only");
            path_.clear();
            openMemory();
            writeRows(salvaged);
            return;
        }
        log_.warning("save store: " + inQuotes(wanted) + " is not a readable save store (" + problem +
                     "); moved it aside to " + inQuotes(aside) + kept + " and started a fresh store" +
                     (salvaged.empty() ? "" : " holding them"));
        std::vector<Row> none;
        result = openFile(problem, none);
    }
    if (result == OpenResult::Unavailable) {
        path_.clear();
        std::vector<Row> rows;
        const bool readOnly = openReadOnly(wanted, rows);
        openMemory();
        writeRows(readOnly ? rows : salvaged);
        if (readOnly)
            log_.warning("save store: " + inQuotes(wanted) + " cannot be written (" + problem +
                         "); loaded it read-only, and this session's progress will not be saved there");
        else
            log_.error("save store: cannot open " + inQuotes(wanted) + " (" + problem +
                       "); this session's saves are kept in memory only");
        return;
    }
    writeRows(salvaged);
    startWriter();
}

SaveStore::~SaveStore() {
    // An open batch was never committed: like a rolled-back transaction, none of it is written.
    staged_->clear();
    flush();
    writer_.reset();
    close();
}

void SaveStore::startWriter() {
    std::string problem;
    writer_ = Writer::start(path_, problem);
    if (!writer_)
        log_.warning("save store: cannot write " + inQuotes(path_) + " in the background (" + problem +
                     "); saves are written as the game runs");
}

SaveStore::OpenResult SaveStore::openFile(std::string& problem, std::vector<Row>& salvaged) {
    fs::path parent = fs::path(path_).parent_path();
    std::error_code error;
    if (const auto size = fs::file_size(path_, error); !error && size < kHeaderBytes) {
        problem = "the file holds " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                  ", too few for a save store";
        return OpenResult::Unreadable;
    }
    if (const int format = writeFormat(path_); format > kNewestWriteFormat) {
        problem = "its header names write format " + std::to_string(format) + ", which no save store uses";
        return OpenResult::Unreadable;
    }
    error.clear();
    if (!parent.empty() && !fs::is_directory(parent, error)) {
        fs::create_directories(parent, error);
        if (error) {
            problem = "cannot create folder " + inQuotes(parent.string()) + ": " + error.message();
            return OpenResult::Unavailable;
        }
    }

    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code, std::string_view step, std::string_view message) {
        problem = std::string(step) + ": " + std::string(message);
        close();
        return isUnreadable(code) ? OpenResult::Unreadable : OpenResult::Unavailable;
    };
    if (rc != SQLITE_OK) return fail(rc, "open", sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Until the file has passed its checks nothing is written to it, and closing must not
    // checkpoint a leftover WAL into it: a file that is moved aside keeps the bytes it had.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // The first read of the file: random bytes fail here (not a database). The full check also
    // compares the key index with the table (the file is small): an index that lost a row would
    // make its key load as missing and the next save write that key a second time.
    std::string verdict;
    rc = firstRow(db_, "PRAGMA integrity_check", verdict);
    // A save is a few kilobytes: a check that runs out of memory was sent there by a header or page
    // that claims a huge structure, so the content is what is at fault.
    if ((rc & 0xff) == SQLITE_NOMEM) rc = SQLITE_CORRUPT;
    if (rc != SQLITE_ROW && !isUnreadable(rc)) return fail(rc, "check", verdict);
    std::string found;
    const int hasTable = firstRow(db_, kHasSlotsTable, found);
    if (rc != SQLITE_ROW || verdict != "ok") {
        if (hasTable == SQLITE_ROW) salvaged = scanRows(db_);
        return fail(SQLITE_CORRUPT, "check", verdict);
    }
    if (std::string taken; firstRow(db_, kSlotsNameTaken, taken) == SQLITE_ROW)
        return fail(SQLITE_CORRUPT, "check", "the name \"slots\" is taken by " + withArticle(taken));
    if (hasTable != SQLITE_ROW && hasTable != SQLITE_DONE) return fail(hasTable, "check", found);
    const bool hasSlotsTable = hasTable == SQLITE_ROW;
    // One the game did not make may lose what is saved from now on; what it holds still reads, so
    // it is salvaged into a store of the game's own layout.
    if (const std::string layout = hasSlotsTable ? layoutProblem(db_) : ""; !layout.empty()) {
        salvaged = scanRows(db_);
        return fail(SQLITE_CORRUPT, "check", layout);
    }
    if (hasSlotsTable && !prepareStatements(problem)) {
        close();
        return OpenResult::Unreadable;
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "WAL journal", sqlite3_errmsg(db_));
    if (!hasSlotsTable) {
        rc = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "create table", sqlite3_errmsg(db_));
        if (!prepareStatements(problem)) {
            close();
            return OpenResult::Unavailable;
        }
    }
    return OpenResult::Opened;
}

bool SaveStore::openReadOnly(const std::string& path, std::vector<Row>& rows) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    // Read-only first, which still needs a -shm beside a WAL file; then as a file nothing else
    // writes, which needs none.
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        sqlite3* db = nullptr;
        bool read = sqlite3_open_v2(fileUri(path, query).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                    nullptr) == SQLITE_OK;
        std::string verdict;
        read = read && firstRow(db, "PRAGMA integrity_check", verdict) == SQLITE_ROW && verdict == "ok";
        std::string found;
        read = read && firstRow(db, kHasSlotsTable, found) == SQLITE_ROW;
        if (read) rows = scanRows(db);
        sqlite3_close(db);
        if (read) return true;
    }
    return false;
}

void SaveStore::openMemory() {
    int rc = sqlite3_open(":memory:", &db_);
    std::string problem;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && prepareStatements(problem)) return;
    if (problem.empty()) problem = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    log_.error("save store: cannot open an in-memory store (" + problem + "); nothing will be saved");
    close();
}

bool SaveStore::prepareStatements(std::string& problem) {
    for (auto [sql, statement] : {std::pair{kUpsert, &upsert_}, std::pair{kSelect, &select_}}) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
            problem = std::string("the slots table does not fit: ") + sqlite3_errmsg(db_);
            return false;
        }
        statement->reset(raw);
    }
    return true;
}

void SaveStore::close() {
    upsert_.reset();
    select_.reset();
    // Every statement is finalized, so this closes at once; an open transaction is rolled back.
    sqlite3_close(db_);
    db_ = nullptr;
}

bool SaveStore::read(std::string_view key, std::string& type, std::string& value) {
    flush();
    if (!db_) return false;
    sqlite3_stmt* statement = select_.get();
    ResetOnExit reset(statement);
    int rc = bindText(statement, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) {
        log_.warning("save store: loading " + inQuotes(key) + " failed: " + sqlite3_errmsg(db_));
        return false;
    }
    if (sqlite3_column_type(statement, 0) != SQLITE_TEXT ||
        sqlite3_column_type(statement, 1) != SQLITE_TEXT) {
        // Not written by the game (it writes text only); its bytes may be anything.
        type = kForeignType;
        value.clear();
        return true;
    }
    auto column = [&](int i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(statement, i)))
                    : std::string();
    };
    type = column(0);
    value = column(1);
    return true;
}

template <class T>
T SaveStore::loadAs(std::string_view key, const T& fallback) {
    std::string type;
    std::string value;
    if (!read(key, type, value)) return fallback;
    if (type != Slot<T>::name) {
        log_.warning("save store: " + inQuotes(key) + " holds " + withArticle(type) + ", not " +
                     withArticle(Slot<T>::name) + "; using the default");
        return fallback;
    }
    json parsed = json::parse(value, nullptr, /*allow_exceptions=*/false);
    if constexpr (std::is_same_v<T, int>) {
        // A whole number past an int loads as the nearest int, not as the default: cash edited or
        // written past the top stays at the top.
        if (parsed.is_number_integer() && !decodeInt(parsed)) {
            const int nearest = parsed.is_number_unsigned() || parsed.get<std::int64_t>() > 0
                                    ? std::numeric_limits<int>::max()
                                    : std::numeric_limits<int>::min();
            log_.warning("save store: " + inQuotes(key) + " holds " + excerpt(value) +
                         ", beyond an int; loaded " + std::to_string(nearest));
            return nearest;
        }
    }
    std::optional<T> decoded = Slot<T>::decode(parsed);
    if (!decoded) {
        log_.warning("save store: " + inQuotes(key) + " holds an unreadable " + type + " (" + excerpt(value) +
                     "); using the default");
        return fallback;
    }
    return *decoded;
}

template <class T>
void SaveStore::stage(std::string_view key, const T& value) {
    // Without a database nothing can be kept.
    if (!db_) return;
    staged_->slot(key).set(value);
    if (batchDepth_ == 0) handOver();
}

void SaveStore::save(std::string_view key, int value) {
    stage(key, value);
}
void SaveStore::save(std::string_view key, bool value) {
    stage(key, value);
}
void SaveStore::save(std::string_view key, const std::vector<bool>& value) {
    stage(key, value);
}
void SaveStore::save(std::string_view key, const std::vector<int>& value) {
    stage(key, value);
}

int SaveStore::load(std::string_view key, int fallback) {
    return loadAs(key, fallback);
}
bool SaveStore::load(std::string_view key, bool fallback) {
    return loadAs(key, fallback);
}
std::vector<bool> SaveStore::load(std::string_view key, const std::vector<bool>& fallback) {
    return loadAs(key, fallback);
}
std::vector<int> SaveStore::load(std::string_view key, const std::vector<int>& fallback) {
    return loadAs(key, fallback);
}

void SaveStore::beginBatch() {
    ++batchDepth_;
}

void SaveStore::commitBatch() {
    if (batchDepth_ == 0) {
        log_.warning("save store: commitBatch without beginBatch");
        return;
    }
    if (--batchDepth_ > 0) return;
    staged_->batch = true;
    handOver();
}

void SaveStore::handOver() {
    if (staged_->count == 0) return;
    if (writer_) {
        writer_->hand(*staged_);
    } else {
        staged_->writeTo(db_, upsert_.get(), reports_);
        staged_->clear();
    }
    // The writer has just been woken and may hold the lock: the frame does not wait for it.
    deliverReports(false);
}

void SaveStore::flush() {
    if (writer_) writer_->flush();
    deliverReports(true);
}

void SaveStore::deliverReports(bool wait) {
    if (writer_) writer_->takeReports(reports_, wait);
    for (const std::string& report : reports_) log_.warning(report);
    reports_.clear();
}

bool SaveStore::has(std::string_view key) {
    std::string type;
    std::string value;
    return read(key, type, value);
}

}  // namespace host
