#pragma once
// The analytics client: progression events appended as JSON lines to a local file, one object per
// line, for example
//   {"time":"2026-12-23T01:15:02.417Z","session":"5f0c…","status":"start","name":"00"}
// Nothing leaves the machine. Writing is best effort: a line that cannot be written is skipped,
// never reported, and play goes on.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// What a progression event reports about the named stage.
enum class ProgressionStatus { Start, Complete, Fail };

class AnalyticsClient {
public:
    /// One event as sent.
    struct Event {
        /// Seconds since the client was made.
        double time;
        /// Session id at the time of the event; empty before initialize().
        std::string session;
        /// "start", "complete" or "fail".
        std::string status;
        /// Progression name, e.g. "00".
        std::string name;
    };

    /// Events go as JSON lines to `path` (the file and its folders are created on the first event,
    /// later events are appended); an empty path keeps them in memory only.
    explicit AnalyticsClient(std::string path);

    /// Starts the session with a fresh random id (not drawn from the game's seeded random source,
    /// so `--seed` runs stay repeatable and still get distinct sessions). Once started, further
    /// calls keep the session: every `GManager` initialises, including a duplicate that then
    /// destroys itself, and that must not split one run into two sessions.
    void initialize();
    bool initialized() const { return !session_.empty(); }

    /// Records one event and appends its line to the file. Before initialize() the event is still
    /// recorded, with an empty session id (the game always initialises first).
    void progressionEvent(ProgressionStatus status, std::string_view name);

    /// Every event sent by this client, oldest first (for tests and the state dump).
    const std::vector<Event>& events() const { return events_; }

private:
    std::string path_;
    std::chrono::steady_clock::time_point start_;
    std::string session_;
    std::vector<Event> events_;

    void append(const Event& event) const;
};

}  // namespace host
