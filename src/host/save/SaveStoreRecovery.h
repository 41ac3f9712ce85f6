#pragma once
// What a damaged save still holds, read from its bytes without trusting SQLite's view of them
// (internal to the save store).
//
// Needs: the bytes of the save file and of its -wal, as far as they could be read. Algorithm: the
// file format of SQLite is documented and our table is tiny, so the pages are read directly. The
// WAL's frames of the current generation overlay the file's pages up to the last commit whose
// checksums hold. The slots table is found through the schema on page 1 and walked from its root;
// where the schema cannot be read, every table leaf page is searched for records shaped like a
// slot (three text columns, the second a type the game writes). A header can also be rebuilt from
// what the file shows (its page size and length), so that SQLite itself reads a file whose header
// alone is damaged. Data: the pages by number, the rows found.
//
// Beside the save the store keeps a last-known-good copy, made by SQLite from the open store
// after a save went in (so a store that no longer reads makes none), written whole to a temporary
// file, synced and renamed over the old copy: it is always one complete store.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/save/SaveStore.h"

struct sqlite3;

namespace host::savestore {

/// The last-known-good copy of a store file, renewed after successful saves.
class GoodCopy {
public:
    /// The least time between two copies: the copy costs a file write and a disk sync.
    static constexpr std::chrono::seconds kInterval{60};

    /// The copy of the store at `storePath`.
    static std::string pathFor(const std::string& storePath) { return storePath + ".last-good"; }

    explicit GoodCopy(std::string storePath) : path_(pathFor(storePath)) {}
    /// Called after a save went into the store through `db`: renews the copy when the last one is
    /// older than kInterval (or none was made yet). A copy that fails adds one warning to
    /// `reports` for the session and leaves the previous copy as it was.
    void afterSave(sqlite3* db, std::vector<std::string>& reports);

private:
    std::string path_;
    /// When the last copy was made; none yet while unset.
    std::optional<std::chrono::steady_clock::time_point> made_;
    bool warned_ = false;
};

/// What the frames of a WAL say about the saves they hold.
struct WalCheck {
    /// Frames up to and with the last commit whose checksums hold: what SQLite reads.
    size_t committed = 0;
    /// Frames of the same generation past those, whose checksums fail: saves SQLite drops.
    size_t damaged = 0;
};

/// Syncs the file or folder at `path` to disk; false when it cannot. An empty path is the
/// working folder.
bool syncFile(const std::string& path);

/// Checks the frames of `wal` (the bytes of a -wal file) as SQLite does when it opens one.
WalCheck checkWal(std::string_view wal);

/// Every slot row the pages of `file` (with the committed frames of `wal` laid over them) hold,
/// one per key; empty when none can be read.
std::vector<Row> rowsFromPages(std::string_view file, std::string_view wal);

/// `file` with its first 100 bytes rebuilt as a header of a rollback-journal file SQLite reads,
/// from the page size and page count the file shows; empty when no page size fits.
std::string withRepairedHeader(std::string_view file);

}  // namespace host::savestore
