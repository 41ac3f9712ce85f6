#include "host/files/AnalyticsClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

namespace host {

namespace {

std::string_view statusName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "start";
        case ProgressionStatus::Complete:
            return "complete";
        case ProgressionStatus::Fail:
            return "fail";
    }
    return "unknown";
}

/// A random (version 4) UUID in its usual text form, from the operating system's entropy.
std::string randomSessionId() {
    std::random_device device;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t word = device();
        for (int b = 0; b < 4; ++b) bytes[i + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

/// The wall-clock time now, in UTC ISO-8601 with milliseconds: 2026-12-23T01:15:02.417Z.
std::string utcNow() {
    auto now = std::chrono::system_clock::now();
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

}  // namespace

AnalyticsClient::AnalyticsClient(std::string path)
    : path_(std::move(path)), start_(std::chrono::steady_clock::now()) {}

void AnalyticsClient::initialize() {
    if (session_.empty()) session_ = randomSessionId();
}

void AnalyticsClient::progressionEvent(ProgressionStatus status, std::string_view name) {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    events_.push_back({since.count(), session_, std::string(statusName(status)), std::string(name)});
    if (!path_.empty()) append(events_.back());
}

void AnalyticsClient::append(const Event& event) const {
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // Opened without waiting, and written only when it is a regular file: a FIFO with no reader
    // (or a device) in its place would hold the game, or take the events nowhere.
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Field order as documented, so the file reads naturally.
        nlohmann::ordered_json line = {
            {"time", utcNow()}, {"session", event.session}, {"status", event.status}, {"name", event.name}};
        // A name that is not valid UTF-8 is written with replacement characters rather than lost.
        // One write per line keeps a line whole even if another writer appends to the same file.
        const std::string text =
            line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    }
    ::close(fd);
}

}  // namespace host
