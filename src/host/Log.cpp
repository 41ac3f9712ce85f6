#include "host/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace host {

namespace {
spdlog::logger& echoLogger() {
    static auto logger = [] {
        auto l = spdlog::stderr_color_st("platehouse");
        l->set_pattern("[%l] %v");
        return l;
    }();
    return *logger;
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
    if (!echo_) return;
    switch (level) {
        case LogLevel::Debug:
            echoLogger().debug("{}", text);
            break;
        case LogLevel::Info: echoLogger().info("{}", text); break;
        case LogLevel::Warning: echoLogger().warn("{}", text); break;
        case LogLevel::Error: echoLogger().error("{}", text); break;
    }
}

int Log::count(std::string_view text) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace host
