// The save store over arbitrary file bytes: the input is written as the save file and opened;
// every key it holds is loaded as every stored type, a value is saved, and the file is opened
// once more.
#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <vector>

#include "fuzz/Targets.h"
#include "fuzz/Workspace.h"
#include "host/Log.h"
#include "host/SaveStore.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

/// A value saved after the load, which the next open must find.
constexpr const char* kProbeKey = "fuzzProbe";
constexpr int kProbeValue = 4321;
/// Keys read from one file at most; a save holds about twenty.
constexpr int kMaxKeys = 64;

/// The keys stored in the file at `path`, read past the store; none when it cannot be read.
std::vector<std::string> storedKeys(const std::string& path) {
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT key FROM slots LIMIT " + std::to_string(kMaxKeys);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                if (text) keys.emplace_back(reinterpret_cast<const char*>(text));
            }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return keys;
}

/// Whether a file moved aside from `path` holds exactly `bytes`; `found` says whether any was.
bool movedAsideWhole(const fs::path& path, std::string_view bytes, bool& found) {
    found = false;
    const std::string prefix = path.filename().string() + ".corrupt-";
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || name.ends_with("-wal") || name.ends_with("-shm")) continue;
        found = true;
        if (readBytes(entry.path()) == bytes) return true;
    }
    return false;
}

std::string firstComplaint(const host::Log& log) {
    for (const host::LogLine& line : log.lines())
        if (line.level != host::LogLevel::Info) return line.text;
    return "";
}

}  // namespace

std::string save(std::string_view input) {
    const Workspace& w = Workspace::get();
    fs::remove_all(w.dir() / "save");
    const std::string path = w.write("save/save.db", input);
    try {
        host::Log log;
        {
            host::SaveStore store(log, path);
            if (store.path().empty())
                return "the store neither used the save nor moved it aside: " + firstComplaint(log);
            for (const std::string& key : storedKeys(path)) {
                store.load(key, 0);
                store.load(key, false);
                store.load(key, std::vector<bool>{});
                store.load(key, std::vector<int>{});
            }
            host::SaveBatch batch(store);
            store.save(kProbeKey, kProbeValue);
        }
        bool movedAside = false;
        if (!movedAsideWhole(path, input, movedAside) && movedAside)
            return "the save moved aside does not hold the bytes the player had";

        host::Log again;
        host::SaveStore reopened(again, path);
        if (const std::string complaint = firstComplaint(again); !complaint.empty())
            return "the save the store wrote does not open cleanly: " + complaint;
        if (reopened.load(kProbeKey, 0) != kProbeValue) return "a value saved after the load was lost";
    } catch (const std::exception& e) {
        return std::string("the save stopped the game with an unexpected failure: ") + e.what();
    }
    return "";
}

}  // namespace fuzz
