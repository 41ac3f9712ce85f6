/*
 * Holds an exclusive flock through a descriptor that stays open for the object's life; closing it
 * gives the lock up.
 */
#include "app/SaveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace app {

SaveLock::SaveLock(const std::string& savePath) {
    const std::filesystem::path parent = std::filesystem::path(savePath).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    fd_ = ::open((savePath + kSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // errno is read before close(), which may overwrite it; other failures leave the game
    // unlocked.
    heldElsewhere_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
}

SaveLock::~SaveLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace app
