#pragma once
// The host log: every line the game writes, kept for tests and the state dump, and echoed through
// spdlog when echoing is on (headless runs).
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class LogLevel { Debug, Info, Warning, Error };

/// One logged line.
struct LogLine {
    LogLevel level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class Log {
public:
    /// A plain message; the game's own texts ("capacity Full") go through here unchanged.
    void info(std::string_view text) { write(LogLevel::Info, text); }
    /// Engine detail worth keeping but not worth showing; echoed only when spdlog shows debug.
    void debug(std::string_view text) { write(LogLevel::Debug, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);

    /// Every line written so far, oldest first.
    const std::vector<LogLine>& lines() const { return lines_; }
    /// How many lines have exactly this text (any level).
    int count(std::string_view text) const;
    void clear() { lines_.clear(); }

    /// Echo each line to standard error as it is written.
    void setEcho(bool echo) { echo_ = echo; }

private:
    std::vector<LogLine> lines_;
    bool echo_ = false;
};

}  // namespace host
