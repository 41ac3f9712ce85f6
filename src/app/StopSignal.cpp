#include "app/StopSignal.h"

namespace app {

volatile std::sig_atomic_t StopSignal::received_ = 0;

void StopSignal::handle(int signal) {
    received_ = signal;
}

StopSignal::StopSignal() {
    received_ = 0;
    struct sigaction action {};
    action.sa_handler = &StopSignal::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignal::~StopSignal() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    // A signal belongs to the run it stopped, not to the next one.
    received_ = 0;
}

}  // namespace app
