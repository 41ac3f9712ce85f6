#pragma once
// The host log: the latest lines the game wrote, kept for tests and the state dump, and echoed
// through spdlog when echoing is on (headless runs). Only the newest kKeptLines are kept, so a
// message logged every physics step for hours costs a bounded amount of memory; the console folds
// a line repeated back to back into one "… repeated N times".
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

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
    /// How many of the newest lines are kept.
    static constexpr size_t kKeptLines = 2000;

    Log() = default;
    /// Echoes the count of a repetition still being folded.
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /// A plain message; the game's own texts ("capacity Full") go through here unchanged.
    void info(std::string_view text) { write(LogLevel::Info, text); }
    /// Engine detail worth keeping but not worth showing; echoed only when spdlog shows debug.
    void debug(std::string_view text) { write(LogLevel::Debug, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);

    /// The kept lines, oldest first.
    const std::deque<LogLine>& lines() const { return lines_; }
    /// Lines written but no longer kept (the oldest ones).
    size_t dropped() const { return dropped_; }
    /// How many kept lines have exactly this text (any level).
    int count(std::string_view text) const;
    void clear() {
        lines_.clear();
        dropped_ = 0;
    }

    /// Echo each line to standard error as it is written.
    void setEcho(bool echo) { echo_ = echo; }
    /// The least important lines echoed (Info unless told), for every log of the process.
    static void setEchoLevel(LogLevel level);
    /// Also echoes to `path` (made with its folder if need be), a file kept under `maxBytes`: when
    /// it grows past them it becomes `<name>.1.<extension>` (replacing the one before) and a new file starts.
    /// Only a regular file is written, opened without following a link or waiting on a pipe;
    /// false with `problem` (one warning's text) when the file cannot be opened so.
    static bool echoToFile(const std::string& path, size_t maxBytes, std::string& problem);

private:
    std::deque<LogLine> lines_;
    size_t dropped_ = 0;
    bool echo_ = false;
    /// The last line echoed, and how many times it came again since, unechoed.
    LogLine lastEchoed_{LogLevel::Info, {}};
    size_t repeats_ = 0;

    void echo(LogLevel level, std::string_view text);
    void echoRepeats();
};

/// Outside input (a file's key, a stored value, a path) cut to a short excerpt for a message: a
/// multi-megabyte string is quoted by its start and its length.
std::string excerpt(std::string_view text);

}  // namespace host
