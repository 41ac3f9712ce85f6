#pragma once
// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT ask a run to stop: the handler only
// sets a flag, and the run checks it between frames, then ends through the quit path so the state
// of that moment is saved. A second signal, while the first one's save is still being written,
// changes nothing: the game ends once that save is done. SIGPIPE is ignored meanwhile: a reader of
// standard output that goes away makes the writes fail (the run then stops, see Runner), it does
// not kill the game before its save.
#include <array>
#include <csignal>

namespace app {

class StopSignal {
public:
    /// Installs the handlers for the lifetime of this object; the previous ones come back after.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    /// The first signal that asked to stop while installed, or 0.
    static int received() { return received_; }

private:
    /// The signals that stop a run.
    static constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

    static void handle(int signal);
    static volatile std::sig_atomic_t received_;
    /// The handlers in place before, by the position of their signal in kSignals.
    std::array<struct sigaction, kSignals.size()> previous_{};
    struct sigaction previousPipe_ {};
};

}  // namespace app
