#include "host/Log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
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
}  // namespace

void Log::setEchoLevel(LogLevel level) {
    static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::debug, spdlog::level::info,
                                                            spdlog::level::warn, spdlog::level::err};
    echoLogger().set_level(kLevels[static_cast<int>(level)]);
}

bool Log::echoToFile(const std::string& path, size_t maxBytes, std::string& problem) {
    try {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        // One file before the current one is kept, so the log never takes much more than twice
        // maxBytes.
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_st>(path, maxBytes, 1);
        file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        auto& sinks = echoLogger().sinks();
        std::erase(sinks, echoFile);
        sinks.push_back(echoFile = std::move(file));
        // Every line reaches the file as it is written: a game killed or crashed leaves its last words.
        echoLogger().flush_on(spdlog::level::trace);
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        problem = "no log file: " + std::string(e.what());
        return false;
    }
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
