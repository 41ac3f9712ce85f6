#pragma once
// The save store's file format, shared by its opening, its loads and its writer thread (no other
// part of the game includes this).
//
// Needs: SQLite and nlohmann/json. Data: one table, slots(key, type, value), every column text;
// `type` names the value's type ("int", "bool", "list of bool", "list of int") and `value` holds
// it as JSON text. Algorithm: a value is encoded to JSON and upserted under its key; decoding
// checks the JSON against the type the caller asks for, so a value of another type never loads.
// Several rows are written as one transaction that is rolled back whole when any part fails.
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Log.h"

namespace host::savestore {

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
/// A SQLite file starts with a header of this many bytes; a shorter file is no save store, even
/// though SQLite would take an empty one for a new database.
constexpr size_t kHeaderBytes = 100;
/// The header byte naming the file's write format: 1 (rollback journal) or 2 (WAL). A higher
/// number makes SQLite open the file read-only, which for a save means a damaged header.
constexpr size_t kWriteFormatOffset = 18;
/// What a slot of non-text columns is called in warnings.
constexpr std::string_view kForeignType = "blob";

/// A JSON integer that fits an int.
inline std::optional<int> decodeInt(const json& j) {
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

/// A whole number wider than an int (a moment in Unix seconds) is an "int" in the file too: the
/// file's text holds any whole number, and loading one too big for an int as an int gives the
/// nearest int.
template <>
struct Slot<std::int64_t> {
    static constexpr std::string_view name = "int";
    static json encode(std::int64_t v) { return v; }
    static std::optional<std::int64_t> decode(const json& j) {
        if (!j.is_number_integer()) return std::nullopt;
        if (j.is_number_unsigned() &&
            j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return j.get<std::int64_t>();
    }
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
inline int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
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

/// "an int", "a bool", "a list of int".
inline std::string withArticle(std::string_view typeName) {
    bool vowel = !typeName.empty() && std::string_view("aeiou").find(typeName[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(typeName);
}

inline std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

/// Stores one row through the prepared upsert; SQLITE_DONE when it went in.
inline int upsertRow(sqlite3_stmt* upsert, std::string_view key, std::string_view type,
                     std::string_view value) {
    ResetOnExit reset(upsert);
    int rc = bindText(upsert, 1, key);
    if (rc == SQLITE_OK) rc = bindText(upsert, 2, type);
    if (rc == SQLITE_OK) rc = bindText(upsert, 3, value);
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert);
    return rc;
}

/// Runs one SQL text without parameters; on failure adds `what` and SQLite's message to `reports`.
inline bool execReporting(sqlite3* db, const char* sql, std::string_view what,
                          std::vector<std::string>& reports) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    reports.push_back("save store: " + std::string(what) + " failed: " + sqlite3_errmsg(db));
    return false;
}

constexpr const char* kBatchLost = "save store: the batch was not saved; the store keeps its previous values";

/// Writes `count` rows through `db`: a lone save on its own, more (or a batch) as one transaction
/// that is rolled back whole when any part fails. `rowAt(i, text)` gives row i's key and type
/// and sets `text` to its value. Every problem goes to `reports` as one warning line.
///
/// A write the disk has no room for is tried once more after the journal has been moved into the
/// file and cut to nothing: on a small disk the -wal is what fills it (it only shrinks at a
/// checkpoint, and the automatic one waits for a journal of a thousand pages), while the save
/// itself is a few kilobytes.
template <class RowAt>
bool writeRowsTo(sqlite3* db, sqlite3_stmt* upsert, size_t count, bool alone, const RowAt& rowAt,
                 std::vector<std::string>& reports) {
    std::string text;
    int failed = SQLITE_OK;
    std::vector<std::string> found;
    auto writeRow = [&](size_t i) {
        const auto [key, type] = rowAt(i, text);
        if (upsertRow(upsert, key, type, text) == SQLITE_DONE) return true;
        failed = sqlite3_extended_errcode(db);
        found.push_back("save store: saving " + inQuotes(key) + " failed: " + sqlite3_errmsg(db));
        return false;
    };
    auto exec = [&](const char* sql, std::string_view what) {
        if (execReporting(db, sql, what, found)) return true;
        failed = sqlite3_extended_errcode(db);
        return false;
    };
    auto attempt = [&] {
        found.clear();
        failed = SQLITE_OK;
        if (alone && count == 1) return writeRow(0);
        // IMMEDIATE takes the write lock now, so no save inside the batch can meet a busy database.
        bool ok = exec("BEGIN IMMEDIATE", "starting a batch");
        for (size_t i = 0; ok && i < count; ++i) ok = writeRow(i);
        if (ok && exec("COMMIT", "committing a batch")) return true;
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        found.push_back(kBatchLost);
        return false;
    };
    bool saved = attempt();
    if (!saved && (failed & 0xff) == SQLITE_FULL &&
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK) {
        saved = attempt();
        if (saved)
            found.push_back(
                "save store: the disk was full; moved the journal into the save to make room, and the "
                "save went in");
    }
    reports.insert(reports.end(), found.begin(), found.end());
    return saved;
}

}  // namespace host::savestore
