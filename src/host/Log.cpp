#include "host/Log.h"

#include <fcntl.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {

namespace {
/// Bytes of outside input a message quotes before cutting it.
constexpr size_t kExcerptBytes = 60;

spdlog::logger& echoLogger() {
    static auto logger = [] {
        auto l = spdlog::stderr_color_st("platehouse");
        l->set_pattern("[%l] %v");
        return l;
    }();
    return *logger;
}

/// The echo's file, if one was asked for; a later file replaces it.
std::shared_ptr<spdlog::sinks::sink> echoFile;

/// Opens `path` to append to, only as a regular file: never through a link, and never waiting on
/// a pipe (a FIFO there would stop the game inside open()). -1 with `problem` otherwise.
int openLogFile(const std::string& path, std::string& problem) {
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    problem = "no log file: " + path +
              (error == ELOOP || fd >= 0 ? " is not a file of the game's own (a link, a pipe, a folder)"
                                         : std::string(" cannot be opened (") + std::strerror(error) + ")") +
              "; the game plays on without one";
    return -1;
}

/// The log file: every line is written as it comes, so a game killed or crashed leaves its last
/// words; past `maxBytes` it becomes `<name>.1.<extension>` (replacing the one before) and a new
/// file starts, so the log never takes much more than twice `maxBytes`.
class LogFileSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    LogFileSink(std::string path, size_t maxBytes, int fd)
        : path_(std::move(path)), maxBytes_(maxBytes), fd_(fd) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
    }
    ~LogFileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (fd_ < 0) return;
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        if (size_ + line.size() > maxBytes_ && size_ > 0) rotate();
        if (fd_ < 0) return;
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
        size_ += line.size();
    }
    void flush_() override {}

private:
    std::string path_;
    size_t maxBytes_;
    int fd_;
    size_t size_ = 0;

    void rotate() {
        ::close(fd_);
        const std::filesystem::path p(path_);
        const std::string older =
            (p.parent_path() / (p.stem().string() + ".1" + p.extension().string())).string();
        ::rename(path_.c_str(), older.c_str());
        std::string ignored;
        fd_ = openLogFile(path_, ignored);
        size_ = 0;
    }
};
}  // namespace

void Log::setEchoLevel(LogLevel level) {
    static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::debug, spdlog::level::info,
                                                            spdlog::level::warn, spdlog::level::err};
    echoLogger().set_level(kLevels[static_cast<int>(level)]);
}

bool Log::echoToFile(const std::string& path, size_t maxBytes, std::string& problem) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const int fd = openLogFile(path, problem);
    if (fd < 0) return false;
    auto file = std::make_shared<LogFileSink>(path, maxBytes, fd);
    file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    auto& sinks = echoLogger().sinks();
    std::erase(sinks, echoFile);
    sinks.push_back(echoFile = std::move(file));
    return true;
}

Log::~Log() {
    echoRepeats();
}

void Log::write(LogLevel level, std::string_view text) {
    if (lines_.size() == kKeptLines) {
        // The oldest line lends its room to the new one: written over first (the text may be
        // that very line's), then moved to the back.
        LogLine& oldest = lines_.front();
        oldest.level = level;
        oldest.text.assign(text);
        LogLine reused = std::move(oldest);
        lines_.pop_front();
        ++dropped_;
        lines_.push_back(std::move(reused));
    } else {
        lines_.push_back({level, std::string(text)});
    }
    if (!echo_) return;
    if (level == lastEchoed_.level && text == lastEchoed_.text && !lastEchoed_.text.empty()) {
        ++repeats_;
        return;
    }
    echoRepeats();
    lastEchoed_.level = level;
    lastEchoed_.text.assign(text);
    echo(level, text);
}

void Log::echo(LogLevel level, std::string_view text) {
    switch (level) {
        case LogLevel::Debug:
            echoLogger().debug("{}", text);
            break;
        case LogLevel::Info:
            echoLogger().info("{}", text);
            break;
        case LogLevel::Warning:
            echoLogger().warn("{}", text);
            break;
        case LogLevel::Error:
            echoLogger().error("{}", text);
            break;
    }
}

void Log::echoRepeats() {
    if (repeats_ == 0) return;
    echo(lastEchoed_.level, "… repeated " + std::to_string(repeats_) + (repeats_ == 1 ? " time" : " times"));
    repeats_ = 0;
}

int Log::count(std::string_view text) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

std::string excerpt(std::string_view text) {
    if (text.size() <= kExcerptBytes) return std::string(text);
    size_t cut = kExcerptBytes;
    // Never split a UTF-8 sequence: back off over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "… (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace host
