#include "host/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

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
}  // namespace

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
