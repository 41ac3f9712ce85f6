#include "app/run/StopSignal.h"

namespace app {

volatile std::sig_atomic_t StopSignal::received_ = 0;

void StopSignal::handle(int signal) {
    if (received_ == 0) received_ = signal;
}

StopSignal::StopSignal() {
    received_ = 0;
    struct sigaction action {};
    action.sa_handler = &StopSignal::handle;
    sigemptyset(&action.sa_mask);
    // Every stopping signal is held while the handler runs, so two at once set the flag once.
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
}

StopSignal::~StopSignal() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
    // A signal belongs to the run it stopped, not to the next one.
    received_ = 0;
}

}  // namespace app
