// The save store's typed saves and loads, and its batches.
//
// Needs: an open store (SaveStoreOpen.cpp) and, for a file, its writer thread
// (SaveStoreWriter.cpp). Algorithm: a save stages its value in the snapshot of the open batch
// (a lone save is a batch of one); the outermost commit hands the snapshot to the writer, or, for
// a store in memory, writes it at once. A load first waits for what was handed over, then reads
// the row under its key and decodes it as the type asked for, falling back with a warning.
// Data: the staged snapshot, the batch depth, and the writer's reports waiting to be logged.
#include "host/save/SaveStore.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "host/save/SaveStoreFormat.h"
#include "host/save/SaveStoreRecovery.h"
#include "host/save/SaveStoreWriter.h"

namespace host {

using namespace savestore;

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
void SaveStore::save(std::string_view key, std::int64_t value) {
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
std::int64_t SaveStore::load(std::string_view key, std::int64_t fallback) {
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
        std::vector<std::string> found;
        const bool saved = staged_->writeTo(db_, upsert_.get(), found);
        failure_ = saved || found.empty() ? std::string() : found.front();
        failures_->fold(saved, found);
        reports_.insert(reports_.end(), found.begin(), found.end());
        if (saved && goodCopy_) goodCopy_->afterSave(db_, reports_);
        staged_->clear();
    }
    // The writer has just been woken and may hold the lock: the frame does not wait for it.
    deliverReports(false);
}

void SaveStore::flush() {
    if (writer_) writer_->flush();
    deliverReports(true);
}

std::string SaveStore::saveFailure() {
    flush();
    return writer_ ? writer_->failure() : failure_;
}

void SaveStore::deliverReports(bool wait) {
    if (writer_) writer_->takeReports(reports_, wait);
    for (const std::string& report : reports_) log_.warning(report);
    reports_.clear();
}

std::vector<SaveStore::Row> SaveStore::rows() {
    flush();
    return db_ ? scanRows(db_) : std::vector<Row>{};
}

bool SaveStore::has(std::string_view key) {
    std::string type;
    std::string value;
    return read(key, type, value);
}

}  // namespace host
