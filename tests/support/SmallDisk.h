#pragma once
// A small disk for the save store's tests: while one lives, every SQLite file is written through
// it, and a write that would make the files of its folder (the -shm index aside) take more than
// its capacity fails as a full disk does, with SQLITE_FULL. Space freed by cutting a file short
// or removing it can be written again. Deterministic, unlike a real small volume, which tests
// cannot have on CI.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

class SmallDisk {
public:
    /// A disk for the files in `folder` that has room for `headroom` bytes more than they take now.
    SmallDisk(std::filesystem::path folder, std::int64_t headroom) : folder_(std::move(folder)) {
        capacity_ = used() + headroom;
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "platehouse-small-disk";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &SmallDisk::open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SmallDisk() {
        sqlite3_vfs_register(real_, 1);
        sqlite3_vfs_unregister(&vfs_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Bytes the files of the folder take, their -shm index aside (it lives in memory as much as on
    /// disk, and SQLite maps it rather than writing it).
    std::int64_t used() const {
        std::int64_t total = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
            std::error_code ignored;
            if (entry.is_regular_file(ignored) && !entry.path().string().ends_with("-shm"))
                total += static_cast<std::int64_t>(entry.file_size(ignored));
        }
        return total;
    }
    /// Gives the disk room for `headroom` bytes more than its files take now.
    void setHeadroom(std::int64_t headroom) { capacity_ = used() + headroom; }

private:
    struct File {
        sqlite3_file base;
        SmallDisk* disk;
        sqlite3_file* real;
    };

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* disk = static_cast<SmallDisk*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        f->disk = disk;
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        const int rc = disk->real_->xOpen(disk->real_, name, f->real, flags, outFlags);
        // SQLite closes a file whose methods are set, even after a failed open.
        f->base.pMethods = f->real->pMethods ? &kMethods : nullptr;
        return rc;
    }

    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        SmallDisk* disk = reinterpret_cast<File*>(file)->disk;
        sqlite3_int64 size = 0;
        real(file)->pMethods->xFileSize(real(file), &size);
        const sqlite3_int64 growth = offset + amount - size;
        if (growth > 0 && disk->used() + growth > disk->capacity_) return SQLITE_FULL;
        return real(file)->pMethods->xWrite(real(file), data, amount, offset);
    }

    static constexpr sqlite3_io_methods kMethods{
        3,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
            return real(f)->pMethods->xRead(real(f), data, amount, offset);
        },
        &SmallDisk::write,
        [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); },
        [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
            return real(f)->pMethods->xFetch(real(f), offset, amount, out);
        },
        [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
            return real(f)->pMethods->xUnfetch(real(f), offset, page);
        },
    };

    std::filesystem::path folder_;
    std::atomic<std::int64_t> capacity_{0};
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
};
