// Opening the save store's file, and replacing a damaged one with what it still holds.
//
// Needs: the file's path (or none, for a store in memory), SQLite, the format of
// SaveStoreFormat.h and the readings of SaveStoreRecovery.h. Algorithm: the file is opened and
// locked first (flock on the file itself, so every name of it meets one lock); a path that names
// no regular file, or a lock held elsewhere, is refused. The file is then checked before anything
// is written to it: its size and header, SQLite's full integrity check (which also compares the
// key index with the table), and the slots table's layout. A file that passes is opened for
// writing in WAL mode and handed to the writer thread. One that fails is Unreadable: its rows are
// read three ways (SQLite on the file, SQLite on a copy with its header rebuilt, its pages read
// directly) and the best reading is topped up from the last good copy; the rows go to a new store
// beside it, synced, the damaged file gets a second name (with its -wal and -shm), and the new
// store is renamed over it, so a kill at any moment leaves one whole file at the path. A file out
// of reach (permissions, a read-only folder) is Unavailable: what it holds is read read-only into
// a store in memory. Data: the rows salvaged, the lock's descriptor, the store's one connection
// (db_) and its prepared statements.
//
// Every way the store opens its file starts here, so a platform with another kind of file system
// changes this file (and the last good copy's few file calls in SaveStoreRecovery.cpp) only.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "host/save/SaveStore.h"
#include "host/save/SaveStoreFormat.h"
#include "host/save/SaveStoreRecovery.h"
#include "host/save/SaveStoreWriter.h"

namespace host {

using namespace savestore;

namespace {

namespace fs = std::filesystem;

/// Every row, read from the table itself: a damaged key index cannot hide one.
constexpr const char* kScanRows = "SELECT key, type, value FROM slots NOT INDEXED";
constexpr unsigned char kNewestWriteFormat = 2;
/// The most of a damaged file salvage reads: a save is a few kilobytes, and a file of gigabytes
/// is not one to read whole.
constexpr size_t kMaxSalvageBytes = size_t{64} << 20;
/// Tries at taking the file's lock while another process replaces the file under its name.
constexpr int kLockAttempts = 3;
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

/// The first bytes of the file at `path`, up to kMaxSalvageBytes; empty when it cannot be read.
std::string readPrefix(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return {};
    std::ifstream file(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(std::min<std::uintmax_t>(size, kMaxSalvageBytes)), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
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

SaveKeys& gameKeys() {
    static SaveKeys keys;
    return keys;
}

/// Drops the rows salvage cannot keep: a type the store does not write, or a key the game does not
/// save (raw bytes where a key was, a slot of a game long gone).
void keepKnown(std::vector<Row>& rows) {
    const SaveKeys& keys = gameKeys();
    std::erase_if(rows, [&](const Row& row) {
        const bool knownType = row.type == Slot<int>::name || row.type == Slot<bool>::name ||
                               row.type == Slot<std::vector<bool>>::name ||
                               row.type == Slot<std::vector<int>>::name;
        return !knownType || (!keys.known.empty() &&
                              std::find(keys.known.begin(), keys.known.end(), row.key) == keys.known.end());
    });
}

/// Leaves the keys of each group in one of `newer` and `older` only: the one that holds more of
/// them, the newer on a tie. Topping one up from the other would mix two moments.
void keepGroupsWhole(std::vector<Row>& newer, std::vector<Row>& older) {
    for (const std::vector<std::string>& group : gameKeys().together) {
        auto inGroup = [&](const Row& row) {
            return std::find(group.begin(), group.end(), row.key) != group.end();
        };
        const auto held = [&](const std::vector<Row>& rows) {
            return std::count_if(rows.begin(), rows.end(), inGroup);
        };
        std::erase_if(held(older) > held(newer) ? newer : older, inGroup);
    }
}

}  // namespace

SaveStoreHooks& SaveStore::hooks() {
    static SaveStoreHooks hooks;
    return hooks;
}

void SaveStore::setGameKeys(SaveKeys keys) {
    gameKeys() = std::move(keys);
}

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

SaveStore::SaveStore(Log& log, std::string path, Keeping keeping)
    : log_(log),
      path_(std::move(path)),
      keeping_(keeping),
      staged_(std::make_unique<Snapshot>()),
      failures_(std::make_unique<FailureFold>()) {
    if (path_.empty()) {
        openMemory();
        return;
    }
    const std::string wanted = path_;
    if (!lockFile()) {
        path_.clear();
        openMemory();
        return;
    }
    const std::string walDamage = keepDamagedWal();
    std::string problem;
    std::vector<Row> salvaged;
    OpenResult result = openFile(problem, salvaged);
    if (result == OpenResult::Unreadable) {
        if (!recover(problem, salvaged)) {
            path_.clear();
            openMemory();
            writeRows(salvaged);
            return;
        }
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
    if (!walDamage.empty()) log_.warning(walDamage);
    startWriter();
}

bool SaveStore::lockFile() {
    std::error_code error;
    const fs::path parent = fs::path(path_).parent_path();
    if (!parent.empty()) fs::create_directories(parent, error);
    // A second try covers a file replaced between opening it and taking its lock.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        struct stat named {};
        if (::stat(path_.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            refusal_ = path_ + ": is " + (S_ISDIR(named.st_mode) ? "a folder" : "not a regular file") +
                       ", not a save; pass --save with the path of a save file";
            return false;
        }
        created_ = false;
        int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) continue;
            created_ = fd >= 0;
        }
        if (fd < 0) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // Nothing to lock where nothing can be opened: the store says why when it opens.
        if (fd < 0) return true;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            if (!held) return true;  // a file system without locks: the game runs unlocked
            refusal_ = path_ + ": this save is in use by another running game; quit that one first";
            return false;
        }
        if (::stat(path_.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            lockFd_ = fd;
            return true;
        }
        ::close(fd);
    }
    return true;
}

std::string SaveStore::keepDamagedWal() {
    const std::string wal = path_ + "-wal";
    const WalCheck check = checkWal(readPrefix(wal));
    if (check.damaged == 0) return {};
    const std::string kept = wal + ".damaged-" + utcStamp();
    std::error_code error;
    fs::copy_file(wal, kept, error);
    return "save store: the journal " + inQuotes(wal) + " holds " + std::to_string(check.damaged) +
           (check.damaged == 1 ? " damaged page" : " damaged pages") +
           " of saves made after the last one that reads; the game goes on from that save" +
           (error ? "" : " (the journal is kept as " + inQuotes(kept) + ")");
}

bool SaveStore::recover(const std::string& problem, std::vector<Row>& salvaged) {
    const std::string wanted = path_;
    const std::string bytes = readPrefix(wanted);
    // The best reading of the file: the most rows the game can keep, SQLite's own first. SQLite
    // with the header repaired reads the file alone; a journal of later saves beside it makes the
    // reading of the pages with its frames laid over them the newer one, taken on a tie.
    keepKnown(salvaged);
    std::string how = salvaged.empty() ? "" : "read by SQLite";
    auto consider = [&](std::vector<Row> rows, const char* reading, bool winsATie) {
        keepKnown(rows);
        if (rows.size() > salvaged.size() || (winsATie && !rows.empty() && rows.size() == salvaged.size())) {
            salvaged = std::move(rows);
            how = reading;
        }
    };
    if (const std::string repaired = withRepairedHeader(bytes); !repaired.empty())
        consider(rowsOfImage(repaired), "read by SQLite with the header repaired", false);
    const std::string wal = readPrefix(wanted + "-wal");
    consider(rowsFromPages(bytes, wal), "read directly from its pages",
             how != "read by SQLite" && checkWal(wal).committed > 0);
    // What the last good copy holds and the damaged file lost.
    const std::string goodPath = GoodCopy::pathFor(wanted);
    std::vector<Row> good;
    if (openReadOnly(goodPath, good)) {
        keepKnown(good);
        keepGroupsWhole(salvaged, good);
    }
    std::string said =
        salvaged.empty() ? "; nothing in it could be read"
                         : "; salvaged " + std::to_string(salvaged.size()) + " readable values (" + how + ")";
    size_t added = 0;
    for (Row& row : good)
        if (std::none_of(salvaged.begin(), salvaged.end(), [&](const Row& r) { return r.key == row.key; })) {
            salvaged.push_back(std::move(row));
            ++added;
        }
    if (added)
        said += (salvaged.size() == added ? "; took " : " and ") + std::to_string(added) +
                (added == 1 ? " value" : " values") + " it lost from the last good copy " +
                inQuotes(goodPath);
    std::string failure;
    const std::string aside = replaceWithSalvage(salvaged, failure);
    if (aside.empty()) {
        log_.error("save store: " + inQuotes(excerpt(wanted)) + " is not a readable save store (" + problem +
                   ") and could not be replaced (" + failure + ")" + said +
                   "; this session's saves are kept in memory only");
        return false;
    }
    log_.warning("save store: " + inQuotes(wanted) + " is not a readable save store (" + problem +
                 "); moved it aside to " + inQuotes(aside) + said + ", and started a fresh store" +
                 (salvaged.empty() ? "" : " holding them"));
    return true;
}

std::string SaveStore::replaceWithSalvage(const std::vector<Row>& rows, std::string& failure) {
    const std::string temporary = path_ + ".salvage";
    std::error_code error;
    fs::remove(temporary, error);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // WAL is the store's journal, kept in the header; FULL syncs every commit to disk.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kUpsert, -1, &upsert, nullptr);
    std::vector<std::string> reports;
    if (rc == SQLITE_OK && !rows.empty())
        writeRowsTo(
            db, upsert, rows.size(), false,
            [&](size_t i, std::string& text) {
                text = rows[i].value;
                return std::pair{std::string_view(rows[i].key), std::string_view(rows[i].type)};
            },
            reports);
    if (rc != SQLITE_OK) failure = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (failure.empty() && !reports.empty()) failure = reports.front();
    sqlite3_finalize(upsert);
    // The last connection's close moves the WAL into the file and removes it.
    if (sqlite3_close(db) != SQLITE_OK && failure.empty()) failure = "closing the salvaged store failed";
    // Locked before it takes the save's name, so a game starting meanwhile meets the lock.
    const int fd = failure.empty() ? ::open(temporary.c_str(), O_RDWR | O_CLOEXEC) : -1;
    if (failure.empty() && (fd < 0 || ::fsync(fd) != 0)) failure = "cannot sync the salvaged store to disk";
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    std::string aside;
    if (failure.empty()) aside = keepAside(failure);
    if (!aside.empty()) {
        if (hooks().failSalvageRename)
            error = std::make_error_code(std::errc::io_error);
        else
            fs::rename(temporary, path_, error);
        if (error) {
            // The damaged file stays at the save's name as it was: its journal goes back beside it,
            // and its second name goes (the file keeps its bytes under the first).
            failure = error.message();
            for (const char* companion : {"-wal", "-shm"}) {
                std::error_code ignored;
                if (fs::exists(aside + companion, ignored))
                    fs::rename(aside + companion, path_ + companion, ignored);
            }
            fs::remove(aside, error);
            aside.clear();
        }
    }
    if (aside.empty()) {
        if (fd >= 0) ::close(fd);
        fs::remove(temporary, error);
        return {};
    }
    syncFile(fs::path(path_).parent_path().string());
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = fd;
    created_ = false;
    return aside;
}

std::string SaveStore::keepAside(std::string& failure) {
    std::error_code error;
    std::string aside = path_ + ".corrupt-" + utcStamp();
    const std::string base = aside;
    for (int n = 2; fs::exists(aside, error) || fs::exists(aside + "-wal", error); ++n)
        aside = base + "-" + std::to_string(n);
    // A second name for the same bytes: until the salvaged store takes its place, the damaged file
    // keeps its own name too.
    fs::create_hard_link(path_, aside, error);
    if (error) {
        error.clear();
        fs::copy_file(path_, aside, error);
    }
    if (error) {
        failure = error.message();
        return {};
    }
    // The companions go before the salvaged store arrives, which must not meet the damaged
    // file's journal.
    for (const char* companion : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(path_ + companion, ignored)) fs::rename(path_ + companion, aside + companion, ignored);
    }
    syncFile(fs::path(aside).parent_path().string());
    return aside;
}

std::vector<Row> SaveStore::rowsOfImage(const std::string& image) {
    sqlite3* db = nullptr;
    std::vector<Row> rows;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
        if (copy) {
            std::memcpy(copy, image.data(), image.size());
            if (sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(image.size()),
                                    static_cast<sqlite3_int64>(image.size()),
                                    SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) ==
                SQLITE_OK)
                rows = scanRows(db);
        }
    }
    sqlite3_close(db);
    return rows;
}

SaveStore::~SaveStore() {
    // An open batch was never committed: like a rolled-back transaction, none of it is written.
    staged_->clear();
    flush();
    writer_.reset();
    close();
    // Only now: closing a descriptor of the file would drop SQLite's own locks on it.
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SaveStore::startWriter() {
#ifdef __EMSCRIPTEN__
    // A browser page has no thread to spare and needs none: its file lives in memory (the page
    // copies it to the browser's storage in the background), so a commit takes a fraction of a
    // millisecond of the frame, and saves are written as the game runs.
    if (keeping_ == Keeping::Kept) goodCopy_ = std::make_unique<GoodCopy>(path_);
#else
    std::string problem;
    writer_ = Writer::start(path_, keeping_, problem);
    if (!writer_ && keeping_ == Keeping::Kept) goodCopy_ = std::make_unique<GoodCopy>(path_);
    if (!writer_)
        log_.warning("save store: cannot write " + inQuotes(path_) + " in the background (" + problem +
                     "); saves are written as the game runs");
#endif
}

SaveStore::OpenResult SaveStore::openFile(std::string& problem, std::vector<Row>& salvaged) {
    fs::path parent = fs::path(path_).parent_path();
    std::error_code error;
    // A file this store made a moment ago to lock it is new, not cut short.
    if (const auto size = fs::file_size(path_, error); !error && size < kHeaderBytes && !created_) {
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
    // A database of other tables is no save the game made: its rows shaped like slots are salvaged.
    if (std::string any;
        hasTable == SQLITE_DONE && firstRow(db_, "SELECT 1 FROM sqlite_schema", any) == SQLITE_ROW)
        return fail(SQLITE_CORRUPT, "check", "it holds tables but no \"slots\" table");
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

    if (keeping_ == Keeping::ThisRunOnly) {
        rc = sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "no syncing", sqlite3_errmsg(db_));
    }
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

}  // namespace host
