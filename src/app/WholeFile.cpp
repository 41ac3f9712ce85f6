#include "app/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace app {
namespace {

/// Tries at a free temporary name before giving up (each try a fresh random name).
constexpr int kNameTries = 100;
constexpr int kSuffixLetters = 8;

std::string reason(int error) {
    return std::strerror(error);
}

/// `path` with a random suffix no file has yet, created exclusively: a name already there (a
/// file, a link, a pipe left by anyone) is never opened, let alone written through.
int createTemporary(const std::string& path, std::string& temporary) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int tries = 0; tries < kNameTries; ++tries) {
        temporary = path + ".tmp-";
        for (int i = 0; i < kSuffixLetters; ++i) temporary += kLetters[letter(random)];
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

WholeFile::~WholeFile() {
    close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void WholeFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WholeFile::open(const std::string& path, std::string& problem, Kind kind, const std::string& what) {
    path_ = path;
    named_ = what.empty() ? path : what + " to " + path;
    struct stat target {};
    // The game's own file by its name, a link there included; an output as the name leads.
    const bool exists =
        (kind == Kind::Own ? ::lstat(path.c_str(), &target) : ::stat(path.c_str(), &target)) == 0;
    if (exists && kind == Kind::Output && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) {
        // A pipe nobody reads refuses at once rather than waiting for a reader.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else if (exists && !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
        problem = "cannot write " + named_ +
                  (S_ISDIR(target.st_mode) ? " (it is a folder)" : " (it is not a file: a pipe or a device)");
        return false;
    } else {
        fd_ = createTemporary(path, temporary_);
        if (fd_ < 0) temporary_.clear();
        // The file it replaces keeps who may read it.
        if (fd_ >= 0 && exists && S_ISREG(target.st_mode)) ::fchmod(fd_, target.st_mode & 07777);
    }
    if (fd_ < 0) {
        problem = "cannot write " + named_ + " (" + reason(errno) + ")";
        return false;
    }
    return true;
}

void WholeFile::write(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) flush();
}

bool WholeFile::flush() {
    size_t done = 0;
    while (error_ == 0 && fd_ >= 0 && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            error_ = ENOSPC;
        else if (errno != EINTR)
            error_ = errno;
    }
    buffer_.clear();
    return error_ == 0 && fd_ >= 0;
}

bool WholeFile::commit(std::string& problem) {
    if (fd_ < 0) {
        problem = "cannot write " + named_ + " (it was not opened)";
        return false;
    }
    // Safely on the disk before it takes the name, so a power cut leaves the old file or the new.
    if (flush() && !temporary_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) error_ = errno;
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    fd_ = -1;
    if (error_ != 0) {
        problem = "cannot write " + named_ + " (" + reason(error_) + ")";
        return false;
    }
    if (temporary_.empty()) return true;
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        problem = "cannot write " + named_ + " (" + reason(errno) + ")";
        return false;
    }
    temporary_.clear();
    return true;
}

namespace {

bool writeWhole(const std::string& path, std::string_view text, std::string& problem, WholeFile::Kind kind,
                const std::string& what) {
    WholeFile file;
    if (!file.open(path, problem, kind, what)) return false;
    file.write(text);
    return file.commit(problem);
}

}  // namespace

bool writeOwnFile(const std::string& path, std::string_view text, std::string& problem) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return writeWhole(path, text, problem, WholeFile::Kind::Own, {});
}

bool writeOutput(const std::string& path, std::string_view text, std::string& problem,
                 const std::string& what) {
    return writeWhole(path, text, problem, WholeFile::Kind::Output, what);
}

}  // namespace app
