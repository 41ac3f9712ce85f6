#pragma once
// SIGINT and SIGTERM ask a headless run to stop: the handler only sets a flag, and the run checks
// it between frames, then ends through the quit path so the state of that moment is saved.
#include <csignal>

namespace app {

class StopSignal {
public:
    /// Installs the handlers for the lifetime of this object; the previous ones come back after.
    /// Each handler works once: a second Ctrl-C stops a run that does not stop by itself.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    /// The signal that asked to stop while installed, or 0.
    static int received() { return received_; }

private:
    static void handle(int signal);
    static volatile std::sig_atomic_t received_;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

}  // namespace app
