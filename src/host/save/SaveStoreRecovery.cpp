// Reading a damaged save's pages directly; the design note is in SaveStoreRecovery.h.
#include "host/save/SaveStoreRecovery.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "host/save/SaveStoreFormat.h"

namespace host::savestore {

namespace {

/// Where the file header keeps the page size and the bytes reserved per page.
constexpr size_t kPageSizeOffset = 16;
constexpr size_t kReservedOffset = 20;
constexpr uint32_t kMinPageSize = 512;
constexpr uint32_t kMaxPageSize = 65536;
/// SQLite's own default, which every save the game makes uses.
constexpr uint32_t kUsualPageSize = 4096;
/// A page's usable part is never below this (SQLite's own rule).
constexpr uint32_t kMinUsable = 480;
/// B-tree page kinds (the first byte of a page's header).
constexpr uint8_t kTableInterior = 0x05;
constexpr uint8_t kTableLeaf = 0x0d;
/// The WAL's header and each frame's header.
constexpr size_t kWalHeaderBytes = 32;
constexpr size_t kFrameHeaderBytes = 24;
constexpr uint32_t kWalMagic = 0x377f0682;
/// The first bytes of every SQLite file.
constexpr char kMagic[] = "SQLite format 3";
/// The types the game writes into a slot's `type` column.
constexpr std::string_view kTypeNames[] = {Slot<int>::name, Slot<bool>::name, Slot<std::vector<bool>>::name,
                                           Slot<std::vector<int>>::name};

uint32_t big32(std::string_view b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

uint16_t big16(std::string_view b, size_t at) {
    return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

void putBig32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

bool isPageSize(uint32_t size) {
    return size >= kMinPageSize && size <= kMaxPageSize && (size & (size - 1)) == 0;
}

/// The page size the header names, or 0.
uint32_t headerPageSize(std::string_view file) {
    if (file.size() < kHeaderBytes) return 0;
    const uint32_t raw = big16(file, kPageSizeOffset);
    const uint32_t size = raw == 1 ? kMaxPageSize : raw;
    return isPageSize(size) ? size : 0;
}

/// Reads a SQLite varint at `at`; false when the bytes run out.
bool varint(std::string_view b, size_t& at, uint64_t& out) {
    out = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= b.size()) return false;
        const uint8_t byte = uint8_t(b[at++]);
        if (i == 8) {
            out = (out << 8) | byte;
            return true;
        }
        out = (out << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return true;
    }
    return true;
}

/// The pages of the file with the committed WAL frames laid over them.
class Pages {
public:
    Pages(std::string_view file, uint32_t pageSize, uint32_t usable)
        : file_(file), pageSize_(pageSize), usable_(usable) {}

    void overlay(uint32_t number, std::string_view page) { overlay_[number] = page; }

    /// Page `number` (from 1), possibly short when the file is cut inside it; empty when missing.
    std::string_view page(uint32_t number) const {
        if (auto it = overlay_.find(number); it != overlay_.end()) return it->second;
        const uint64_t start = uint64_t(number - 1) * pageSize_;
        if (number == 0 || start >= file_.size()) return {};
        return file_.substr(start, std::min<uint64_t>(pageSize_, file_.size() - start));
    }
    uint32_t count() const {
        uint32_t n = uint32_t((file_.size() + pageSize_ - 1) / pageSize_);
        if (!overlay_.empty()) n = std::max(n, overlay_.rbegin()->first);
        return n;
    }
    uint32_t usable() const { return usable_; }

private:
    std::string_view file_;
    uint32_t pageSize_;
    uint32_t usable_;
    std::map<uint32_t, std::string_view> overlay_;
};

/// One column of a record as the game's text; nullopt for a NULL, a blob or a fraction.
using Column = std::optional<std::string>;

/// The columns of the record `payload`; empty when it does not parse.
std::vector<Column> decodeRecord(std::string_view payload) {
    std::vector<Column> columns;
    size_t at = 0;
    uint64_t headerSize = 0;
    if (!varint(payload, at, headerSize) || headerSize > payload.size() || headerSize < at) return {};
    size_t body = size_t(headerSize);
    while (at < headerSize) {
        uint64_t type = 0;
        if (!varint(payload, at, type)) return {};
        static constexpr size_t kIntBytes[] = {0, 1, 2, 3, 4, 6, 8};
        if (type >= 1 && type <= 6) {
            const size_t n = kIntBytes[type];
            if (body + n > payload.size()) return {};
            int64_t v = int8_t(payload[body]);
            for (size_t i = 1; i < n; ++i) v = (v << 8) | uint8_t(payload[body + i]);
            columns.push_back(std::to_string(v));
            body += n;
        } else if (type == 7) {
            if (body + 8 > payload.size()) return {};
            uint64_t bits = 0;
            for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | uint8_t(payload[body + i]);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // 2^53: every whole number below it is exact in a double.
            const bool whole = std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0;
            columns.push_back(whole ? Column(std::to_string(int64_t(d))) : std::nullopt);
            body += 8;
        } else if (type == 8 || type == 9) {
            columns.push_back(type == 8 ? "0" : "1");
        } else if (type >= 12) {
            const uint64_t n = (type - 12) / 2;
            if (n > payload.size() - body) return {};
            columns.push_back(type % 2 ? Column(std::string(payload.substr(body, size_t(n)))) : std::nullopt);
            body += size_t(n);
        } else {
            columns.push_back(std::nullopt);
        }
    }
    return columns;
}

/// Reads the b-trees of a table from the pages.
class TableReader {
public:
    explicit TableReader(const Pages& pages) : pages_(pages) {}

    /// Every record of the table rooted at `root`, in key order as far as the pages hold.
    std::vector<std::vector<Column>> walk(uint32_t root) {
        std::vector<std::vector<Column>> records;
        std::set<uint32_t> seen;
        walkPage(root, seen, records);
        return records;
    }

    /// The records of the table leaf `page` (page 1 has the file header first).
    void leafRecords(uint32_t number, std::vector<std::vector<Column>>& records) const {
        const std::string_view page = pages_.page(number);
        const size_t top = number == 1 ? kHeaderBytes : 0;
        if (page.size() < top + 8 || uint8_t(page[top]) != kTableLeaf) return;
        const uint16_t cells = big16(page, top + 3);
        for (uint16_t i = 0; i < cells; ++i) {
            const size_t pointer = top + 8 + 2 * size_t(i);
            if (pointer + 2 > page.size()) return;
            if (std::string payload; cellPayload(page, big16(page, pointer), payload)) {
                std::vector<Column> record = decodeRecord(payload);
                if (!record.empty()) records.push_back(std::move(record));
            }
        }
    }

private:
    void walkPage(uint32_t number, std::set<uint32_t>& seen, std::vector<std::vector<Column>>& records) {
        if (number == 0 || number > pages_.count() || !seen.insert(number).second) return;
        const std::string_view page = pages_.page(number);
        const size_t top = number == 1 ? kHeaderBytes : 0;
        if (page.size() < top + 8) return;
        if (uint8_t(page[top]) == kTableLeaf) {
            leafRecords(number, records);
            return;
        }
        if (uint8_t(page[top]) != kTableInterior || page.size() < top + 12) return;
        const uint16_t cells = big16(page, top + 3);
        for (uint16_t i = 0; i < cells; ++i) {
            const size_t pointer = top + 12 + 2 * size_t(i);
            if (pointer + 2 > page.size()) break;
            const size_t cell = big16(page, pointer);
            if (cell + 4 <= page.size()) walkPage(big32(page, cell), seen, records);
        }
        walkPage(big32(page, top + 8), seen, records);
    }

    /// The whole payload of the table leaf cell at `at`, following its overflow pages.
    bool cellPayload(std::string_view page, size_t at, std::string& payload) const {
        uint64_t size = 0;
        uint64_t rowid = 0;
        if (!varint(page, at, size) || !varint(page, at, rowid)) return false;
        const uint64_t usable = pages_.usable();
        // How much of a payload stays on the leaf page (SQLite's file format).
        const uint64_t maxLocal = usable - 35;
        const uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
        uint64_t local = size;
        if (size > maxLocal) {
            const uint64_t k = minLocal + (size - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (at + local > page.size()) return false;
        payload.assign(page.substr(at, size_t(local)));
        if (local == size) return true;
        if (at + local + 4 > page.size()) return false;
        uint32_t next = big32(page, at + size_t(local));
        std::set<uint32_t> seen;
        while (payload.size() < size) {
            if (next == 0 || !seen.insert(next).second) return false;
            const std::string_view overflow = pages_.page(next);
            if (overflow.size() < 4) return false;
            const size_t take = size_t(std::min<uint64_t>(size - payload.size(), usable - 4));
            if (4 + take > overflow.size()) return false;
            payload.append(overflow.substr(4, take));
            next = big32(overflow, 0);
        }
        return true;
    }

    const Pages& pages_;
};

bool sameName(const std::string& a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// Adds the record as a row when it has the three columns of a slot; with `typed`, only when its
/// type is one the game writes. A later row of a key replaces an earlier one.
void addRow(const std::vector<Column>& record, bool typed, std::vector<Row>& rows) {
    if (record.size() != 3 || !record[0] || !record[1] || !record[2]) return;
    if (typed && std::find(std::begin(kTypeNames), std::end(kTypeNames), *record[1]) == std::end(kTypeNames))
        return;
    Row row{*record[0], *record[1], *record[2]};
    auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == row.key; });
    if (same != rows.end())
        *same = std::move(row);
    else
        rows.push_back(std::move(row));
}

/// The slot rows the pages hold: through the schema when it names the table, else by shape.
std::vector<Row> rowsAt(const Pages& pages) {
    TableReader reader(pages);
    std::vector<Row> rows;
    for (const std::vector<Column>& entry : reader.walk(1)) {
        // sqlite_schema(type, name, tbl_name, rootpage, sql)
        if (entry.size() < 4 || !entry[0] || *entry[0] != "table" || !entry[1] ||
            !sameName(*entry[1], "slots") || !entry[3])
            continue;
        const long long root = std::atoll(entry[3]->c_str());
        if (root <= 1 || root > static_cast<long long>(pages.count())) continue;
        for (const std::vector<Column>& record : reader.walk(uint32_t(root))) addRow(record, false, rows);
    }
    if (!rows.empty()) return rows;
    std::vector<std::vector<Column>> records;
    for (uint32_t n = 1; n <= pages.count(); ++n) reader.leafRecords(n, records);
    for (const std::vector<Column>& record : records) addRow(record, true, rows);
    return rows;
}

/// Whether the WAL's first 32-bit words are big-endian for its checksums.
bool walBigEndian(std::string_view wal) {
    return (big32(wal, 0) & 1) != 0;
}

/// Adds the checksum of `bytes` (a multiple of 8 long) to s0, s1, as the WAL computes it.
void walChecksum(std::string_view bytes, bool bigEndian, uint32_t& s0, uint32_t& s1) {
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint32_t x0 = big32(bytes, i);
        uint32_t x1 = big32(bytes, i + 4);
        if (!bigEndian) {
            x0 = __builtin_bswap32(x0);
            x1 = __builtin_bswap32(x1);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

/// Walks the frames of `wal`; calls `frame(pageNumber, page)` for each committed one, in order.
template <class Frame>
WalCheck walkWal(std::string_view wal, const Frame& frame) {
    WalCheck check;
    if (wal.size() < kWalHeaderBytes || (big32(wal, 0) & ~1u) != kWalMagic) return check;
    const uint32_t pageSize = big32(wal, 8);
    const size_t frames =
        isPageSize(pageSize) ? (wal.size() - kWalHeaderBytes) / (kFrameHeaderBytes + pageSize) : 0;
    const bool bigEndian = walBigEndian(wal);
    uint32_t s0 = 0;
    uint32_t s1 = 0;
    walChecksum(wal.substr(0, 24), bigEndian, s0, s1);
    if (s0 != big32(wal, 24) || s1 != big32(wal, 28) || !isPageSize(pageSize)) {
        check.damaged = frames;
        return check;
    }
    const uint32_t salt1 = big32(wal, 16);
    const uint32_t salt2 = big32(wal, 20);
    size_t valid = 0;
    std::vector<std::pair<uint32_t, std::string_view>> uncommitted;
    for (size_t i = 0; i < frames; ++i) {
        const std::string_view head =
            wal.substr(kWalHeaderBytes + i * (kFrameHeaderBytes + pageSize), kFrameHeaderBytes);
        const std::string_view page =
            wal.substr(kWalHeaderBytes + i * (kFrameHeaderBytes + pageSize) + kFrameHeaderBytes, pageSize);
        if (big32(head, 8) != salt1 || big32(head, 12) != salt2) break;
        uint32_t c0 = s0;
        uint32_t c1 = s1;
        walChecksum(head.substr(0, 8), bigEndian, c0, c1);
        walChecksum(page, bigEndian, c0, c1);
        if (c0 != big32(head, 16) || c1 != big32(head, 20)) {
            // Frames of this generation from here on: written, but not as SQLite can trust them.
            for (size_t j = i; j < frames; ++j) {
                const std::string_view later =
                    wal.substr(kWalHeaderBytes + j * (kFrameHeaderBytes + pageSize), kFrameHeaderBytes);
                if (big32(later, 8) == salt1 && big32(later, 12) == salt2) ++check.damaged;
            }
            // Uncommitted frames before the damage belong to the save it cut short.
            check.damaged += i - valid;
            return check;
        }
        s0 = c0;
        s1 = c1;
        uncommitted.emplace_back(big32(head, 0), page);
        if (big32(head, 4) != 0) {
            for (const auto& [number, bytes] : uncommitted) frame(number, bytes);
            uncommitted.clear();
            valid = i + 1;
        }
    }
    check.committed = valid;
    return check;
}

}  // namespace

WalCheck checkWal(std::string_view wal) {
    return walkWal(wal, [](uint32_t, std::string_view) {});
}

std::vector<Row> rowsFromPages(std::string_view file, std::string_view wal) {
    std::vector<uint32_t> sizes;
    auto candidate = [&](uint32_t size) {
        if (isPageSize(size) && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    };
    candidate(headerPageSize(file));
    if (wal.size() >= kWalHeaderBytes) candidate(big32(wal, 8));
    candidate(kUsualPageSize);
    for (uint32_t size = kMinPageSize; size <= kMaxPageSize; size *= 2) candidate(size);
    std::vector<Row> best;
    for (uint32_t size : sizes) {
        uint32_t reserved = file.size() > kReservedOffset ? uint8_t(file[kReservedOffset]) : 0;
        if (size - reserved < kMinUsable) reserved = 0;
        Pages pages(file, size, size - reserved);
        if (wal.size() >= kWalHeaderBytes && big32(wal, 8) == size)
            walkWal(wal, [&](uint32_t number, std::string_view page) { pages.overlay(number, page); });
        std::vector<Row> rows = rowsAt(pages);
        if (rows.size() > best.size()) best = std::move(rows);
    }
    return best;
}

std::string withRepairedHeader(std::string_view file) {
    uint32_t size = headerPageSize(file);
    if (!size) size = kUsualPageSize;
    if (file.size() < size) return {};
    std::string repaired(file);
    const uint32_t pages = uint32_t(file.size() / size);
    repaired.resize(size_t(pages) * size);
    std::string header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    header[kPageSizeOffset] = char(size == kMaxPageSize ? 0 : (size >> 8));
    header[kPageSizeOffset + 1] = char(size == kMaxPageSize ? 1 : 0);
    header[kWriteFormatOffset] = 1;  // write and read formats: rollback journal, which a copy in memory reads
    header[kWriteFormatOffset + 1] = 1;
    header[21] = 64;  // payload fractions, fixed by the format
    header[22] = 32;
    header[23] = 32;
    putBig32(header, 24, 1);      // change counter
    putBig32(header, 28, pages);  // the file's size in pages, trusted because of byte 92
    putBig32(header, 44, 4);      // schema format
    putBig32(header, 56, 1);      // text encoding: UTF-8
    putBig32(header, 92, 1);      // the change counter the size is valid for
    putBig32(header, 96, 3040000);
    // The schema cookie stays as it was, so that nothing else changes meaning.
    if (file.size() >= kHeaderBytes) std::memcpy(header.data() + 40, file.data() + 40, 4);
    repaired.replace(0, kHeaderBytes, header);
    return repaired;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void GoodCopy::afterSave(sqlite3* db, std::vector<std::string>& reports) {
    const auto now =
        std::chrono::steady_clock::now() + std::chrono::seconds(SaveStore::hooks().clockAheadSeconds.load());
    if (made_ && now - *made_ < kInterval) return;
    made_ = now;
    const std::string temporary = path_ + ".tmp";
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    sqlite3_stmt* vacuum = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &vacuum, nullptr);
    if (rc == SQLITE_OK) rc = bindText(vacuum, 1, temporary);
    if (rc == SQLITE_OK) rc = sqlite3_step(vacuum);
    std::string problem = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(vacuum);
    std::error_code error;
    if (problem.empty() && !syncFile(temporary)) problem = "cannot sync it to disk";
    if (problem.empty()) std::filesystem::rename(temporary, path_, error);
    if (problem.empty() && error) problem = error.message();
    if (problem.empty()) {
        syncFile(std::filesystem::path(path_).parent_path().string());
        return;
    }
    std::filesystem::remove(temporary, ignored);
    if (warned_) return;
    warned_ = true;
    reports.push_back("save store: cannot keep a copy of the last good save at " + inQuotes(path_) + " (" +
                      problem + "); the previous copy stays");
}

}  // namespace host::savestore
