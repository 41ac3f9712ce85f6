// The save store over arbitrary file bytes: the input is written as the save file and opened;
// every key it holds is loaded as every stored type, a value is saved, and the file is opened
// once more. An input that starts with "DMG:" is instead a list of damages to a save the game
// wrote (three bytes each: an offset in two bytes, then bits to flip there), so that the store
// meets files that are nearly whole and takes the path through salvage; a save damaged in its
// header alone must keep every value.
#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/GlobalVariables.h"
#include "core/SaveSlots.h"
#include "fuzz/Targets.h"
#include "fuzz/Workspace.h"
#include "host/Log.h"
#include "host/save/SaveStore.h"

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

/// Marks an input as damages to the game's own save.
constexpr std::string_view kDamageTag = "DMG:";

/// What the made save holds in slot `i` of the game's slots, of that slot's type.
int madeValue(int, size_t i) {
    return static_cast<int>(i) * 7;
}
bool madeValue(bool, size_t i) {
    return i % 2 == 0;
}
std::vector<bool> madeValue(const std::vector<bool>&, size_t i) {
    return {true, false, i % 2 == 0};
}
std::vector<int> madeValue(const std::vector<int>&, size_t i) {
    return {250, 0, static_cast<int>(i)};
}

/// Runs `use(key, value)` for each slot of the game's save, with the value the made save holds.
template <class Use>
void forEachMadeSlot(const Use& use) {
    const GlobalVariables defaults;
    for (size_t i = 0; i < kSaveSlots.size(); ++i)
        std::visit([&](auto member) { use(kSaveSlots[i].key, madeValue(defaults.*member, i)); },
                   kSaveSlots[i].member);
}

/// A save as the game writes it, made once: every slot of the game, lists among them.
const std::string& gameSave() {
    static const std::string bytes = [] {
        const std::string path = Workspace::get().write("made/save.db", "");
        fs::remove(path);
        {
            host::Log log;
            host::SaveStore store(log, path);
            host::SaveBatch batch(store);
            forEachMadeSlot([&](const char* key, const auto& value) { store.save(key, value); });
        }
        return readBytes(path);
    }();
    return bytes;
}

/// Whether `store` holds every slot of gameSave().
bool holdsTheGameSave(host::SaveStore& store) {
    bool holds = true;
    forEachMadeSlot([&](const char* key, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        holds = holds && store.has(key) && store.load(key, T{}) == value;
    });
    return holds;
}

/// gameSave() with the damages of `input` (after the tag); `headerOnly` says whether they all lie
/// in the file's first 100 bytes.
std::string damaged(std::string_view input, bool& headerOnly) {
    std::string bytes = gameSave();
    headerOnly = true;
    for (size_t i = kDamageTag.size(); i + 3 <= input.size() && !bytes.empty(); i += 3) {
        const size_t offset =
            ((static_cast<unsigned char>(input[i]) << 8) | static_cast<unsigned char>(input[i + 1])) %
            bytes.size();
        bytes[offset] = static_cast<char>(bytes[offset] ^ input[i + 2]);
        headerOnly = headerOnly && offset < 100;
    }
    return bytes;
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
    bool headerOnly = false;
    const bool damages = input.starts_with(kDamageTag);
    const std::string file = damages ? damaged(input, headerOnly) : std::string(input);
    input = file;
    const std::string path = w.write("save/save.db", input);
    try {
        host::Log log;
        {
            host::SaveStore store(log, path);
            if (store.path().empty())
                return "the store neither used the save nor moved it aside: " + firstComplaint(log);
            if (damages && headerOnly && !holdsTheGameSave(store))
                return "a save damaged in its header alone lost values: " + firstComplaint(log);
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
