/*
 * Gives one run a private temporary folder and clears those that killed runs left behind. The
 * constructor sweeps first, then makes its own folder and takes an exclusive flock on it. Another
 * run's sweep tests that lock to tell a folder in use from an abandoned one.
 */
#include "app/run/FreshSave.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

FreshSave::FreshSave() {
    const fs::path temp = fs::temp_directory_path();
    removeStale(temp);
    std::string pattern = (temp / (std::string(kFolderPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for --fresh (" + pattern +
                                 "): " + std::strerror(errno));
    folder_ = pattern;
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
}

FreshSave::~FreshSave() {
    std::error_code ignored;
    // Deleted before the descriptor closes, so the lock still covers the removal; the error_code
    // overload keeps a failure from throwing out of the destructor.
    fs::remove_all(folder_, ignored);
    if (fd_ >= 0) ::close(fd_);
}

void FreshSave::removeStale(const fs::path& temp) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
        std::error_code ignored;
        if (!entry.path().filename().string().starts_with(kFolderPrefix) || !entry.is_directory(ignored) ||
            entry.is_symlink(ignored))
            continue;
        const auto changed = fs::last_write_time(entry.path(), ignored);
        // Covers the gap between mkdtemp and flock: a folder changed 10 s ago is skipped, one
        // changed 90 s ago goes on to the lock test.
        if (ignored || now - changed < kStaleAfter) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Only this user's own runs: another user's folder is theirs to clear.
        struct stat owner {};
        if (::fstat(fd, &owner) != 0 || owner.st_uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        // A running game holds its folder's lock; a killed one held it no longer.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), ignored);
        ::close(fd);
    }
}

}  // namespace app
